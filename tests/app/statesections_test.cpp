// The program's sections of the analyser state file: every key of the tables
// goes to the file and comes back, the text is the one earlier versions
// wrote, and a save and a recall through the backend carry every key.

#include "analyser-sim/analysersim.h"
#include "app/mainqmlbackend.h"
#include "app/settings.h"
#include "app/setupvnatable.h"
#include "app/statesections.h"
#include "app/vnastateio.h"
#include "device/syncedvnadevice.h"
#include "measurement/fixture.h"
#include "measurement/fixturesetups.h"
#include "measurement/step.h"
#include "measurement/vnafixtureconnection.h"
#include "measurement/vukalgorithmssetup.h"
#include "tests/app/backendfixture.h"
#include "tests/support/eventloop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace StateSections {

// Failure reports show the records as the file would hold them.
void PrintTo(const Settings &values, std::ostream *out)
{
    *out << text(values).toStdString();
}

// The record is printed as set-up 0's section, since a Setup value holds no index of its own.
// gtest finds these PrintTo overloads by argument-dependent lookup, which is why they sit in the
// namespace of the record types.
void PrintTo(const Setup &values, std::ostream *out)
{
    *out << text(0, values).toStdString();
}

void PrintTo(const Info &values, std::ostream *out)
{
    *out << text(values).toStdString();
}

} // namespace StateSections

