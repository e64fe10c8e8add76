/*
 * Merges analyser records into square multi-port Touchstone points, writes the test mode's
 * tab-separated column files, builds INI text escaped as QSettings escapes it, and turns file
 * failures into messages for the user. Each merge function checks every record, sizes the matrix
 * from the largest analyser port, then hands buildPoints a lambda that places one record's entries
 * into a row-major N x N matrix at each frequency of the first record. ColumnFileWriter gathers
 * columns first; write() renders the whole text in memory, then passes it to a StagedFile, and a
 * failure there is kept for fileFailure() and the cause functions below.
 */
#include "app/rawdatafiles.h"

#include "algorithms/vectorhelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cerrno>

namespace {

// The n x n matrix is stored row-major as n*n zeros, so any entry no record places, such as every
// off-diagonal entry of a one-port merge, stays 0.
TouchstonePoint zeroPoint(double frequency, size_t n)
{
    TouchstonePoint point;
    point.frequency = frequency;
    point.size = static_cast<int64_t>(n);
    point.matrix.assign(n * n, std::complex<double>(0.0, 0.0));
    return point;
}

// One n-port point per frequency of the first record, each record placing its own entries;
// nothing when any record's frequency differs from the first record's.
template<typename Record, typename Place>
std::optional<TouchstonePoints> buildPoints(const QList<Record> &records, size_t points, size_t n, Place place)
{
    // Callers guarantee a non-empty list whose records all report the same points count, which
    // this loop uses as its bound.
    const auto &first = records.first();
    TouchstonePoints result;
    result.reserve(points);
    for (size_t i = 0; i < points; ++i) {
        const double frequency = first.frequency()[i];
        TouchstonePoint point = zeroPoint(frequency, n);
        for (const auto &record : records) {
            // Each record is held to the first record's frequency at the same index; a single
            // mismatch drops the whole result, points already built included.
            if (!Algorithms::fuzzyEqual(record.frequency()[i], frequency))
                return std::nullopt;
            // Records are placed in list order, so two records on the same analyser port write the
            // same cell and the later one wins.
            place(point.matrix, record, i);
        }
        result.push_back(std::move(point));
    }
    return result;
}

} // namespace

std::optional<TouchstonePoints> mergeOnePortRecords(const QList<Algorithms::SParametersOnePortVNA> &records)
{
    // An empty list, or a first record with no points count, gives nothing before any other record
    // is looked at.
    if (records.isEmpty() || !records.first().pointsCount())
        return std::nullopt;
    const size_t points = *records.first().pointsCount();
    uint64_t largest = 0;
    for (const auto &record : records) {
        // An optional count that is empty also differs from points, so a record without a count is
        // refused like one of another length.
        if (!record.vnaPort() || record.pointsCount() != points || !record.isValid())
            return std::nullopt;
        largest = std::max(largest, *record.vnaPort());
    }
    // Ports 0 and 2 give largest 2 and n = 3, nine entries per point; port 1's diagonal cell stays
    // zero.
    const size_t n = static_cast<size_t>(largest) + 1;
    return buildPoints(records, points, n, [n](auto &matrix, const auto &record, size_t i) {
        const size_t p = static_cast<size_t>(*record.vnaPort());
        // The record's reflection goes on the diagonal: port 2 with n = 3 lands at index 2*3+2 =
        // 8.
        matrix[p * n + p] = record.s11()[i];
    });
}

// The list is taken by value so records can be reordered in place without touching the caller's
// list.
std::optional<TouchstonePoints> mergeTwoPortRecords(QList<Algorithms::SParametersTwoPortVNA> records)
{
    if (records.isEmpty() || !records.first().pointsCount())
        return std::nullopt;
    const size_t points = *records.first().pointsCount();
    uint64_t largest = 0;
    for (auto &record : records) {
        if (!record.vnaPort1() || !record.vnaPort2() || record.pointsCount() != points || !record.isValid())
            return std::nullopt;
        // Equal ports would put S11, S12, S21 and S22 all on one diagonal cell, so such a record
        // refuses the list.
        if (*record.vnaPort1() == *record.vnaPort2())
            return std::nullopt;
        // Records are brought to port 1 below port 2; both swaps run so the port numbers and the
        // record's own port order change together.
        if (*record.vnaPort2() < *record.vnaPort1()) {
            record.swapVnaPorts();
            record.swapPorts();
        }
        largest = std::max({largest, *record.vnaPort1(), *record.vnaPort2()});
    }
    const size_t n = static_cast<size_t>(largest) + 1;
    return buildPoints(records, points, n, [n](auto &matrix, const auto &record, size_t i) {
        const size_t a = static_cast<size_t>(*record.vnaPort1());
        const size_t b = static_cast<size_t>(*record.vnaPort2());
        // With a = 1, b = 3, n = 4: S11 at 5, S12 at 7, S21 at 13, S22 at 15.
        matrix[a * n + a] = record.s11()[i];
        matrix[a * n + b] = record.s12()[i];
        matrix[b * n + a] = record.s21()[i];
        matrix[b * n + b] = record.s22()[i];
    });
}

