/*
 * Writes and reads an INI-like text file through a QFile and a QTextStream that share it: writes
 * go through the stream's buffer, and lookups parse the whole file into a hash of sections. The
 * parse also records, for the sections whose names start with "vuk", the first stray or
 * conflicting line and where each key is first set. Before parsing, ensureRead flushes the stream
 * so that pending writes are seen. It parses once for a read-only file and again at every lookup
 * when the file is writable.
 */
#include "app/vnastateio.h"

#include <QStringList>

// The stream is built on the file member, so the file must be declared before the stream, as it
// is.
VnaStateIO::VnaStateIO(const QString &path, QObject *parent) : QObject(parent), file(path), stream(&file) {}

bool VnaStateIO::open(QIODevice::OpenMode mode)
{
    return file.open(mode);
}

bool VnaStateIO::isOpen() const
{
    return file.isOpen();
}

void VnaStateIO::writeSection(const QString &name)
{
    // A closed file takes nothing and reports nothing; writeValue returns false instead.
    if (file.isOpen())
        stream << '[' << name << "]\n";
}

bool VnaStateIO::writeValue(const QString &key, const QString &value)
{
    if (!file.isOpen())
        return false;
    stream << key << '=' << value << '\n';
    return true;
}

void VnaStateIO::writeEmptyLine()
{
    if (file.isOpen())
        stream << '\n';
}

bool VnaStateIO::flush()
{
    if (!file.isOpen())
        return false;
    stream.flush();
    // Flushing the stream only hands its text to the QFile, and file.flush() then pushes it to the
    // device; both must succeed for true.
    return stream.status() == QTextStream::Ok && file.flush();
}

VnaStateIO::Sections VnaStateIO::readSections()
{
    // 64 KiB is 65536 bytes per line, and 16 MiB is the estimated size of the kept keys and
    // values.
    constexpr qint64 lineLimit = qint64(64) << 10;
    constexpr qint64 keptLimit = qint64(16) << 20;
    Sections found;
    strayLine.reset();
    keyLines.clear();
    // Where each key of the program's sections was first set.
    QHash<QString, QHash<QString, int>> firstLines;
    if (!file.seek(0))
        return found;
    // readLine reads at most one byte less than the size it is given and adds a terminating zero,
    // so one extra byte lets a full 65536-byte line fit.
    QByteArray buffer(static_cast<int>(lineLimit) + 1, Qt::Uninitialized);
    std::optional<QString> current;
    QString currentAsWritten;
    qint64 kept = 0;
    int number = 0;
    for (bool first = true;; first = false) {
        qint64 length = file.readLine(buffer.data(), lineLimit + 1);
        if (length < 0)
            break;
        ++number;
        // A line that filled the buffer without a line feed is longer than the limit; the rest is
        // read in 4095-byte pieces until a piece ends with a line feed or comes up short, and it
        // all counts as one line number.
        if (length == lineLimit && buffer.at(int(length) - 1) != '\n') {
            // Only the start of a longer line counts.
            char rest[4096];
            qint64 more = 0;
            do
                more = file.readLine(rest, sizeof rest);
            while (more == qint64(sizeof rest) - 1 && rest[more - 1] != '\n');
        }
        int start = 0;
        // A UTF-8 byte order mark is removed only from the file's first line.
        if (first && length >= 3 && buffer.startsWith("\xEF\xBB\xBF"))
            start = 3;
        // simplified() trims the line and collapses inner whitespace, so "  a   =  b " becomes key
        // "a " and value " b".
        const QString line = QString::fromLocal8Bit(buffer.constData() + start, int(length) - start).simplified();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            QString name = line;
            // For example, "[VUK_Setup 1]" is stored as "vuksetup1"; value() only lowercases the
            // name it is given, so callers pass names without blanks, "_" or brackets.
            name.remove(' ').remove('_').remove('[').remove(']');
            current = name.toLower();
            currentAsWritten = line;
            continue;
        }
        const bool ours = current && current->startsWith(QLatin1String("vuk"));
        // Every line the program writes ends with a line feed: the file's
        // last line without one was cut, perhaps in the middle of a value.
        const bool cut = buffer.at(int(length) - 1) != '\n' && file.atEnd();
        // Only the first stray line is kept, and this check runs before the size limit, so strays
        // are still found after key storage stops.
        if (ours && !strayLine && (cut || !line.contains('=') || line.startsWith('='))) {
            QString section = currentAsWritten;
            section.remove('[').remove(']');
            strayLine = StrayLine{number, section, line, cut};
        }
        // Lines before any section header are skipped, and no keys are stored once the estimate
        // passes 16 MiB.
        if (!current || !line.contains('=') || kept > keptLimit)
            continue;
        const QStringList parts = line.split('=', Qt::KeepEmptyParts);
        auto keys = found.find(*current);
        if (keys == found.end()) {
            keys = found.insert(*current, {});
            // The estimate counts two bytes per character plus 64 bytes of overhead for each
            // entry.
            kept += 2 * current->size() + 64;
        }
        // A repeated key keeps its first value; in the program's sections, a different second
        // value becomes the stray line, together with the line where the key was first set.
        if (keys->contains(parts.at(0))) {
            if (ours && !strayLine && keys->value(parts.at(0)) != parts.at(1)) {
                QString section = currentAsWritten;
                section.remove('[').remove(']');
                strayLine = StrayLine{number, section, line, false, firstLines[*current].value(parts.at(0))};
            }
            continue;
        }
        kept += 2 * (parts.at(0).size() + parts.at(1).size()) + 64;
        keys->insert(parts.at(0), parts.at(1));
        if (ours) {
            QString section = currentAsWritten;
            section.remove('[').remove(']');
            firstLines[*current].insert(parts.at(0), number);
            keyLines.push_back(KeyLine{number, section, *current, parts.at(0)});
        }
    }
    return found;
}

void VnaStateIO::ensureRead()
{
    stream.flush();
    // What this object may write, a later lookup must see.
    if (!sections || file.isWritable())
        sections = readSections();
}

bool VnaStateIO::hasSection(const QString &section)
{
    if (!file.isOpen())
        return false;
    ensureRead();
    return sections->contains(section.toLower());
}

std::optional<VnaStateIO::StrayLine> VnaStateIO::firstStrayLine()
{
    if (!file.isOpen())
        return std::nullopt;
    ensureRead();
    return strayLine;
}

std::vector<VnaStateIO::KeyLine> VnaStateIO::programKeys()
{
    if (!file.isOpen())
        return {};
    ensureRead();
    return keyLines;
}

std::optional<QString> VnaStateIO::value(const QString &section, const QString &key)
{
    if (!file.isOpen())
        return std::nullopt;
    ensureRead();
    // Keys compare exactly, with their case and inner spaces, as the parse stored them.
    const auto keys = sections->constFind(section.toLower());
    if (keys == sections->constEnd())
        return std::nullopt;
    const auto value = keys->constFind(key);
    if (value == keys->constEnd())
        return std::nullopt;
    return *value;
}