namespace {

using StateSections::hasSettings;
using StateSections::Info;
using StateSections::infoKeys;
using StateSections::infoOf;
using StateSections::Reader;
using StateSections::readInfo;
using StateSections::readSettings;
using StateSections::readSetup;
using StateSections::Settings;
using StateSections::settingsKeys;
using SetupValues = StateSections::Setup;
using StateSections::setupKeys;
using StateSections::snapshot;
using StateSections::text;
using StateSections::write;
using Method = MeasureEnums::CorrectionMethod;
using Z0 = MeasureEnums::Z0Conversion;

// The sections of one 2x-thru set-up on a 4-port analyser (fixture A on
// ports 0 and 1, fixture B on 2 and 3), with the given method and user Z0.
QString oneSetupText(const QString &method, const QString &userZ0)
{
    // %1 and %2 are filled by arg(method, userZ0): oneSetupText("FILTERING", "50") gives
    // MeasureMethod=FILTERING and UserZ0=50. Each fixture's aux ports are the other fixture's
    // ports. MinimumRequiredPortCount is 4 because port index 3 is the highest.
    return QStringLiteral("[VUK\\Settings]\n"
                          "SetupCount=1\n"
                          "MeasureMethod=%1\n"
                          "LowPassCheck=true\n"
                          "Z0ConversionType=System\n"
                          "UserZ0=%2\n"
                          "\n"
                          "[VUK\\Settings\\FixtureSetup0]\n"
                          "FixtureAEnabled=true\n"
                          "FixtureAPortsCount=2\n"
                          "FixtureBEnabled=true\n"
                          "FixtureBPortsCount=2\n"
                          "ABEnabled=true\n"
                          "AAuxEnabled=false\n"
                          "BAuxEnabled=false\n"
                          "DutEnabled=false\n"
                          "FixtureAPort0=0\n"
                          "FixtureAPort1=1\n"
                          "FixtureBPort0=2\n"
                          "FixtureBPort1=3\n"
                          "FixtureAAuxPort0=2\n"
                          "FixtureAAuxPort1=3\n"
                          "FixtureBAuxPort0=0\n"
                          "FixtureBAuxPort1=1\n"
                          "\n"
                          "[VUK\\SetupsInfo]\n"
                          "MinimumRequiredPortCount=4\n"
                          "\n")
        .arg(method, userZ0);
}

// The lines of a key in a section's text (for a port list, the lines of its
// numbered entries).
QStringList linesOf(const QString &text, const QString &key)
{
    // The pattern is the escaped key, optional digits, then "=". For "FixtureAPort" it matches
    // FixtureAPort0= and FixtureAPort1=, but not FixtureAPortsCount=, because "s" is not a digit.
    // MultilineOption makes ^ and $ hold at every line, so whole lines are captured.
    QStringList lines;
    const QRegularExpression line(QStringLiteral("^%1\\d*=.*$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    // globalMatch yields the matches in text order, so two lists compare equal only when the lines
    // and their order agree.
    auto it = line.globalMatch(text);
    while (it.hasNext())
        lines << it.next().captured(0);
    return lines;
}

// The keys whose lines differ between two texts of one section.
QSet<QString> changedKeys(const QString &a, const QString &b, const QStringList &keys)
{
    // A key counts as changed when its lines differ in value, in number, or exist in only one of
    // the texts.
    QSet<QString> changed;
    for (const QString &key : keys)
        if (linesOf(a, key) != linesOf(b, key))
            changed << key;
    return changed;
}

// Turns a key list into a set, so it compares with what changedKeys returns regardless of order.
QSet<QString> all(const QStringList &keys)
{
    return QSet<QString>(keys.begin(), keys.end());
}

// Every field is set away from what a default Settings record writes; the first test checks this
// key by key.
Settings someSettings()
{
    Settings values;
    values.setupCount = 2;
    values.correctionMethod = Method::BISECT;
    values.lowPassCheck = false;
    values.z0ConversionType = Z0::User;
    values.userZ0 = 42.5;
    return values;
}

// Two set-ups that between them leave no key at its default.
std::vector<SetupValues> someSetups()
{
    // The first set-up's aux lists reach port index 7, which makes the required port count 8. Its
    // port lists have as many entries as its port counts (3 and 2).
    SetupValues first;
    first.leftEnabled = false;
    first.leftPorts = 3;
    first.rightPorts = 2;
    first.abThru = false;
    first.aa = false;
    first.left = {2, 0, 5};
    first.right = {1, 3};
    first.leftAux = {4, 6, 7};
    first.rightAux = {7, 2};
    SetupValues second;
    second.rightEnabled = false;
    second.bb = false;
    second.abDut = false;
    second.left = {1};
    second.right = {0};
    second.leftAux = {0};
    second.rightAux = {1};
    return {first, second};
}

TEST(StateSections, EveryKeyOfEveryTableComesBackAsWritten)
{
    const Settings settings = someSettings();
    const std::vector<SetupValues> setups = someSetups();
    // infoOf takes the highest port index over both set-ups, 7, and adds one.
    const Info info = infoOf(setups);
    EXPECT_EQ(info.minimumRequiredPortCount, 8u) << "port index 7 is the highest";

    // Every key holds something else than a default record would write.
    EXPECT_EQ(changedKeys(text(settings), text(Settings()), settingsKeys()), all(settingsKeys()));
    EXPECT_EQ(changedKeys(text(0, setups[0]) + text(0, setups[1]), text(0, SetupValues()), setupKeys()),
              all(setupKeys()));
    EXPECT_EQ(changedKeys(text(info), text(Info()), infoKeys()), all(infoKeys()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sta"));
    {
        // The writer lives in its own scope, so it is closed before the file is read back. The
        // sections are written in the same order as the expected text below.
        VnaStateIO io(path);
        ASSERT_TRUE(io.open(QIODevice::WriteOnly));
        write(io, settings);
        for (int n = 0; n < 2; ++n)
            write(io, n, setups[size_t(n)]);
        write(io, info);
        ASSERT_TRUE(io.flush());
    }
    // The file holds what text gives.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is exactly the concatenated texts, so write adds no header, separator or trailing
    // bytes of its own.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text(settings) + text(0, setups[0]) + text(1, setups[1]) + text(info));

    VnaStateIO io(path);
    ASSERT_TRUE(io.open(QIODevice::ReadOnly));
    Reader reader(io);
    EXPECT_TRUE(hasSettings(reader));
    EXPECT_EQ(readSettings(reader), settings);
    EXPECT_EQ(readSetup(reader, 0), setups[0]);
    EXPECT_EQ(readSetup(reader, 1), setups[1]);
    EXPECT_EQ(readInfo(reader), info);
    // No read so far met a missing section or an unreadable value.
    EXPECT_FALSE(reader.failed());
    // A set-up the file holds nothing for is no set-up of defaults.
    readSetup(reader, 2);
    ASSERT_TRUE(reader.failed());
    EXPECT_EQ(reader.firstInvalid().problem, Reader::Problem::MissingSection);
    EXPECT_EQ(reader.firstInvalid().section, QStringLiteral("VUK\\Settings\\FixtureSetup2"));
}

// A recall reads the file once, whatever it holds: a lookup answers what a
// scan from the start finds first, a section that comes again goes on where
// it left off, and a line longer than the reader holds counts by its start.
TEST(StateSections, ALookupFindsWhatTheFirstScanOfTheFileWould)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sta"));
    const QByteArray longValue(200000, 'y');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file holds a line before any section, a first VUK\Settings section, an "Other"
        // section, and VUK\Settings again. After that come a 200000-byte line, UserZ0, a
        // 100000-byte section header and LowPassCheck.
        file.write("analyser state\n[VUK\\Settings]\nSetupCount=1\n[Other]\nSetupCount=7\nMeasureMethod=FILTERING\n"
                   "[VUK\\Settings]\nSetupCount=2\nMeasureMethod=BISECT\nX="
                   + longValue + "\nUserZ0=5\n[" + QByteArray(100000, 'z') + "]\nLowPassCheck=false\n");
    }
    VnaStateIO io(path);
    ASSERT_TRUE(io.open(QIODevice::ReadOnly));
    const QString settings = QStringLiteral("VUK\\Settings");
    // The second pass asks the same questions after the whole file has been looked at, so answers
    // cannot depend on how far earlier lookups had read.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The first occurrence of the section wins: its 1, not the repeated section's 2.
        EXPECT_EQ(io.value(settings, QStringLiteral("SetupCount")), QStringLiteral("1"));
        // MeasureMethod appears only in the repeated section, so the lookup goes on there after
        // the first occurrence.
        EXPECT_EQ(io.value(settings, QStringLiteral("MeasureMethod")), QStringLiteral("BISECT"));
        EXPECT_EQ(io.value(QStringLiteral("Other"), QStringLiteral("MeasureMethod")), QStringLiteral("FILTERING"));
        // The first 64 KiB of the line, its key and "=" among them.
        const auto cut = io.value(settings, QStringLiteral("X"));
        ASSERT_TRUE(cut.has_value());
        // The kept 65536 bytes include "X=", so the value is 65536 - 2 = 65534 characters of 'y'.
        EXPECT_EQ(cut->size(), 64 * 1024 - 2);
        // The rest of the long line is not taken as further lines, so UserZ0 on the next line is
        // still found in VUK\Settings.
        EXPECT_EQ(io.value(settings, QStringLiteral("UserZ0")), QStringLiteral("5"));
        // The long section line closed the section.
        EXPECT_FALSE(io.value(settings, QStringLiteral("LowPassCheck")).has_value());
    }
}

// Each kind of value comes back as the text it names, and a text that
// names none is refused with that text: no value falls back to a default.
TEST(StateSections, AValueIsWhatItsTextNamesOrTheFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sta"));
    struct Case
    {
        const char *key;
        QByteArray written;
        std::optional<Settings> expected; // empty: refused
    };
    // Builds an accepted case's expected record: someSettings with one field changed, so every
    // other field must come back untouched.
    auto with = [](auto change) {
        Settings values = someSettings();
        change(values);
        return std::optional<Settings>(values);
    };
    // UserZ0 must lie in 1 to 1000 ("1e3" is the upper bound, 1000.01 is refused). LowPassCheck
    // takes only lowercase "true". SetupCount takes "+2" but refuses 0, "2.0" and hex.
    // MeasureMethod reads "---" as TIME_GATING.
    const std::vector<Case> cases = {
        {"UserZ0", "47.5", with([](Settings &v) { v.userZ0 = 47.5; })},
        {"UserZ0", "1e3", with([](Settings &v) { v.userZ0 = 1000.0; })},
        // The impedances the program takes, 1 to 1000 ohm, and no other.
        {"UserZ0", "1", with([](Settings &v) { v.userZ0 = 1.0; })},
        {"UserZ0", "0", std::nullopt},
        {"UserZ0", "-50", std::nullopt},
        {"UserZ0", "0.5", std::nullopt},
        {"UserZ0", "1000.01", std::nullopt},
        {"UserZ0", "1e9", std::nullopt},
        {"UserZ0", "fifty", std::nullopt},
        {"UserZ0", "nan", std::nullopt},
        {"UserZ0", "inf", std::nullopt},
        {"UserZ0", "-inf", std::nullopt},
        {"UserZ0", "", std::nullopt},
        {"LowPassCheck", "true", with([](Settings &v) { v.lowPassCheck = true; })},
        {"LowPassCheck", "TRUE", std::nullopt},
        {"LowPassCheck", "1", std::nullopt},
        {"MeasureMethod", "TIME_GATING", with([](Settings &v) { v.correctionMethod = Method::TIME_GATING; })},
        // What a save writes for a value without a key name.
        {"MeasureMethod", "---", with([](Settings &v) { v.correctionMethod = Method::TIME_GATING; })},
        {"MeasureMethod", "bisect", std::nullopt},
        {"Z0ConversionType", "None", with([](Settings &v) { v.z0ConversionType = Z0::None; })},
        {"Z0ConversionType", "3", std::nullopt},
        {"SetupCount", "64", with([](Settings &v) { v.setupCount = 64; })},
        {"SetupCount", "+2", with([](Settings &v) { v.setupCount = 2; })},
        {"SetupCount", "0", std::nullopt},
        {"SetupCount", "2.0", std::nullopt},
        {"SetupCount", "0x2", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.written.toStdString());
        // Each case starts from someSettings' text and swaps only the case key's line for the
        // case's text.
        QByteArray content = text(someSettings()).toUtf8();
        // The keys here hold no regular-expression metacharacters, so they go into the pattern
        // unescaped. ^ and $ with MultilineOption bound the match to that key's single line.
        const QRegularExpression line(QStringLiteral("^%1=.*$").arg(QLatin1String(c.key)),
                                      QRegularExpression::MultilineOption);
        content = QString::fromUtf8(content)
                      .replace(line, QLatin1String(c.key) + QLatin1Char('=') + QString::fromUtf8(c.written))
                      .toUtf8();
        {
            QFile file(path);
            // Truncate keeps a shorter content from leaving bytes of the previous case's longer
            // file at its end.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        VnaStateIO io(path);
        ASSERT_TRUE(io.open(QIODevice::ReadOnly));
        Reader reader(io);
        const Settings read = readSettings(reader);
        if (c.expected) {
            EXPECT_FALSE(reader.failed());
            EXPECT_EQ(read, *c.expected);
        } else {
            // A refusal names the problem, the key and the raw text; for example, UserZ0=0.5 gives
            // key "UserZ0" and text "0.5".
            ASSERT_TRUE(reader.failed());
            EXPECT_EQ(reader.firstInvalid().problem, Reader::Problem::InvalidValue);
            EXPECT_EQ(reader.firstInvalid().key, QLatin1String(c.key));
            EXPECT_EQ(reader.firstInvalid().text, QString::fromUtf8(c.written));
        }
    }
}

// The analyser's sweep is recorded with every digit and compared within
// the precision of its replies.
TEST(StateSections, TheRecordedSweepComesBackAndNamesWhatDiffers)
{
    // The fields are sweep type, start 10 MHz, stop 8.5 GHz, 401 points, IF bandwidth 1000 and
    // power -7.25, in the order SweepState is built from the device below.
    const SweepState saved{SweepType::Logarithmic, 10e6, 8.5e9, 401, 1000.0, -7.25};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sta"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text(saved).toUtf8());
    }
    VnaStateIO io(path);
    ASSERT_TRUE(io.open(QIODevice::ReadOnly));
    Reader reader(io);
    const std::optional<SweepState> read = StateSections::readSweep(reader);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(reader.failed());
    // An empty list means the record read back matches on every field.
    EXPECT_TRUE(StateSections::sweepDifferences(saved, *read).isEmpty());

    SweepState close = saved;
    // A relative change of 1e-12 in the stop frequency lies within the compared precision, so it
    // is not reported.
    close.stop = 8.5e9 * (1 + 1e-12);
    EXPECT_TRUE(StateSections::sweepDifferences(saved, close).isEmpty());
    SweepState other = saved;
    other.type = SweepType::Linear;
    other.points = 777;
    other.power = -10;
    // The first argument is the file's record. Each difference shows the other value followed by
    // the file's, listed in the order type, points, power.
    EXPECT_EQ(
        StateSections::sweepDifferences(saved, other),
        (QStringList{QStringLiteral("sweep type LIN (the file: LOG)"), QStringLiteral("points 777 (the file: 401)"),
                     QStringLiteral("power -10 (the file: -7.25)")}));

    // A file without the record (saved before it was kept) has none; a
    // record that is not whole fails the reader.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // With no sweep record in the file, readSweep returns nothing yet leaves the reader
        // unfailed, so such a file can still be recalled.
        file.write("[VUK\\Settings]\nSetupCount=1\n\n");
    }
    VnaStateIO without(path);
    ASSERT_TRUE(without.open(QIODevice::ReadOnly));
    Reader none(without);
    EXPECT_FALSE(StateSections::readSweep(none).has_value());
    EXPECT_FALSE(none.failed());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An unknown sweep type token makes the record incomplete. The reader fails and names
        // SweepType.
        file.write(text(saved).toUtf8().replace("SweepType=LOG", "SweepType=ZIGZAG"));
    }
    VnaStateIO broken(path);
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    Reader failing(broken);
    EXPECT_FALSE(StateSections::readSweep(failing).has_value());
    ASSERT_TRUE(failing.failed());
    EXPECT_EQ(failing.firstInvalid().key, QStringLiteral("SweepType"));
}