bool ColumnFileWriter::addRealColumn(const std::vector<double> &values)
{
    // A refused vector leaves the columns as they were.
    if (values.empty() || !Algorithms::isFiniteVector(values))
        return false;
    m_columns.push_back(values);
    return true;
}

bool ColumnFileWriter::addComplexColumn(const std::vector<std::complex<double>> &values)
{
    if (values.empty() || !Algorithms::isFiniteComplexVector(values))
        return false;
    // Both halves are built before either is pushed, so columnCount() grows by exactly two or not
    // at all.
    std::vector<double> re(values.size());
    std::vector<double> im(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        re[i] = values[i].real();
        im[i] = values[i].imag();
    }
    m_columns.push_back(std::move(re));
    m_columns.push_back(std::move(im));
    return true;
}

QString ColumnFileWriter::fileName(const QString &base) const
{
    // Base "run", suffix "fix", extension "txt" give "run_fix.txt".
    return base + QLatin1Char('_') + m_suffix + QLatin1Char('.') + m_extension;
}

bool ColumnFileWriter::write(const QString &base) const
{
    // Cleared first so fileFailure() never reports an earlier call's failure, and the early
    // refusals below leave it as cleared.
    m_failure = FileFailure();
    if (base.isEmpty() || m_extension.isEmpty() || m_suffix.isEmpty() || m_columns.empty())
        return false;
    // Columns of 5 and 3 values give 5 rows; in rows 4 and 5 the short column writes only its tab,
    // keeping later columns aligned.
    size_t rows = 0;
    for (const auto &column : m_columns)
        rows = std::max(rows, column.size());
    const QString name = fileName(base);
    // With overwriting off an existing file is refused here before any text is built, and is left
    // untouched.
    if (!m_overwrite && QFile::exists(name))
        return false;
    QByteArray text;
    {
        // The stream lives in its own scope so it is destroyed, and so flushed into text, before
        // text is handed to the file.
        QTextStream out(&text, QIODevice::WriteOnly);
        out << m_header << '\n';
        out << "! QUENTARO\n";
        out << "! Date: " << QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm")) << '\n';
        out << m_title << '\n';
        for (size_t i = 0; i < rows; ++i) {
            for (const auto &column : m_columns) {
                if (i < column.size())
                    out << column[i];
                out << '\t';
            }
            out << '\n';
        }
    }
    // Replaced only by a complete file: a full disk leaves the old one.
    StagedFile file(name, m_stagingArea);
    // Overwriting commits over the target; otherwise commitAsNew is given the target name for
    // attempt 0 and an empty name for any later attempt.
    const bool written =
        file.append(text)
        && (m_overwrite ? file.commit() : file.commitAsNew([&](int k) { return k == 0 ? name : QString(); }));
    // Only a staged-file failure sets m_failure; the earlier refusals return false with it
    // cleared.
    if (!written)
        m_failure = file.failure();
    return written;
}

namespace {

// A key or group name as QSettings writes it: letters, digits, "_", "-"
// and "." as they are, "/" as "\\", anything else as %XX or %UXXXX.
void appendIniKey(QByteArray &out, const QString &key)
{
    // "a/b c" becomes a\b%20c; a character above 0xFF such as U+0416 becomes %U0416.
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        const uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            // Four hex digits, high nibble first; a QChar holds 16 bits, so four always suffice.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
}

// Decides whether a character following a \x or \0 escape would be read as part of that escape.
bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A value as QSettings writes it without a text codec: control and
// non-ASCII characters as \x escapes, quotes and backslashes escaped, the
// whole quoted when it holds ";", "," or "=" or starts or ends with a blank.
void appendIniValue(QByteArray &out, const QString &text)
{
    QByteArray value;
    bool quoted = false;
    // Set after \x and \0 escapes; while it holds, hex digits are escaped too, so "éab" gives
    // \xe9\x61\x62, the flag carrying on through the chain because continue skips its reset.
    bool escapeNextIfDigit = false;
    for (const QChar c : text) {
        const uint ch = c.unicode();
        // Any ";", "," or "=" anywhere in the text quotes the whole value, checked before the
        // character's own escaping.
        if (ch == ';' || ch == ',' || ch == '=')
            quoted = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            // QByteArray::number writes lowercase hex without padding.
            value += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            value += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            value += "\\a";
            break;
        case '\b':
            value += "\\b";
            break;
        case '\f':
            value += "\\f";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\r':
            value += "\\r";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\v':
            value += "\\v";
            break;
        case '"':
        case '\\':
            value += '\\';
            value += static_cast<char>(ch);
            break;
        default:
            // Remaining control characters, DEL and everything above ASCII: é (0xE9) becomes \xe9.
            if (ch <= 0x1F || ch >= 0x7F) {
                value += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                value += static_cast<char>(ch);
            }
        }
    }
    // Checked on the escaped value, where a tab has already become \t, so only a real space
    // triggers quoting.
    if (quoted || value.startsWith(' ') || value.endsWith(' '))
        value = '"' + value + '"';
    out += value;
}

