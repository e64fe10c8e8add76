/*
 * Describes the program's sections of the analyser state file as constant tables of Key entries.
 * Each entry pairs a key name with a write function and a read function built from member
 * pointers, so saving and recalling share one spelling per key. writeSection sends a record's
 * lines to a VnaStateIO, sectionText builds the same lines as text, and readSection walks a table
 * through a Reader that remembers every key it looked up and keeps only the first failure. Order
 * matters when reading: fixture port counts are read before the port lists they size, and the
 * check functions add nothing once the reader has failed. snapshot and apply move a Setup between
 * the record and a VukAlgorithmsSetup, while the sweep section is written and read by hand with
 * its own keys.
 */
#include "app/statesections.h"

#include "app/vnastateio.h"
#include "device/taskprogress.h"
#include "device/vnadevice.h"
#include "measurement/fixture.h"
#include "measurement/vnafixtureconnection.h"
#include "measurement/vukalgorithmssetup.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <tuple>

namespace StateSections {

namespace {

// A text marked with QT_TRANSLATE_NOOP("StateSections", ...), translated.
QString localized(const char *text)
{
    return QCoreApplication::translate("StateSections", text);
}

// No analyser has more ports than this, so no valid file holds more set-ups,
// more ports per fixture or a higher port index.
constexpr uint portsLimit = VNADevice::maxPortsCount;

QString boolText(bool value)
{
    // The two spellings flag accepts; any other text fails the reader.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The enum's key name, "---" for a value without one.
template<typename Enum>
QString enumText(Enum value)
{
    // valueToKey gives a null pointer for a value with no key name; enumeration reads the "---"
    // written then back as 0.
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
    return key ? QString::fromLatin1(key) : QStringLiteral("---");
}

// Where the lines of a section go: the file, or a text.
using LineSink = std::function<void(const QString &key, const QString &value)>;

// One key of a section whose values are the record V: how its line (or, for
// a port list, its numbered lines) is written and how it is read back.
template<typename V>
struct Key
{
    const char *name;
    // Takes the key as a QString so portsKey can append each entry's index to it.
    void (*write)(const LineSink &line, const QString &key, const V &values);
    // Fills the member in values and reports a bad or missing value to the reader instead of
    // returning it.
    void (*read)(Reader &reader, const QString &section, const QString &key, V &values);
};

// "true" or "false".
template<typename V, bool V::*member>
constexpr Key<V> flagKey(const char *name)
{
    // The member pointer is a template argument, so the lambdas capture nothing and convert to the
    // plain function pointers a constexpr table can hold.
    return {name,
            [](const LineSink &line, const QString &key, const V &values) { line(key, boolText(values.*member)); },
            [](Reader &reader, const QString &section, const QString &key, V &values) {
                values.*member = reader.flag(section, key);
            }};
}

// A whole number from minimum to limit in decimal.
template<typename V, uint V::*member, uint minimum, uint limit>
constexpr Key<V> numberKey(const char *name)
{
    return {
        name,
        [](const LineSink &line, const QString &key, const V &values) { line(key, QString::number(values.*member)); },
        [](Reader &reader, const QString &section, const QString &key, V &values) {
            // The bounds are inclusive and come from the template arguments, for example 1 to
            // portsLimit for a set-up count.
            values.*member = reader.number(section, key, minimum, limit);
        }};
}

// The key name of an enum value.
template<typename V, typename Enum, Enum V::*member>
constexpr Key<V> enumKey(const char *name)
{
    return {name,
            [](const LineSink &line, const QString &key, const V &values) { line(key, enumText(values.*member)); },
            [](Reader &reader, const QString &section, const QString &key, V &values) {
                // Whatever enumeration returns is cast back to the enum, so a "---" in the file
                // becomes the enum's value 0.
                values.*member = static_cast<Enum>(reader.enumeration(section, key, QMetaEnum::fromType<Enum>()));
            }};
}

// A number with six significant digits, from minimum to maximum.
template<typename V, double V::*member, int minimum, int maximum>
constexpr Key<V> decimalKey(const char *name)
{
    return {name,
            [](const LineSink &line, const QString &key, const V &values) {
                // Six significant digits are enough for the bounded impedance, for example 50.5
                // writes "50.5" and 1000 writes "1000".
                line(key, QString::number(values.*member, 'g', 6));
            },
            [](Reader &reader, const QString &section, const QString &key, V &values) {
                // The int bounds become doubles here, so UserZ0 accepts any finite value from 1.0
                // to 1000.0.
                values.*member = reader.decimal(section, key, minimum, maximum);
            }};
}

// Analyser port indices entry by entry, the key stem followed by the entry's
// index; as many entries are read as count holds.
template<typename V, std::vector<uint> V::*member, uint V::*count>
constexpr Key<V> portsKey(const char *stem)
{
    return {stem,
            [](const LineSink &line, const QString &key, const V &values) {
                const std::vector<uint> &ports = values.*member;
                // One line per entry the list holds, not per count: two entries under the stem
                // FixtureAPort write FixtureAPort0 and FixtureAPort1.
                for (size_t i = 0; i < ports.size(); ++i)
                    line(key + QString::number(i), QString::number(ports[i]));
            },
            [](Reader &reader, const QString &section, const QString &key, V &values) {
                std::vector<uint> &ports = values.*member;
                ports.clear();
                // The count was read earlier in the same table with an upper bound of portsLimit,
                // so this reservation stays small even for a damaged file.
                ports.reserve(values.*count);
                // Pushing stops once the reader has failed, which leaves the list shorter than the
                // count.
                for (uint i = 0; i < values.*count && !reader.failed(); ++i)
                    ports.push_back(reader.number(section, key + QString::number(i), 0, portsLimit - 1));
            }};
}

using CorrectionMethod = MeasureEnums::CorrectionMethod;
using Z0Conversion = MeasureEnums::Z0Conversion;

// SetupCount stays first: hasSettings looks up only the first key of this table.
constexpr Key<Settings> settingsTable[] = {
    numberKey<Settings, &Settings::setupCount, 1, portsLimit>("SetupCount"),
    enumKey<Settings, CorrectionMethod, &Settings::correctionMethod>("MeasureMethod"),
    flagKey<Settings, &Settings::lowPassCheck>("LowPassCheck"),
    enumKey<Settings, Z0Conversion, &Settings::z0ConversionType>("Z0ConversionType"),
    // The user's reference impedance as the setup page and the remote
    // command take it: an impedance no set-up can hold is no value to recall.
    decimalKey<Settings, &Settings::userZ0, 1, 1000>("UserZ0"),
};

// The counts come before the lists they size.
constexpr Key<Setup> setupTable[] = {
    flagKey<Setup, &Setup::leftEnabled>("FixtureAEnabled"),
    numberKey<Setup, &Setup::leftPorts, 1, portsLimit>("FixtureAPortsCount"),
    flagKey<Setup, &Setup::rightEnabled>("FixtureBEnabled"),
    numberKey<Setup, &Setup::rightPorts, 1, portsLimit>("FixtureBPortsCount"),
    flagKey<Setup, &Setup::abThru>("ABEnabled"),
    flagKey<Setup, &Setup::aa>("AAuxEnabled"),
    flagKey<Setup, &Setup::bb>("BAuxEnabled"),
    flagKey<Setup, &Setup::abDut>("DutEnabled"),
    portsKey<Setup, &Setup::left, &Setup::leftPorts>("FixtureAPort"),
    portsKey<Setup, &Setup::right, &Setup::rightPorts>("FixtureBPort"),
    portsKey<Setup, &Setup::leftAux, &Setup::leftPorts>("FixtureAAuxPort"),
    portsKey<Setup, &Setup::rightAux, &Setup::rightPorts>("FixtureBAuxPort"),
};

// Zero is accepted here, unlike the set-up and port counts, which start at 1.
constexpr Key<Info> infoTable[] = {
    numberKey<Info, &Info::minimumRequiredPortCount, 0, portsLimit>("MinimumRequiredPortCount"),
};

// The plain key names in table order; a port list gives only its stem, without entry numbers.
template<typename V, size_t N>
QStringList keysOf(const Key<V> (&table)[N])
{
    QStringList keys;
    for (const Key<V> &key : table)
        keys << QLatin1String(key.name);
    return keys;
}

template<typename V, size_t N>
void writeKeys(const Key<V> (&table)[N], const V &values, const LineSink &line)
{
    for (const Key<V> &key : table)
        key.write(line, QLatin1String(key.name), values);
}

// Writes the section line, then each key in table order, then an empty line.
template<typename V, size_t N>
void writeSection(VnaStateIO &io, const QString &section, const Key<V> (&table)[N], const V &values)
{
    io.writeSection(section);
    writeKeys(table, values, [&io](const QString &key, const QString &value) { io.writeValue(key, value); });
    io.writeEmptyLine();
}

template<typename V, size_t N>
QString sectionText(const QString &section, const Key<V> (&table)[N], const V &values)
{
    // Builds the same layout writeSection sends to the file: "[section]", one "key=value" line per
    // value and an empty line.
    QString text = QLatin1Char('[') + section + QStringLiteral("]\n");
    writeKeys(table, values, [&text](const QString &key, const QString &value) {
        text += key + QLatin1Char('=') + value + QLatin1Char('\n');
    });
    return text + QLatin1Char('\n');
}

// Stops at the first invalid value: what follows keeps its default.
template<typename V, size_t N>
V readSection(Reader &reader, const QString &section, const Key<V> (&table)[N])
{
    // Starts from the record's defaults, so every key after a failure keeps its default value.
    V values;
    // A missing section is reported only if nothing has failed yet; the loop then stops at its
    // first key and every value stays at its default.
    if (!reader.failed() && !reader.hasSection(section))
        reader.fail({section, QString(), QString(), Reader::Problem::MissingSection});
    for (const Key<V> &key : table) {
        if (reader.failed())
            break;
        key.read(reader, section, QLatin1String(key.name), values);
    }
    return values;
}

// Overwrites every current entry of the connection's list; entries the
// values do not hold become 0.
void applyPorts(VNAFixtureConnection *connection, const std::vector<uint> &ports)
{
    // The size comes from the connection's current list, not from ports, so the fixture's port
    // count has to be applied before this.
    const int count = connection->attachedPorts().size();
    for (int i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(i);
        // Values shorter than the list pad with 0: a three-entry list given {2} becomes 2, 0, 0,
        // and values beyond the list's size are dropped.
        connection->setAttachedVnaPort(index, index < ports.size() ? ports[index] : 0u);
    }
}

// Anchored at both ends: "+5" and "-3" match, while " 5" and "5x" do not.
const QRegularExpression wholeNumber(QStringLiteral("^[+-]?\\d+$"));

} // namespace

bool Settings::operator==(const Settings &other) const
{
    // userZ0 is compared exactly, with no tolerance.
    return std::tie(setupCount, correctionMethod, lowPassCheck, z0ConversionType, userZ0)
           == std::tie(other.setupCount, other.correctionMethod, other.lowPassCheck, other.z0ConversionType,
                       other.userZ0);
}

bool Setup::operator==(const Setup &other) const
{
    // Both the port counts and the four port lists take part, so two set-ups that differ in a
    // single attached port are unequal.
    return std::tie(leftEnabled, leftPorts, rightEnabled, rightPorts, abThru, aa, bb, abDut, left, right, leftAux,
                    rightAux)
           == std::tie(other.leftEnabled, other.leftPorts, other.rightEnabled, other.rightPorts, other.abThru, other.aa,
                       other.bb, other.abDut, other.left, other.right, other.leftAux, other.rightAux);
}

bool Info::operator==(const Info &other) const
{
    return minimumRequiredPortCount == other.minimumRequiredPortCount;
}

QString settingsSection()
{
    return QStringLiteral("VUK\\Settings");
}

QString setupSection(int n)
{
    // setupSection(0) gives "VUK\Settings\FixtureSetup0"; the number is appended without padding.
    return QStringLiteral("VUK\\Settings\\FixtureSetup") + QString::number(n);
}

QString infoSection()
{
    return QStringLiteral("VUK\\SetupsInfo");
}

QString sweepSection()
{
    return QStringLiteral("VUK\\AnalyserSweep");
}

QStringList settingsKeys()
{
    return keysOf(settingsTable);
}

QStringList setupKeys()
{
    return keysOf(setupTable);
}

QStringList infoKeys()
{
    return keysOf(infoTable);
}

Setup snapshot(const VukAlgorithmsSetup &setup)
{
    // The port counts come from the fixtures, and the lists come from each connection's attached
    // ports as they stand, aux lists included.
    Setup values;
    values.leftEnabled = setup.leftFixtureEnabled();
    values.leftPorts = setup.leftFixtureConn()->fixture()->portsCount();
    values.rightEnabled = setup.rightFixtureEnabled();
    values.rightPorts = setup.rightFixtureConn()->fixture()->portsCount();
    values.abThru = setup.abThruConnectionEnabled();
    values.aa = setup.aaConnectionEnabled();
    values.bb = setup.bbConnectionEnabled();
    values.abDut = setup.abDutConnectionEnabled();
    values.left = setup.leftFixtureConn()->attachedPorts().items();
    values.right = setup.rightFixtureConn()->attachedPorts().items();
    values.leftAux = setup.leftFixtureAuxConn()->attachedPorts().items();
    values.rightAux = setup.rightFixtureAuxConn()->attachedPorts().items();
    return values;
}

void apply(VukAlgorithmsSetup &setup, const Setup &values, TaskProgress &progress)
{
    // The order follows the header's promise, with one progress step after each switch or port
    // count.
    setup.setLeftFixtureEnabled(values.leftEnabled);
    progress.step();
    // The port count is set before applyPorts runs, because applyPorts overwrites as many entries
    // as the connection's list holds at that point.
    setup.leftFixtureConn()->fixture()->setPortsCount(values.leftPorts);
    progress.step();
    setup.setRightFixtureEnabled(values.rightEnabled);
    progress.step();
    setup.rightFixtureConn()->fixture()->setPortsCount(values.rightPorts);
    progress.step();
    setup.setAbThruConnectionEnabled(values.abThru);
    progress.step();
    setup.setAaConnectionEnabled(values.aa);
    progress.step();
    setup.setBbConnectionEnabled(values.bb);
    progress.step();
    setup.setAbDutConnectionEnabled(values.abDut);
    progress.step();
    applyPorts(setup.leftFixtureConn(), values.left);
    applyPorts(setup.rightFixtureConn(), values.right);
    // This is the ninth and last step; nothing is stepped after the aux ports.
    progress.step();
    applyPorts(setup.leftFixtureAuxConn(), values.leftAux);
    applyPorts(setup.rightFixtureAuxConn(), values.rightAux);
}

Info infoOf(const std::vector<Setup> &setups)
{
    // Both start at 0, so an empty vector of set-ups yields a minimum of 1, from largestPort + 1.
    uint largestPort = 0;
    uint largestFixture = 0;
    for (const Setup &setup : setups) {
        for (const auto *ports : {&setup.left, &setup.right, &setup.leftAux, &setup.rightAux})
            for (uint port : *ports)
                largestPort = std::max(largestPort, port);
        largestFixture = std::max({largestFixture, setup.leftPorts, setup.rightPorts});
    }
    // Example: a set-up with left = {0, 3} and fixture counts 2 and 2 gives max(3 + 1, 2) = 4.
    return Info{std::max(largestPort + 1, largestFixture)};
}

void write(VnaStateIO &io, const Settings &values)
{
    writeSection(io, settingsSection(), settingsTable, values);
}

void write(VnaStateIO &io, int n, const Setup &values)
{
    writeSection(io, setupSection(n), setupTable, values);
}

void write(VnaStateIO &io, const Info &values)
{
    writeSection(io, infoSection(), infoTable, values);
}

QString text(const Settings &values)
{
    return sectionText(settingsSection(), settingsTable, values);
}

QString text(int n, const Setup &values)
{
    return sectionText(setupSection(n), setupTable, values);
}

QString text(const Info &values)
{
    return sectionText(infoSection(), infoTable, values);
}

namespace {

const char *const sweepTypeKey = "SweepType";
const char *const startKey = "StartFrequency";
const char *const stopKey = "StopFrequency";
const char *const pointsKey = "Points";
const char *const bandwidthKey = "IFBandwidth";
const char *const powerKey = "Power";

// The analyser's keywords of the sweep types.
const std::pair<SweepType, const char *> sweepTypeNames[] = {
    {SweepType::Linear, "LIN"},
    {SweepType::Logarithmic, "LOG"},
    {SweepType::Segment, "SEGM"},
    {SweepType::Power, "POW"},
};

QString sweepTypeText(SweepType type)
{
    for (const auto &[value, name] : sweepTypeNames)
        if (value == type)
            return QLatin1String(name);
    return QStringLiteral("---");
}

// Every digit a double holds: the record compares equal to a later reply.
QString exact(double value)
{
    // Seventeen significant digits let a double be read back to the same value, so the recorded
    // sweep can match a later reply exactly.
    return QString::number(value, 'g', 17);
}

bool sameValue(double a, double b)
{
    // Relative tolerance of one part in 10^9: 1e9 against 1e9 + 0.5 differs by 0.5, which is
    // within 1.0, so they count as equal; two zeros are also equal.
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

} // namespace

QString text(const SweepState &values)
{
    // Written by hand in a fixed order: sweep type, start, stop, points, IF bandwidth, power.
    const std::pair<const char *, QString> lines[] = {
        {sweepTypeKey, sweepTypeText(values.type)},
        {startKey, exact(values.start)},
        {stopKey, exact(values.stop)},
        {pointsKey, QString::number(values.points)},
        {bandwidthKey, exact(values.bandwidth)},
        {powerKey, exact(values.power)},
    };
    QString text = QLatin1Char('[') + sweepSection() + QStringLiteral("]\n");
    for (const auto &[key, value] : lines)
        text += QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    return text + QLatin1Char('\n');
}

std::optional<SweepState> readSweep(Reader &reader)
{
    const QString section = sweepSection();
    // An absent section returns nothing without failing the reader, unlike readSection.
    if (reader.failed() || !reader.hasSection(section))
        return std::nullopt;
    SweepState values;
    const std::optional<QString> type = reader.text(section, QLatin1String(sweepTypeKey));
    bool known = false;
    // A missing value compares unequal to every name, so known stays false and the missing-key
    // branch below reports it.
    for (const auto &[value, name] : sweepTypeNames) {
        if (type == QLatin1String(name)) {
            values.type = value;
            known = true;
        }
    }
    // A missing key and an unknown keyword are told apart: the first is MissingKey, the second an
    // invalid value holding the text found.
    if (!type)
        reader.fail({section, QLatin1String(sweepTypeKey), QString(), Reader::Problem::MissingKey});
    else if (!known)
        reader.fail({section, QLatin1String(sweepTypeKey), *type});
    // The frequencies, bandwidth and power take decimal's default bounds, so any finite value is
    // accepted.
    values.start = reader.decimal(section, QLatin1String(startKey));
    values.stop = reader.decimal(section, QLatin1String(stopKey));
    // Points must be at least 1 and fit in an int.
    values.points = reader.number(section, QLatin1String(pointsKey), 1, std::numeric_limits<int>::max());
    values.bandwidth = reader.decimal(section, QLatin1String(bandwidthKey));
    values.power = reader.decimal(section, QLatin1String(powerKey));
    // One failure anywhere in the section discards the whole record rather than returning a
    // partial sweep.
    if (reader.failed())
        return std::nullopt;
    return values;
}

QStringList sweepDifferences(const SweepState &recorded, const SweepState &now)
{
    QStringList differences;
    // Adds a line only when the values differ, putting the current value first and the file's
    // value in brackets.
    auto compare = [&](const char *name, bool same, const QString &nowText, const QString &recordedText) {
        if (!same)
            differences << localized(QT_TRANSLATE_NOOP("StateSections", "%1 %2 (the file: %3)"))
                               .arg(localized(name), nowText, recordedText);
    };
    compare(QT_TRANSLATE_NOOP("StateSections", "sweep type"), now.type == recorded.type, sweepTypeText(now.type),
            sweepTypeText(recorded.type));
    compare(QT_TRANSLATE_NOOP("StateSections", "start frequency"), sameValue(now.start, recorded.start),
            QString::number(now.start), QString::number(recorded.start));
    compare(QT_TRANSLATE_NOOP("StateSections", "stop frequency"), sameValue(now.stop, recorded.stop),
            QString::number(now.stop), QString::number(recorded.stop));
    compare(QT_TRANSLATE_NOOP("StateSections", "points"), now.points == recorded.points, QString::number(now.points),
            QString::number(recorded.points));
    compare(QT_TRANSLATE_NOOP("StateSections", "IF bandwidth"), sameValue(now.bandwidth, recorded.bandwidth),
            QString::number(now.bandwidth), QString::number(recorded.bandwidth));
    compare(QT_TRANSLATE_NOOP("StateSections", "power"), sameValue(now.power, recorded.power),
            QString::number(now.power), QString::number(recorded.power));
    return differences;
}

std::optional<QString> Reader::text(const QString &section, const QString &key)
{
    // The lookup is recorded under the lowercased section and the key, which is the form
    // checkUnread builds from each program key's sectionName.
    m_read.insert(section.toLower() + QLatin1Char('\n') + key);
    return m_io.value(section, key);
}

bool Reader::hasSection(const QString &section)
{
    return m_io.hasSection(section);
}

void Reader::fail(Invalid invalid)
{
    // Later failures are dropped, so firstInvalid always reports the earliest fault found.
    if (!m_invalid)
        m_invalid = std::move(invalid);
}

void Reader::checkLines()
{
    if (const auto stray = m_io.firstStrayLine()) {
        // A stray line with a nonzero firstLine is a repeated key; otherwise a cut at the end of
        // the file is a cut line, and anything else is a stray line.
        const Problem problem =
            stray->firstLine > 0 ? Problem::RepeatedKey : (stray->cut ? Problem::CutLine : Problem::StrayLine);
        // The key field carries the line number as text, as the Problem values describe.
        fail({stray->section, QString::number(stray->number), stray->text, problem, stray->firstLine});
    }
}

void Reader::checkUnread()
{
    if (failed())
        return;
    // Only the first unread key is reported, after which the loop stops.
    for (const VnaStateIO::KeyLine &line : m_io.programKeys()) {
        if (!m_read.contains(line.sectionName + QLatin1Char('\n') + line.key)) {
            fail({line.section, QString::number(line.number), line.key, Problem::UnreadKey});
            return;
        }
    }
}

std::optional<QString> Reader::required(const QString &section, const QString &key)
{
    // The lookup goes through text, so a key missing from the file still counts as read.
    std::optional<QString> value = text(section, key);
    if (!value)
        fail({section, key, QString(), Problem::MissingKey});
    return value;
}

uint Reader::number(const QString &section, const QString &key, uint minimum, uint limit)
{
    const std::optional<QString> value = required(section, key);
    if (!value)
        return 0;
    bool ok = false;
    // Only digits (and a sign): toLongLong would also take blanks.
    const qlonglong number = wholeNumber.match(*value).hasMatch() ? value->toLongLong(&ok) : 0;
    // A number too large for qlonglong leaves ok false and fails, so a long run of digits cannot
    // wrap into range; for example "12" with a limit of 8 fails.
    if (ok && number >= static_cast<qlonglong>(minimum) && number <= static_cast<qlonglong>(limit))
        return static_cast<uint>(number);
    fail({section, key, *value});
    return 0;
}

bool Reader::flag(const QString &section, const QString &key)
{
    const std::optional<QString> value = required(section, key);
    // A missing key has already failed in required, so it returns false without a second failure.
    if (value && *value == QLatin1String("true"))
        return true;
    if (value && *value != QLatin1String("false"))
        fail({section, key, *value});
    return false;
}

int Reader::enumeration(const QString &section, const QString &key, const QMetaEnum &keys)
{
    const std::optional<QString> value = required(section, key);
    // A save writes "---" for a value without a key name; it reads as 0.
    if (!value || *value == QLatin1String("---"))
        return 0;
    bool ok = false;
    // keyToValue looks up the key name, so only names the enum declares are accepted; an enum
    // value written as a plain number fails.
    const int number = keys.keyToValue(value->toLatin1().constData(), &ok);
    if (ok)
        return number;
    fail({section, key, *value});
    return 0;
}

double Reader::decimal(const QString &section, const QString &key, double minimum, double maximum)
{
    const std::optional<QString> value = required(section, key);
    if (!value)
        return 0.0;
    bool ok = false;
    const double number = value->toDouble(&ok);
    // "nan" and "inf" are numbers to the parser, but no impedance.
    if (ok && std::isfinite(number) && number >= minimum && number <= maximum)
        return number;
    fail({section, key, *value});
    return 0.0;
}

bool hasSettings(Reader &reader)
{
    // The first key of the first section, which every save writes.
    return reader.text(settingsSection(), QLatin1String(settingsTable[0].name)).has_value();
}

Settings readSettings(Reader &reader)
{
    return readSection(reader, settingsSection(), settingsTable);
}

Setup readSetup(Reader &reader, int n)
{
    return readSection(reader, setupSection(n), setupTable);
}

Info readInfo(Reader &reader)
{
    return readSection(reader, infoSection(), infoTable);
}

namespace {

// Arrangements no set-up holds: its own rules switch them off. Two fixture
// ports on one analyser port are not among them: the connection page holds
// and marks them while the user rearranges the ports, and a file keeps them.
std::optional<QString> setupProblem(const Settings &settings, const Setup &setup)
{
    // The rules are checked in order and only the first one broken is returned, so a set-up
    // breaking several reports only one.
    if (setup.abThru && !(setup.leftEnabled && setup.rightEnabled && setup.leftPorts == setup.rightPorts))
        return localized(QT_TRANSLATE_NOOP("StateSections",
                                           "the A - B connection needs both fixtures enabled with equal port counts"));
    if (setup.abThru && (setup.aa || setup.bb))
        return localized(QT_TRANSLATE_NOOP(
            "StateSections", "the A - B connection cannot be on together with an A - A or B - B connection"));
    // One enabled fixture on either side is enough for the DUT step.
    if (setup.abDut && !setup.leftEnabled && !setup.rightEnabled)
        return localized(QT_TRANSLATE_NOOP("StateSections", "the DUT measurement needs an enabled fixture"));
    // Any correction method other than TIME_GATING rejects a set-up whose DUT step is on.
    if (setup.abDut && settings.correctionMethod != MeasureEnums::CorrectionMethod::TIME_GATING)
        return localized(QT_TRANSLATE_NOOP("StateSections", "the DUT measurement needs the time gating method"));
    return std::nullopt;
}

} // namespace

void checkSetup(Reader &reader, const Settings &settings, int n, const Setup &setup)
{
    if (reader.failed())
        return;
    // The failure names the set-up's section, leaves the key empty and carries the reason as its
    // text.
    if (const auto problem = setupProblem(settings, setup))
        reader.fail({setupSection(n), QString(), *problem, Reader::Problem::Inconsistent});
}

} // namespace StateSections