TEST(StateSections, TheTextIsTheOneSavedSetupsHold)
{
    // Only non-default values are set here. Enable flags such as FixtureAEnabled and ABEnabled are
    // left as a default set-up writes them, and the expected text holds them as true.
    Settings settings;
    settings.setupCount = 1;
    settings.correctionMethod = Method::FILTERING;
    settings.userZ0 = 50.0;
    SetupValues setup;
    setup.aa = false;
    setup.bb = false;
    setup.abDut = false;
    setup.leftPorts = 2;
    setup.rightPorts = 2;
    setup.left = {0, 1};
    setup.right = {2, 3};
    setup.leftAux = {2, 3};
    setup.rightAux = {0, 1};
    const QString expected = oneSetupText(QStringLiteral("FILTERING"), QStringLiteral("50"));
    // infoOf on this single set-up gives 4 from its highest port index, 3, matching
    // MinimumRequiredPortCount=4 in the expected text.
    EXPECT_EQ(text(settings) + text(0, setup) + text(infoOf({setup})), expected);

    // A value without a key name, and six significant digits.
    settings.correctionMethod = static_cast<Method>(7);
    settings.userZ0 = 1234.56789;
    EXPECT_TRUE(text(settings).contains(QStringLiteral("MeasureMethod=---\n")));
    // 1234.56789 to six significant digits rounds to 1234.57.
    EXPECT_TRUE(text(settings).contains(QStringLiteral("UserZ0=1234.57\n")));
}

