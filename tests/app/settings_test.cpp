/*
 * Tests a Settings object that keeps the seven user values named in kProperties, each of which may
 * be unset. It reads them from an INI file at settings/settings under the current directory and
 * writes them back on save() and when it is destroyed. Values are reached through the QObject
 * property system, where an invalid QVariant means unset, and through typed members with
 * hasValue(). Each test writes the file by hand or through one Settings object, then builds a new
 * one to read it back. The checks cover types, conversion of bad values, the groups and order
 * written, an earlier version's layout, change signals and QML access.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Runs each test in a fresh working directory, since the settings file is
// found relative to it.
class SettingsTest : public ::testing::Test
{
protected:
    // The temporary directory becomes the current one, so each Settings object reads and writes
    // its own file. The old path is saved for TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    // Runs before the fixture's members are destroyed, so the current directory is restored before
    // QTemporaryDir removes its folder.
    void TearDown() override { QDir::setCurrent(m_previous); }

    // The file the tests read and write; the test's Settings objects use it, since the temporary
    // directory is current.
    QString filePath() const { return m_dir.filePath("settings/settings"); }

    // Replaces the whole settings file with text and creates the settings folder if needed. Every
    // ASSERT here aborts only this helper, not the calling test.
    void writeFile(const QByteArray &text)
    {
        QDir(m_dir.path()).mkpath("settings");
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
        // QSettings keeps a file's contents while its size and time stay the
        // same: a file of another text but the same size, written within the
        // same second, would be taken for the one read before. Each file of a
        // test gets a time of its own, set after the text is on the disk (a
        // flush at close would otherwise give it the present time again).
        ASSERT_TRUE(file.flush());
        // The first file gets the present time minus 10 s, the next minus 20 s, and so on. So no
        // two files of one test share a time, and none lies in the future.
        m_fileTime = m_fileTime.isValid() ? m_fileTime.addSecs(-10) : QDateTime::currentDateTime().addSecs(-10);
        ASSERT_TRUE(file.setFileTime(m_fileTime, QFileDevice::FileModificationTime));
    }

    // Returns an empty string when the file is missing, so the checks of an empty file also pass
    // when nothing was written.
    QString readFile() const
    {
        QFile file(filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir m_dir;
    // Invalid until the first writeFile; from then on, each call moves it 10 s earlier.
    QDateTime m_fileTime;
    QString m_previous;
};

// The names passed to property() and setProperty(). An invalid QVariant from property() means the
// value is unset.
const char *const kProperties[] = {"darkTheme", "showHover", "saveUserSetup", "loadedStateFile",
                                   "ipAddress", "port",      "scalingFactor"};

// An unset value leaves no key in the file (no marker), and nothing else is
// written for it.
TEST_F(SettingsTest, NoFileLeavesEverythingUnsetAndExitWritesNoKeys)
{
    {
        // The block ends this object's life so its destructor writes the file before the check
        // below.
        Settings settings;
        for (const char *name : kProperties)
            EXPECT_FALSE(settings.property(name).isValid()) << name;
    }
    // trimmed() accepts a file that holds only blank lines as well as one that does not exist.
    EXPECT_EQ(readFile().trimmed(), QString()) << readFile().toStdString();

    Settings again;
    for (const char *name : kProperties)
        EXPECT_FALSE(again.property(name).isValid()) << name;
    // A value made unset again leaves the file.
    again.setProperty("ipAddress", "192.0.2.1");
    again.save();
    EXPECT_TRUE(readFile().contains("ipAddress=192.0.2.1")) << readFile().toStdString();
    again.setProperty("ipAddress", QVariant());
    again.save();
    EXPECT_EQ(readFile().trimmed(), QString()) << readFile().toStdString();
}

TEST_F(SettingsTest, ValuesSurviveARestartWithTheirTypes)
{
    {
        // No save() is called: the destructor at the end of the block writes the values.
        Settings settings;
        settings.setProperty("darkTheme", true);
        settings.setProperty("showHover", false);
        settings.setProperty("saveUserSetup", true);
        settings.setProperty("loadedStateFile", "bench 3");
        settings.setProperty("ipAddress", "192.0.2.7");
        settings.setProperty("port", 5025);
        settings.setProperty("scalingFactor", "1.25");
    }
    Settings settings;
    EXPECT_EQ(settings.property("darkTheme"), QVariant(true));
    EXPECT_EQ(settings.property("darkTheme").userType(), int(QMetaType::Bool));
    EXPECT_EQ(settings.property("showHover"), QVariant(false));
    EXPECT_EQ(settings.property("showHover").userType(), int(QMetaType::Bool));
    EXPECT_EQ(settings.property("saveUserSetup"), QVariant(true));
    EXPECT_EQ(settings.property("loadedStateFile"), QVariant("bench 3"));
    EXPECT_EQ(settings.property("ipAddress"), QVariant("192.0.2.7"));
    // The port is set as an int but comes back as an unsigned int, and the typed port member
    // agrees.
    EXPECT_EQ(settings.property("port").userType(), int(QMetaType::UInt));
    EXPECT_EQ(settings.property("port").toUInt(), 5025u);
    EXPECT_EQ(settings.property("scalingFactor"), QVariant("1.25"));
    ASSERT_TRUE(settings.port.hasValue());
    EXPECT_EQ(*settings.port, 5025u);
}

TEST_F(SettingsTest, FileValuesAreConvertedAndBadOnesBecomeTheDefault)
{
    struct Case
    {
        const char *fileText;
        const char *property;
        QVariant expected;
    };
    // Port text that is not a whole number from 0 to 65535 reads as 0: letters, -1, 70000, 50.5.
    // 65535 is the largest accepted value.
    const Case cases[] = {
        {"[Network]\nport=abc\n", "port", QVariant(0u)},
        {"[Network]\nport=5025\n", "port", QVariant(5025u)},
        {"[Network]\nport=-1\n", "port", QVariant(0u)},
        {"[Network]\nport=70000\n", "port", QVariant(0u)},
        {"[Network]\nport=65535\n", "port", QVariant(65535u)},
        {"[Network]\nport=50.5\n", "port", QVariant(0u)},
        // Text in a boolean key: empty, "0", "false", "no" and "off" (any
        // case) are false, set; any other text is true.
        {"[General]\nisDarkTheme=true\n", "darkTheme", QVariant(true)},
        {"[General]\nisDarkTheme=false\n", "darkTheme", QVariant(false)},
        {"[General]\nisDarkTheme=FALSE\n", "darkTheme", QVariant(false)},
        {"[General]\nisDarkTheme=yes\n", "darkTheme", QVariant(true)},
        {"[General]\nisDarkTheme=no\n", "darkTheme", QVariant(false)},
        {"[General]\nisDarkTheme=No\n", "darkTheme", QVariant(false)},
        {"[General]\nisDarkTheme=on\n", "darkTheme", QVariant(true)},
        {"[General]\nisDarkTheme=off\n", "darkTheme", QVariant(false)},
        {"[General]\nisDarkTheme=1\n", "darkTheme", QVariant(true)},
        {"[General]\nisDarkTheme=0\n", "darkTheme", QVariant(false)},
        {"[General]\nisDarkTheme=2\n", "darkTheme", QVariant(true)},
        {"[General]\nisDarkTheme=\n", "darkTheme", QVariant(false)},
        {"[General]\nshowHover=garbage\n", "showHover", QVariant(true)},
        {"[General]\nsaveUserSetup=\"  True  \"\n", "saveUserSetup", QVariant(true)},
        {"[General]\nloadedStateFile=\n", "loadedStateFile", QVariant(QString(""))},
        // As earlier versions wrote the group.
        {"[%General]\nsaveUserSetup=true\n", "saveUserSetup", QVariant(true)},
        {"[Display]\nscalingFactor=1.5\n", "scalingFactor", QVariant("1.5")},
    };
    for (const Case &c : cases) {
        writeFile(c.fileText);
        Settings settings;
        const QVariant value = settings.property(c.property);
        // A bad value is set to its default, not left unset, so the property is valid.
        EXPECT_TRUE(value.isValid()) << c.fileText;
        EXPECT_EQ(value.userType(), c.expected.userType()) << c.fileText;
        EXPECT_EQ(value, c.expected) << c.fileText;
    }
}

TEST_F(SettingsTest, EmptyStateFileNameCountsAsSet)
{
    writeFile("[General]\nloadedStateFile=\n");
    Settings settings;
    ASSERT_TRUE(settings.loadedStateFile.hasValue());
    // An empty name stays distinct from unset: "tmp-%1.sta" gives "tmp-.sta".
    EXPECT_EQ(QString("tmp-%1.sta").arg(*settings.loadedStateFile), QString("tmp-.sta"));
}

// A file written by hand is read and saved back with the program's three
// groups only, each key once, the changed values in place, a value that
// became unset gone and nothing added. (The INI writer keeps an order of
// its own: "[General]" first, then the groups and their keys by name.)
TEST_F(SettingsTest, HandWrittenFileIsReadChangedAndSavedWithItsOwnGroupsOnly)
{
    // Every key is set, and loadedStateFile is later made unset, so its line must be gone from the
    // rewrite.
    writeFile("[General]\nisDarkTheme=false\nshowHover=true\nsaveUserSetup=true\nloadedStateFile=bench\n\n"
              "[Network]\nipAddress=192.0.2.7\nport=5030\n\n"
              "[Display]\nscalingFactor=1.25\n");
    {
        Settings settings;
        EXPECT_EQ(settings.property("darkTheme"), QVariant(false));
        EXPECT_EQ(settings.property("showHover"), QVariant(true));
        EXPECT_EQ(settings.property("saveUserSetup"), QVariant(true));
        EXPECT_EQ(settings.property("loadedStateFile"), QVariant(QString("bench")));
        EXPECT_EQ(settings.property("ipAddress"), QVariant(QString("192.0.2.7")));
        EXPECT_EQ(settings.property("port"), QVariant(5030u));
        EXPECT_EQ(settings.property("scalingFactor"), QVariant(QString("1.25")));

        settings.setProperty("darkTheme", true);
        settings.setProperty("port", 5031);
        settings.setProperty("scalingFactor", "1.5");
        settings.setProperty("loadedStateFile", QVariant());
    }
    // Groups come out as General, Display, Network, with keys sorted by name inside each group;
    // loadedStateFile is absent.
    EXPECT_EQ(readFile(), QString("[General]\nisDarkTheme=true\nsaveUserSetup=true\nshowHover=true\n\n"
                                  "[Display]\nscalingFactor=1.5\n\n"
                                  "[Network]\nipAddress=192.0.2.7\nport=5031\n"));
    Settings again;
    EXPECT_EQ(again.property("darkTheme"), QVariant(true));
    EXPECT_EQ(again.property("port"), QVariant(5031u));
    EXPECT_FALSE(again.property("loadedStateFile").isValid());
}

// A file of an earlier version keeps the General keys in "[%General]" with
// markers for unset values; it is read, and the next save leaves the
// program's own groups only.
TEST_F(SettingsTest, EarlierVersionsFileIsReadAndRewrittenWithoutItsGroupAndMarkers)
{
    // "@Invalid()" marks a value as unset: showHover, ipAddress and scalingFactor read as invalid.
    writeFile("[%General]\nisDarkTheme=true\nshowHover=@Invalid()\nsaveUserSetup=true\nloadedStateFile=bench\n\n"
              "[Network]\nipAddress=@Invalid()\nport=5025\n\n"
              "[Display]\nscalingFactor=@Invalid()\n");
    {
        Settings settings;
        EXPECT_EQ(settings.property("darkTheme"), QVariant(true));
        EXPECT_FALSE(settings.property("showHover").isValid());
        EXPECT_EQ(settings.property("loadedStateFile"), QVariant(QString("bench")));
        EXPECT_FALSE(settings.property("ipAddress").isValid());
        EXPECT_EQ(settings.property("port"), QVariant(5025u));
    }
    const QString text = readFile();
    EXPECT_FALSE(text.contains("%General")) << text.toStdString();
    EXPECT_FALSE(text.contains("@Invalid")) << text.toStdString();
    // The General keys are written once, under "[General]" only.
    EXPECT_EQ(text.count("isDarkTheme="), 1) << text.toStdString();
    Settings again;
    EXPECT_EQ(again.property("darkTheme"), QVariant(true));
    EXPECT_EQ(again.property("saveUserSetup"), QVariant(true));
    EXPECT_EQ(again.property("loadedStateFile"), QVariant(QString("bench")));
    EXPECT_EQ(again.property("port"), QVariant(5025u));
}

// A "[General]" section added by hand to a file an earlier version wrote is
// the newer word.
TEST_F(SettingsTest, HandWrittenGeneralSectionWinsOverTheEarlierGroup)
{
    // isDarkTheme appears in both groups. The value under "[General]" is used, and showHover is
    // taken from the earlier group.
    writeFile("[%General]\nisDarkTheme=true\nshowHover=true\n\n[General]\nisDarkTheme=false\n");
    {
        Settings settings;
        EXPECT_EQ(settings.property("darkTheme"), QVariant(false));
        EXPECT_EQ(settings.property("showHover"), QVariant(true));
    }
    // The rewrite keeps only "[General]", holding both keys.
    EXPECT_EQ(readFile(), QString("[General]\nisDarkTheme=false\nshowHover=true\n"));
}

TEST_F(SettingsTest, NotifySignalsFireOnlyOnChangeButUndefinedAlwaysFiresWhenUnset)
{
    Settings settings;
    QSignalSpy dark(&settings, &Settings::darkThemeChanged);
    settings.setProperty("darkTheme", true);
    settings.setProperty("darkTheme", true);
    // Setting the same value twice emits once.
    EXPECT_EQ(dark.count(), 1);
    settings.setProperty("darkTheme", "true"); // compares equal after conversion
    EXPECT_EQ(dark.count(), 1);
    settings.setProperty("darkTheme", false);
    EXPECT_EQ(dark.count(), 2);
    settings.setProperty("darkTheme", QVariant());
    // Making the value unset emits, here after a set value.
    EXPECT_EQ(dark.count(), 3);
    EXPECT_FALSE(settings.property("darkTheme").isValid());

    QSignalSpy hover(&settings, &Settings::showHowerChanged);
    settings.setProperty("showHover", QVariant());
    settings.setProperty("showHover", QVariant());
    // Each unset write emits, even when the value is already unset: two writes, two signals.
    EXPECT_EQ(hover.count(), 2);
    EXPECT_FALSE(settings.showHover.hasValue());

    QSignalSpy port(&settings, &Settings::portChanged);
    settings.setProperty("port", 5025);
    settings.setProperty("port", "5025");
    settings.setProperty("port", 5025u);
    // 5025 as int, as text and as unsigned converts to the same port, so only the first write
    // emits.
    EXPECT_EQ(port.count(), 1);
    settings.setProperty("port", "oops");
    // "oops" becomes 0, which is a change from 5025, so it emits.
    EXPECT_EQ(port.count(), 2);
    EXPECT_EQ(settings.property("port"), QVariant(0u));

    // Each property has its own signal.
    QSignalSpy ip(&settings, &Settings::ipAddressChanged);
    QSignalSpy scaling(&settings, &Settings::scalingFactorChanged);
    QSignalSpy state(&settings, &Settings::loadedStateFileChanged);
    QSignalSpy save(&settings, &Settings::saveUserSetupChanged);
    settings.setProperty("ipAddress", "127.0.0.1");
    settings.setProperty("scalingFactor", "2");
    settings.setProperty("loadedStateFile", "a");
    settings.setProperty("saveUserSetup", true);
    EXPECT_EQ(ip.count(), 1);
    EXPECT_EQ(scaling.count(), 1);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(save.count(), 1);
    // The other writes left darkThemeChanged at its earlier count of 3.
    EXPECT_EQ(dark.count(), 3);
}

TEST_F(SettingsTest, PortWritesOutsideTheTcpRangeBecomeZero)
{
    // Negative, above 65535, fractional, negative as text, 2^40 and infinity all become port 0.
    const QVariant bad[] = {
        QVariant(-1),    QVariant(70000), QVariant(5025.5), QVariant("-5"), QVariant(qulonglong(1) << 40),
        QVariant(qInf())};
    for (const QVariant &value : bad) {
        Settings settings;
        // Starting from 1234 makes the 0 an actual change from a valid port.
        settings.setProperty("port", 1234);
        settings.setProperty("port", value);
        EXPECT_EQ(settings.property("port"), QVariant(0u)) << value.toString().toStdString();
    }
    Settings settings;
    // A double with no fraction is taken as the whole number.
    settings.setProperty("port", 8080.0);
    EXPECT_EQ(settings.property("port"), QVariant(8080u));
}

TEST_F(SettingsTest, ClearEmptiesTheFileButTheDestructorWritesTheValuesBack)
{
    {
        Settings settings;
        settings.setProperty("ipAddress", "10.1.2.3");
        settings.setProperty("port", 5025);
        settings.save();
        settings.clear();
        // Flushes the QSettings member to disk so readFile sees the cleared file.
        settings.settings.sync();
        EXPECT_FALSE(readFile().contains("ipAddress"));
        // clear() empties the file but keeps the values in memory, which the destructor then
        // writes back.
        EXPECT_EQ(settings.property("ipAddress"), QVariant("10.1.2.3"));
    }
    EXPECT_TRUE(readFile().contains("ipAddress=10.1.2.3"));
    Settings settings;
    EXPECT_EQ(settings.property("port"), QVariant(5025u));
}

TEST_F(SettingsTest, DirectWriteOfScalingFactorIsSavedWithoutASignal)
{
    {
        Settings settings;
        QSignalSpy spy(&settings, &Settings::scalingFactorChanged);
        // Assigning the member directly sends no signal, but the destructor still saves the value.
        settings.scalingFactor = QString("1.5");
        EXPECT_EQ(spy.count(), 0);
    }
    Settings settings;
    EXPECT_EQ(settings.property("scalingFactor"), QVariant("1.5"));
}

TEST_F(SettingsTest, QmlSeesUndefinedAndWritesThroughTheContextProperty)
{
    auto settings = std::make_unique<Settings>();
    QQmlEngine engine;
    // QML reaches the object only through the context property "settings".
    engine.rootContext()->setContextProperty("settings", settings.get());
    QQmlComponent component(&engine);
    // showHover is set true twice and then made unset. The second true is no change, so
    // onShowHowerChanged counts 2. apply returns port + 1, which is 5027 only if the port reads
    // back as a number.
    component.setData(R"(
        import QtQml 2.15
        QtObject {
            property bool darkWasUndefined: settings.darkTheme === undefined
            property bool portWasUndefined: settings.port === undefined
            property int changes: 0
            property var conn: Connections {
                target: settings
                function onShowHowerChanged() { changes++ }
            }
            function apply() {
                settings.darkTheme = true
                settings.port = 5026
                settings.ipAddress = "127.0.0.1"
                settings.showHover = true
                settings.showHover = true
                settings.showHover = undefined
                return settings.port + 1
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_TRUE(root->property("darkWasUndefined").toBool());
    EXPECT_TRUE(root->property("portWasUndefined").toBool());
    QVariant result;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "apply", Q_RETURN_ARG(QVariant, result)));
    EXPECT_EQ(result.toInt(), 5027);
    EXPECT_EQ(root->property("changes").toInt(), 2);
    EXPECT_EQ(settings->property("darkTheme"), QVariant(true));
    EXPECT_EQ(settings->property("port"), QVariant(5026u));
    EXPECT_FALSE(settings->showHover.hasValue());
    // The QML object goes first, so its Connections never outlives the Settings it targets.
    // Destroying the Settings object writes the file for reread.
    root.reset();
    settings.reset();

    Settings reread;
    EXPECT_EQ(reread.property("ipAddress"), QVariant("127.0.0.1"));
    EXPECT_EQ(reread.property("port"), QVariant(5026u));
}

} // namespace