// The text QSettings gives a plain value; "@" starts its own notations.
QString iniValueText(const QVariant &value)
{
    // An invalid variant is written in QSettings' own notation so it reads back as invalid rather
    // than as empty text.
    if (!value.isValid())
        return QStringLiteral("@Invalid()");
    const QString text = value.toString();
    // A leading "@" is doubled, "@x" becoming "@@x", so the text is not read back as a notation.
    return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
}

} // namespace

// Group "General" with ("port", 5025) gives "[General]\nport=5025\n"; keys keep the given order,
// duplicates included.
QByteArray iniFileText(const QString &group, const QList<QPair<QString, QVariant>> &values)
{
    QByteArray out = "[";
    appendIniKey(out, group);
    out += "]\n";
    for (const auto &[key, value] : values) {
        appendIniKey(out, key);
        out += '=';
        appendIniValue(out, iniValueText(value));
        out += '\n';
    }
    return out;
}

QString fileFailureCause(const FileFailure &failure)
{
    const QString file = QDir::toNativeSeparators(failure.path);
    // The folder is the file's absolute parent path, named when the fault is the folder's rather
    // than the file's.
    const QString folder = QDir::toNativeSeparators(QFileInfo(failure.path).absolutePath());
    // A read-back mismatch has no system code, so it is recognised by stage and code 0 before the
    // switch.
    if (failure.stage == FileFailure::Stage::Verify && failure.code == 0)
        return QCoreApplication::translate("SaveFailure", "The file read back differs from what was written: %1")
            .arg(file);
    switch (failure.code) {
    case ENOSPC:
        // ENOSPC with no free inodes gets its own message; otherwise it falls through to the
        // disk-full text shared with EDQUOT.
        if (failure.noInodes)
            return QCoreApplication::translate("SaveFailure",
                                               "The disk takes no more files (its file entries are used up): %1")
                .arg(file);
        [[fallthrough]];
    case EDQUOT:
        return QCoreApplication::translate("SaveFailure", "The disk is full: %1").arg(file);
    case EFBIG:
        return QCoreApplication::translate("SaveFailure", "The file is too large for the disk: %1").arg(file);
    case EROFS:
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SaveFailure", "The folder is not writable: %1").arg(folder);
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("SaveFailure", "The folder does not exist: %1").arg(folder);
    case EISDIR:
        return QCoreApplication::translate("SaveFailure", "A folder of that name exists: %1").arg(file);
    case ENAMETOOLONG:
        return QCoreApplication::translate("SaveFailure", "The file name is too long: %1").arg(file);
    case EINVAL:
    case EILSEQ:
        return QCoreApplication::translate("SaveFailure", "Path name contains invalid symbols: %1").arg(file);
    default:
        // Any other code shows the system's own text before the file name.
        return QStringLiteral("%1: %2").arg(failure.systemText(), file);
    }
}

QString writeFailureCause(const FileFailure &failure)
{
    return QCoreApplication::translate("SaveFailure", "File cannot be created. %1").arg(fileFailureCause(failure));
}

QString touchstoneFailureCause(const QString &path, const TouchstoneIO &writer)
{
    // A failure while writing the file outranks anything the writer said about the data.
    if (writer.fileFailure().failed())
        return writeFailureCause(writer.fileFailure());
    // The data were refused before anything was written.
    if (!writer.errorString().isEmpty())
        return QCoreApplication::translate("SaveFailure", "File cannot be created (%1): %2")
            .arg(writer.errorString(), QDir::toNativeSeparators(path));
    // With neither a file failure nor a writer message, the refusal is taken as the name's; this
    // text uses QObject's context, not "SaveFailure".
    return QObject::tr("File cannot be created. Path name contains invalid symbols") + QStringLiteral(": ")
           + QDir::toNativeSeparators(path);
}