TEST(StateSections, TheRequiredPortCountCoversTheHighestPortAndTheLargestFixture)
{
    SetupValues highPort;
    highPort.left = {0, 3};
    SetupValues largeFixture;
    largeFixture.leftPorts = 4;
    largeFixture.left = {0, 1};
    // Ports {0, 3} need 4 ports because the highest index is 3. A 4-port fixture needs 4 even
    // though only ports 0 and 1 are listed. An empty set-up list still requires 1.
    EXPECT_EQ(infoOf({highPort}).minimumRequiredPortCount, 4u);
    EXPECT_EQ(infoOf({largeFixture}).minimumRequiredPortCount, 4u);
    EXPECT_EQ(infoOf({}).minimumRequiredPortCount, 1u);
}

// ---------------------------------------------------------------------------
// Through the backend: the analyser writes its state, the program appends.

class StateFile : public BackendFixture
{
protected:
    // Tests wait until the simulated analyser reports 4 ports, because the expected sections
    // assume a 4-port analyser. flush runs the events still pending before the test begins.
    void SetUp() override
    {
        BackendFixture::SetUp();
        // An ASSERT failure in the base SetUp returns only from that function, so the fixture
        // checks for it before going on.
        if (HasFatalFailure())
            return;
        makeBackend();
        ASSERT_TRUE(TestSupport::waitUntil("the analyser's port count",
                                           [&] { return backend->getVnaDevice()->portsCount() == 4u; }));
        TestSupport::flush();
    }

