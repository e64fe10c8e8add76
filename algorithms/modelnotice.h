#pragma once
// A doubt about a computed fixture model that does not stop the calculation:
// the model is kept, and the user is told what is doubtful, where, and why.
// A calculation tells at most one notice per fixture port.

#include <QMetaType>
#include <QString>

namespace Algorithms {

struct ModelNotice
{
    // A warning says the de-embedded DUT may be wrong (more than 0.5 dB or
    // 5 degrees below 0.8 of the highest frequency), or that a check could
    // not tell: it marks the step and reaches a script. A note is a lesser
    // truth worth knowing (a small passivity excess at the band's edge): it
    // is listed, and marks nothing.
    enum class Grade { Warning, Note };

    // The port as the texts name it (for example "the fixture at analyser
    // port 1").
    QString port;
    // One line: what is doubtful and in which band.
    QString summary;
    // By how much, why, and what would help; may be empty.
    QString detail;
    Grade grade = Grade::Warning;

    // The whole text: the summary, then the detail on lines of its own.
    QString text() const { return detail.isEmpty() ? summary : summary + QLatin1Char('\n') + detail; }
    bool operator==(const ModelNotice &other) const
    {
        return port == other.port && summary == other.summary && detail == other.detail && grade == other.grade;
    }
};

} // namespace Algorithms

Q_DECLARE_METATYPE(Algorithms::ModelNotice)
