#pragma once
// The program's sections of the analyser state file, written and read from
// one table of keys per section: each key is spelled once, with how its
// value is written and how it is read back and checked. The values travel
// as plain records; the backend fills them from the set-ups on save and
// applies them on recall (mainqmlbackend_state.cpp).

#include "device/syncedvnadevice.h"
#include "measurement/measureenums.h"

#include <QMetaEnum>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

class TaskProgress;
class VnaStateIO;
class VukAlgorithmsSetup;

namespace StateSections {

// "VUK\Settings": the choices of the set-up list and the setup table.
struct Settings
{
    uint setupCount = 0;
    MeasureEnums::CorrectionMethod correctionMethod = MeasureEnums::CorrectionMethod::TIME_GATING;
    bool lowPassCheck = true;
    MeasureEnums::Z0Conversion z0ConversionType = MeasureEnums::Z0Conversion::System;
    double userZ0 = 0.0;

    bool operator==(const Settings &other) const;
};

// "VUK\Settings\FixtureSetup<n>": one set-up's switches, fixture port
// counts and attached analyser ports (0-based). The defaults are what a
// recall gives a set-up the file holds nothing for.
struct Setup
{
    bool leftEnabled = true;
    uint leftPorts = 1;
    bool rightEnabled = true;
    uint rightPorts = 1;
    bool abThru = true;
    bool aa = true;
    bool bb = true;
    bool abDut = true;
    std::vector<uint> left, right, leftAux, rightAux;

    bool operator==(const Setup &other) const;
};

// "VUK\SetupsInfo".
struct Info
{
    // The fewest analyser ports the saved set-ups need.
    uint minimumRequiredPortCount = 0;

    bool operator==(const Info &other) const;
};

QString settingsSection();
QString setupSection(int n);
QString infoSection();
// "VUK\AnalyserSweep": the analyser's sweep when the setup was saved, which
// a recall reads back to learn whether the analyser loaded the file.
QString sweepSection();

// The keys of each section in the order written; a port list's key is the
// stem its entries are numbered after (FixtureAPort0, FixtureAPort1, ...).
QStringList settingsKeys();
QStringList setupKeys();
QStringList infoKeys();

// The set-up as a save writes it.
Setup snapshot(const VukAlgorithmsSetup &setup);
// A recall's changes to the set-up, in order, stepping the progress after
// each: the switches and port counts one by one, then the ports of A and B,
// then those of A Aux and B Aux. Every current entry of a port list is
// overwritten; entries the values do not hold become 0.
void apply(VukAlgorithmsSetup &setup, const Setup &values, TaskProgress &progress);
// The larger of the highest port index + 1 and the largest fixture port
// count over the set-ups.
Info infoOf(const std::vector<Setup> &setups);

// A section as the file holds it: the section line, one line per value in
// table order, then an empty line. The write functions append it to the
// file; text gives the same lines.
void write(VnaStateIO &io, const Settings &values);
void write(VnaStateIO &io, int n, const Setup &values);
void write(VnaStateIO &io, const Info &values);
QString text(const Settings &values);
QString text(int n, const Setup &values);
QString text(const Info &values);
QString text(const SweepState &values);

// Reads recalled values and keeps the first one no file the program writes
// can hold, so that a cut, corrupt or hand-edited file is refused before
// anything is changed instead of allocating or looping without bound. Every
// key the program writes must be there: a missing one is no default.
class Reader
{
public:
    explicit Reader(VnaStateIO &io) : m_io(io) {}

    std::optional<QString> text(const QString &section, const QString &key);
    bool hasSection(const QString &section);
    // A whole number from minimum to limit; 0 when missing or invalid,
    // which fails the reader.
    uint number(const QString &section, const QString &key, uint minimum, uint limit);
    // "true" or "false"; anything else fails the reader.
    bool flag(const QString &section, const QString &key);
    // A key name of the enum, or "---" for its 0; anything else fails.
    int enumeration(const QString &section, const QString &key, const QMetaEnum &keys);
    // A finite number from minimum to maximum; anything else fails.
    double decimal(const QString &section, const QString &key, double minimum = -std::numeric_limits<double>::max(),
                   double maximum = std::numeric_limits<double>::max());

    // Why the file cannot be recalled, at its first fault.
    enum class Problem {
        InvalidValue, // key holds text
        MissingKey, // key is not in section
        MissingSection, // section is not in the file
        StrayLine, // line (key holds its number) is no "key=value"
        CutLine, // the file ends inside line (key holds its number)
        Inconsistent, // the set-up of section cannot be held: text says why
        RepeatedKey, // line (key holds its number) sets again, to another value, a key set on firstLine
        UnreadKey, // line (key holds its number) holds a key (text) no recall reads
    };
    struct Invalid
    {
        QString section;
        QString key;
        QString text;
        Problem problem = Problem::InvalidValue;
        int firstLine = 0;
    };
    bool failed() const { return m_invalid.has_value(); }
    const Invalid &firstInvalid() const { return *m_invalid; }
    // Marks the file invalid unless it already is.
    void fail(Invalid invalid);
    // Fails at the first line of the program's sections that holds no
    // "key=value" (a cut or damaged section), or that sets a key again to
    // another value.
    void checkLines();
    // Fails at the first key of the program's sections that nothing has
    // read (a port beyond its fixture's count, a set-up beyond the set-up
    // count, a section or key of another version): its value would be
    // dropped without a word.
    void checkUnread();

private:
    // The value, or a failure for a missing key.
    std::optional<QString> required(const QString &section, const QString &key);

    VnaStateIO &m_io;
    std::optional<Invalid> m_invalid;
    // Every key looked up, as "section (compared)\nkey".
    QSet<QString> m_read;
};

// Whether the file holds the program's sections at all.
bool hasSettings(Reader &reader);
// A section's values; the values read after an invalid one are the
// defaults, and the reader has failed. A missing section fails the reader
// too.
Settings readSettings(Reader &reader);
// The port lists hold as many entries as the fixture port counts read,
// which is the size the lists take when the counts are applied (an
// auxiliary side has its main side's count).
Setup readSetup(Reader &reader, int n);
Info readInfo(Reader &reader);
// The recorded sweep; empty when the file has no such section (a setup
// saved before the sweep was recorded), or when it is not whole (the
// reader has then failed).
std::optional<SweepState> readSweep(Reader &reader);
// "name now (the file: recorded)" for every value of the sweep that differs
// (numbers within the precision of the analyser's replies count as equal).
QStringList sweepDifferences(const SweepState &recorded, const SweepState &now);

// Fails the reader when set-up n cannot be held as the file describes it:
// switches the set-up's rules would turn (the A-B thru without both fixtures
// at equal port counts or beside a fixture's own thru, the DUT step without
// a fixture or without time gating). Fixture ports on one analyser port are
// held (the connection page marks them) and pass.
void checkSetup(Reader &reader, const Settings &settings, int n, const Setup &setup);

} // namespace StateSections