    // Gathers the program's current values into the record type, so they compare directly with
    // what a recall restores.
    Settings currentSettings() const
    {
        FixtureSetups *setups = backend->getFixtureSetups();
        Settings values;
        values.setupCount = uint(setups->getCount());
        values.correctionMethod = setups->getCorrectionMethod();
        values.lowPassCheck = backend->getSetupVnaTable()->lowPassCheck();
        values.z0ConversionType = setups->getZ0ConversionType();
        values.userZ0 = setups->getUserZ0();
        return values;
    }

    // Takes one snapshot per set-up, in index order.
    std::vector<SetupValues> currentSetups() const
    {
        std::vector<SetupValues> values;
        FixtureSetups *setups = backend->getFixtureSetups();
        for (int n = 0; n < setups->getCount(); ++n)
            values.push_back(snapshot(*setups->setup(n)));
        return values;
    }

    // Runs a save or a recall; true when it reported its message and no error.
    bool run(const std::function<void()> &action)
    {
        // The spies are attached before the action. flush lets the queued work finish. Each
        // error's first argument is reported as a failure, and success needs exactly one message.
        QSignalSpy errors(backend.get(), &MainQmlBackend::error);
        QSignalSpy messages(backend.get(), &MainQmlBackend::message);
        action();
        TestSupport::flush();
        for (const auto &error : errors)
            ADD_FAILURE() << error.at(0).toString().toStdString();
        return errors.isEmpty() && messages.count() == 1;
    }

    // Fixture port i goes to analyser port ports[i]; {3, 2} puts fixture port 0 on analyser port
    // 3.
    static void attach(VNAFixtureConnection *side, const std::vector<uint> &ports)
    {
        for (size_t i = 0; i < ports.size(); ++i)
            side->setAttachedVnaPort(i, ports[i]);
    }
};

// Two states, since the DUT step needs time gating: between them every key
// of the settings and set-up sections leaves its value after a preset.
TEST_F(StateFile, ASavedSetupComesBackWithEveryKeyAfterAPreset)
{
    FixtureSetups *setups = backend->getFixtureSetups();
    auto *table = backend->getSetupVnaTable();
    // Set-up 0 as SetUp left it serves as the default set-up text that every saved set-up is
    // compared against.
    const SetupValues fresh = currentSetups().at(0);
    QSet<QString> changedSettings;
    QSet<QString> changedSetups;

    struct Case
    {
        const char *name;
        std::function<void()> configure;
    };
    const std::vector<Case> cases = {
        {"filtering, A as a thru with its aux side",
         [&] {
             setups->setCorrectionMethod(Method::FILTERING);
             setups->setZ0ConversionType(Z0::User);
             setups->setUserZ0(42.5);
             table->setLowPassCheck(false);
             VukAlgorithmsSetup *first = setups->setup(0);
             first->leftFixtureConn()->fixture()->setPortsCount(2);
             first->rightFixtureConn()->fixture()->setPortsCount(2);
             first->setAaConnectionEnabled(true);
             attach(first->leftFixtureConn(), {3, 2});
             attach(first->rightFixtureConn(), {1, 0});
             attach(first->leftFixtureAuxConn(), {0, 1});
             attach(first->rightFixtureAuxConn(), {2, 3});
             setups->addSetup();
             setups->setup(1)->setRightFixtureEnabled(false);
         }},
        {"time gating with the DUT step, B as a thru with its aux side",
         [&] {
             setups->setZ0ConversionType(Z0::Fixture);
             setups->setUserZ0(75.0);
             setups->setup(0)->setLeftFixtureEnabled(false);
             setups->setup(0)->setAbDutConnectionEnabled(true);
             setups->addSetup();
             setups->setup(1)->setBbConnectionEnabled(true);
             setups->setup(1)->setAbDutConnectionEnabled(true);
         }},
    };

    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a preset, with the low-pass check on, so earlier cases leave
        // nothing behind.
        backend->preset();
        table->setLowPassCheck(true);
        TestSupport::flush();
        c.configure();
        TestSupport::flush();
        const Settings saved = currentSettings();
        const std::vector<SetupValues> savedSetups = currentSetups();
        // index++ names the files setup0.sta and setup1.sta, one per case.
        const QString path = workDir.filePath(QStringLiteral("setup%1.sta").arg(index++));
        ASSERT_TRUE(run([&] { backend->saveState(path); }));

        // Back to a fresh program, with the low-pass check the other way.
        backend->preset();
        // Flipping the low-pass check after the preset makes the recall restore it rather than
        // find it already equal.
        table->setLowPassCheck(!saved.lowPassCheck);
        TestSupport::flush();
        const Settings before = currentSettings();
        ASSERT_TRUE(run([&] { backend->loadState(path); }));
        TestSupport::flush();

        EXPECT_EQ(currentSettings(), saved);
        EXPECT_EQ(currentSetups(), savedSetups);
        // Keys whose value differs between the saved state and the preset state are collected.
        // Their union over both cases must cover every key, which proves each key is really
        // restored by a recall.
        changedSettings += changedKeys(text(saved), text(before), settingsKeys());
        // Both texts use index 0, so only key values are compared and the section numbers play no
        // part.
        for (size_t n = 0; n < savedSetups.size(); ++n)
            changedSetups += changedKeys(text(0, savedSetups[n]), text(0, fresh), setupKeys());
    }
    EXPECT_EQ(changedSettings, all(settingsKeys()));
    EXPECT_EQ(changedSetups, all(setupKeys()));
}

// What a save appends after the analyser's own content, for a known state.
TEST_F(StateFile, TheAppendedSectionsAreTheStoredText)
{
    FixtureSetups *setups = backend->getFixtureSetups();
    setups->setCorrectionMethod(Method::BISECT);
    setups->setUserZ0(12.25);
    VukAlgorithmsSetup *setup = setups->setup(0);
    setup->leftFixtureConn()->fixture()->setPortsCount(2);
    setup->rightFixtureConn()->fixture()->setPortsCount(2);
    TestSupport::flush();
    const QString path = workDir.filePath(QStringLiteral("known.sta"));
    ASSERT_TRUE(run([&] { backend->saveState(path); }));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    // indexOf gives -1 when the section is missing, so requiring a position above 0 also requires
    // the analyser's content before it.
    const int start = content.indexOf(QStringLiteral("[VUK\\Settings]"));
    ASSERT_GT(start, 0) << "the analyser's content comes first";
    // The ports as the set-up assigns them on a 4-port analyser, and the
    // analyser's sweep as the program reads it.
    SyncedVnaDevice *device = backend->getVnaDevice();
    // The sweep is read from the device's current values, each an optional dereferenced here, in
    // SweepState's field order.
    const SweepState sweep{*device->sweepType(),   *device->startFreq(),   *device->stopFreq(),
                           *device->pointsCount(), *device->ifBandwidth(), *device->outputPower()};
    QString expected = oneSetupText(QStringLiteral("BISECT"), QStringLiteral("12.25"));
    // The save writes the sweep record between the set-up sections and the SetupsInfo section, so
    // it is inserted there in the expected text.
    expected.insert(expected.indexOf(QStringLiteral("[VUK\\SetupsInfo]")), text(sweep));
    // Everything from the program's first section to the end of the file must match the expected
    // text.
    EXPECT_EQ(content.mid(start), expected);
}

// ---------------------------------------------------------------------------
// An analyser whose state files do not end in a line feed: the program's
// sections must still start lines of their own.

// Stands between the program and the simulated analyser and cuts the line
// feed that ends each state file the analyser writes, before the program
// hears the analyser's next reply (by then the file is written).
class StateFileTrimmer : public QObject
{
public:
    explicit StateFileTrimmer(quint16 analyserPort) : m_analyserPort(analyserPort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &StateFileTrimmer::accept);
    }
    // Listens on a free port of the local host; port() gives that port once listening has
    // succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    int trimmed() const { return m_trimmed; }

private:
    void accept()
    {
        // The loop drains every pending connection that arrived before this slot ran.
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            // The analyser socket is a child of the client socket, so deleting the client when it
            // disconnects also deletes the analyser socket.
            auto *analyser = new QTcpSocket(client);
            analyser->connectToHost(QHostAddress::LocalHost, m_analyserPort);
            // Each connection's two lambdas share these: pending holds an unfinished command line,
            // and path holds the file named by the last store command.
            auto pending = std::make_shared<QByteArray>();
            auto path = std::make_shared<QString>();
            // Bytes go to the analyser unchanged. They are only split into lines on the side, and
            // a partial line waits in pending until its line feed arrives.
            connect(client, &QTcpSocket::readyRead, analyser, [client, analyser, pending, path] {
                const QByteArray bytes = client->readAll();
                *pending += bytes;
                for (int end = pending->indexOf('\n'); end >= 0; end = pending->indexOf('\n')) {
                    const QString line = QString::fromUtf8(pending->left(end)).trimmed();
                    pending->remove(0, end + 1);
                    const QString store = QStringLiteral("MMEMory:STORe:STATe ");
                    // For MMEMory:STORe:STATe "/tmp/a.sta" the path becomes /tmp/a.sta, with the
                    // quotes removed.
                    if (line.startsWith(store))
                        *path = line.mid(store.size()).remove(QLatin1Char('"'));
                }
                analyser->write(bytes);
            });
            connect(analyser, &QTcpSocket::readyRead, client, [this, client, analyser, path] {
                // The first reply after a store is held back until the file's last byte has been
                // cut, if that byte is a line feed. The path is cleared either way, so each store
                // gets one attempt.
                if (!path->isEmpty()) {
                    QFile file(*path);
                    if (file.open(QIODevice::ReadWrite) && file.size() > 0 && file.seek(file.size() - 1)
                        && file.peek(1) == "\n" && file.resize(file.size() - 1))
                        ++m_trimmed;
                    path->clear();
                }
                client->write(analyser->readAll());
            });
            // When the analyser side closes, the client side closes too. A closed client is
            // deleted later, together with its child socket.
            connect(analyser, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    quint16 m_analyserPort;
    // Counts only the files whose final line feed was actually removed.
    int m_trimmed = 0;
};

class StateFileWithoutLineFeed : public StateFile
{
protected:
    // StateFile::SetUp is skipped because it would connect the backend straight to the simulator.
    // Here the settings' port is pointed at the trimmer before the backend is made.
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        trimmer = std::make_unique<StateFileTrimmer>(sim->port());
        ASSERT_TRUE(trimmer->listen());
        settings->port = uint(trimmer->port());
        makeBackend();
        ASSERT_TRUE(TestSupport::waitUntil("the analyser's port count",
                                           [&] { return backend->getVnaDevice()->portsCount() == 4u; }));
        TestSupport::flush();
    }
    void TearDown() override
    {
        StateFile::TearDown();
        // The trimmer is destroyed only after the fixture's own teardown, so it still stands while
        // that teardown runs.
        trimmer.reset();
    }

    std::unique_ptr<StateFileTrimmer> trimmer;
};

TEST_F(StateFileWithoutLineFeed, TheSectionsStartOnALineOfTheirOwnAndComeBack)
{
    FixtureSetups *setups = backend->getFixtureSetups();
    setups->setCorrectionMethod(Method::BISECT);
    setups->setUserZ0(33.0);
    setups->setup(0)->leftFixtureConn()->fixture()->setPortsCount(2);
    setups->setup(0)->rightFixtureConn()->fixture()->setPortsCount(2);
    TestSupport::flush();
    const Settings saved = currentSettings();
    const std::vector<SetupValues> savedSetups = currentSetups();
    const QString path = workDir.filePath(QStringLiteral("unended.sta"));
    ASSERT_TRUE(run([&] { backend->saveState(path); }));
    // Exactly one state file was cut, so the save below really faced a file without a final line
    // feed.
    ASSERT_EQ(trimmer->trimmed(), 1) << "the analyser's state file was not cut";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const int start = content.indexOf("[VUK\\Settings]");
    ASSERT_GT(start, 0);
    // The program supplied the line feed before its section. If the analyser's content ends in
    // "X", the file reads "X\n[VUK\Settings]".
    EXPECT_EQ(content.at(start - 1), '\n') << content.left(start + 20).right(60).toStdString();
    // The byte before that line feed is not a line feed, so the program added exactly one and did
    // not rewrite the analyser's part.
    EXPECT_FALSE(content.left(start - 1).endsWith('\n')) << "the analyser's own content is left as it was";

    // After a preset, the recall must restore everything from the file whose sections follow the
    // added line feed.
    backend->preset();
    TestSupport::flush();
    ASSERT_TRUE(run([&] { backend->loadState(path); }));
    TestSupport::flush();
    EXPECT_EQ(currentSettings(), saved);
    EXPECT_EQ(currentSetups(), savedSetups);
}

} // namespace
