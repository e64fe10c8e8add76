// The backend action commands end to end: the file actions reach the
// backend with the whole name and report through its texts and codes, an empty name
// is refused, the program preset leaves the analyser alone, and the
// low-pass switch is the setup table's.

#include "commandstestrig.h"

#include "algorithms/messages.h"
#include "app/setupvnatable.h"
#include "measurement/vnafixtureconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <utility>
#include <vector>

using namespace CommandsTest;

namespace {

class CommandsBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.setHarmonicGrid(100e6, 200);
        ASSERT_TRUE(rig.ready());
    }

    QString path(const QString &name) const { return QDir(rig.files.path()).filePath(name); }

    Rig rig;
    QSignalSpy errors{rig.backend.get(), &MainQmlBackend::error};
    QSignalSpy messages{rig.backend.get(), &MainQmlBackend::message};
};

} // namespace

TEST_F(CommandsBackend, SetupIsSavedToAndRecalledFromTheAnalyserStateFile)
{
    Client &client = *rig.client;
    const QString file = path("setup.sta");
    client.run("VUK:SYST:FIXT:LEFT OFF");
    rig.sim.clearLog();
    client.run("VUK:SYST:SET:SAVE " + quoted(path("setup")));
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(texts(messages), QStringList{QStringLiteral("Save setup was performed: ") + file});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(rig.analyserLog().filter(QStringLiteral("MMEMory:STORe:STATe")).size() == 1)
        << rig.analyserLog().join('\n').toStdString();

    client.run("VUK:SYST:FIXT:LEFT ON");
    ASSERT_TRUE(rig.setup()->leftFixtureEnabled());
    client.run("VUK:SYST:STAT:LOAD " + quoted(file));
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(texts(messages).last(), QStringLiteral("Recall setup was performed: ") + file);
    EXPECT_EQ(client.ask("VUK:SYST:FIXT:LEFT?"), QByteArray("0"));
    EXPECT_EQ(client.error(), kNoError);
}

// A ";" inside the quotes belongs to the name, which the backend gets whole
// and refuses with its own text; the command queues the name's code.
TEST_F(CommandsBackend, TheWholeQuotedNameReachesTheBackend)
{
    Client &client = *rig.client;
    const QString name = path("a;b");
    client.run("VUK:SYST:SET:SAVE \"" + name.toUtf8() + "\"");
    EXPECT_EQ(texts(errors), QStringList{QStringLiteral("Cannot save setup. The file name contains a line break or "
                                                        "';', which VNA cannot take: ")
                                         + name + ".sta"});
    EXPECT_TRUE(texts(messages).isEmpty());
    EXPECT_EQ(client.error(), errorAnswer(257, "File name error"));
    EXPECT_EQ(client.error(), kNoError);

    // Nothing calculated yet: the correction and raw-data actions each say
    // so once, queue 263, and nothing succeeds.
    errors.clear();
    client.run("VUK:SYST:CORRECT:SAVE " + quoted(path("fixture")));
    client.run("VUK:SYST:DATA:SAVE " + quoted(path("raw")));
    client.run("VUK:SYST:CORRECT:APPL");
    const QString none = Algorithms::Messages::noCalculatedData;
    EXPECT_EQ(texts(errors), (QStringList{none, none, none})) << texts(errors).join('|').toStdString();
    EXPECT_TRUE(texts(messages).isEmpty());
    EXPECT_TRUE(QDir(rig.files.path()).entryList({"fixture*", "raw*"}).isEmpty());
    const QByteArray notMeasured = errorAnswer(263, "Step not measured");
    EXPECT_EQ(client.ask("VUK:SYST:ERR?;ERR?;ERR?;ERR?"),
              notMeasured + ";" + notMeasured + ";" + notMeasured + ";" + kNoError);
}

// A name that is not UTF-8 (here "Izm" in a Windows code page) is refused
// whole: read as replacement characters it would name another file, and
// every such name the same one.
TEST_F(CommandsBackend, ANameThatIsNotUtf8IsRefused)
{
    Client &client = *rig.client;
    const QByteArray name = QDir(rig.files.path()).filePath("x").toUtf8().chopped(1) + "\xc8\xe7\xec";
    const QString address = rig.device()->address();
    for (const QByteArray command : {"VUK:SYST:SET:SAVE ", "VUK:SYST:STAT:LOAD ", "VUK:SYST:VNA:IP "}) {
        client.run(command + "'" + name + "'");
        EXPECT_EQ(client.error(), errorAnswer(104, "Data type error")) << command.toStdString();
    }
    EXPECT_TRUE(QDir(rig.files.path()).entryList(QDir::Files).isEmpty())
        << QDir(rig.files.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_TRUE(texts(messages).isEmpty()) << texts(messages).join('\n').toStdString();
    EXPECT_EQ(rig.device()->address(), address);
    // The same name in UTF-8 is taken.
    client.run("VUK:SYST:SET:SAVE '" + name.chopped(3) + "\xd0\x98\xd0\xb7\xd0\xbc'");
    EXPECT_EQ(client.error(), kNoError);
    EXPECT_EQ(QDir(rig.files.path()).entryList(QDir::Files), QStringList{QStringLiteral("\u0418\u0437\u043c.sta")});
}

// A refused recall is shown in the window with its reason and ends the
// command with the code of its cause; *OPC? answers behind it whatever the
// file was, a huge one-line file included (which a recall once read
// without end).
TEST_F(CommandsBackend, ARefusedRecallTellsTheWindowAndQueuesTheCodeOfItsCause)
{
    Client &client = *rig.client;
    const QString prefix = Algorithms::Messages::cannotRecallStateFile;
    const QString missing = path("missing.sta");

    // 512 MiB of NUL bytes and no line break (a sparse file).
    const QString huge = path("huge.sta");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(512) << 20));
    }
    const QString touchstone = path("model.s1p");
    const QString tooManyPorts = path("ports.sta");
    for (const auto &[name, content] :
         {std::pair{touchstone, QByteArray("# Hz S RI R 50\n1 0 0\n")},
          std::pair{tooManyPorts, QByteArray("[VUK\\Settings]\nSetupCount=1\n\n[VUK\\SetupsInfo]\n"
                                             "MinimumRequiredPortCount=64\n")}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    struct Case
    {
        QString file;
        QByteArray code;
        QString text;
    };
    const std::vector<Case> cases = {
        {missing, errorAnswer(256, "File name not found"), prefix + missing},
        {huge, errorAnswer(200, "Execution error"), prefix + huge + ". The file holds no setup sections"},
        {touchstone, errorAnswer(200, "Execution error"), prefix + touchstone + ". The file holds no setup sections"},
        {tooManyPorts, errorAnswer(272, "Invalid number of ports"), Algorithms::Messages::notEnoughPorts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        errors.clear();
        client.run("VUK:SYST:STAT:LOAD " + quoted(c.file));
        EXPECT_EQ(texts(errors), QStringList{c.text});
        EXPECT_EQ(client.error(), c.code);
        EXPECT_EQ(client.error(), kNoError);
    }
    EXPECT_TRUE(texts(messages).isEmpty()) << texts(messages).join('\n').toStdString();
    EXPECT_TRUE(rig.setup()->leftFixtureEnabled());
}

// An empty name names no file: each file command queues 257 instead of
// ending as if it had saved or recalled, and nothing is written (not even
// in the working folder), sent to the analyser or changed.
TEST_F(CommandsBackend, AnEmptyNameIsRefusedWithAFileNameError)
{
    Client &client = *rig.client;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(rig.files.path()));
    client.run("VUK:SYST:FIXT:LEFT OFF");
    rig.sim.clearLog();
    const QByteArray fileNameError = errorAnswer(257, "File name error");
    EXPECT_EQ(client.errorsOf({"VUK:SYST:CORRECT:SAVE ''", "VUK:SYST:DATA:SAVE \"\"", "VUK:SYST:SET:SAVE ''",
                               "VUK:SYST:STAT:LOAD ''"}),
              (QList<QByteArray>{fileNameError, fileNameError, fileNameError, fileNameError, kNoError}));
    QDir::setCurrent(cwd);
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_TRUE(texts(messages).isEmpty()) << texts(messages).join('\n').toStdString();
    EXPECT_TRUE(rig.analyserLog().filter(QStringLiteral("MMEM")).isEmpty());
    EXPECT_TRUE(QDir(rig.files.path()).entryList(QDir::Files).isEmpty())
        << QDir(rig.files.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_FALSE(rig.setup()->leftFixtureEnabled());
}

TEST_F(CommandsBackend, CorrectionsOfAMeasuredSetUp)
{
    Client &client = *rig.client;
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));

    const QString base = path("fixture-");
    client.run("VUK:SYST:CORRECT:SAVE " + quoted(base));
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(texts(messages).last(), QStringLiteral("Save correction files was performed: ") + base);
    // One file per fixture port, named after its analyser port.
    EXPECT_TRUE(QFileInfo::exists(base + "1.s2p"));
    EXPECT_TRUE(QFileInfo::exists(base + "2.s2p"));

    client.run("VUK:SYST:DATA:SAVE " + quoted(path("raw")));
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_TRUE(texts(messages).last().startsWith(QStringLiteral("Save the raw data files was performed:")));
    EXPECT_TRUE(texts(messages).last().endsWith(path("raw")));

    client.run("VUK:SYST:CORRECT:APPL");
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(texts(messages).last(), QStringLiteral("Correction was applied"));
    const AnalyserSim::ChannelState channel = rig.sim.channel(1);
    EXPECT_TRUE(channel.fixtureSimulator);
    EXPECT_TRUE(channel.deembedding);
    ASSERT_GE(channel.deembedPorts.size(), 2u);
    EXPECT_TRUE(channel.deembedPorts[0].loaded && channel.deembedPorts[1].loaded);
    EXPECT_EQ(client.error(), kNoError);
}

// The program's preset brings the set-ups back to their defaults and
// leaves the analyser's sweep as it is.
TEST_F(CommandsBackend, ProgramPresetLeavesTheAnalyserAlone)
{
    Client &client = *rig.client;
    QSignalSpy presetGui(rig.backend.get(), &MainQmlBackend::presetGui);
    client.run("VUK:SENS:BAND 1000");
    client.run("VUK:SYST:FIXT:CONNECT:DUT:DIFF ON");
    ASSERT_EQ(client.ask("VUK:SYST:STEP:COUN?"), QByteArray("2"));
    rig.sim.clearLog();
    EXPECT_EQ(client.ask("VUK:SYST:PRES;:VUK:SYST:STEP:COUN?;:VUK:SYST:FIXT:CONNECT:DUT:DIFF?"), QByteArray("1;0"));
    EXPECT_EQ(presetGui.count(), 1);
    EXPECT_EQ(texts(messages), QStringList{QStringLiteral("Plug-in preset was performed")});
    EXPECT_TRUE(rig.analyserLog().filter(QStringLiteral("PRES"), Qt::CaseInsensitive).isEmpty());
    EXPECT_EQ(rig.sim.channel(1).ifBandwidth, 1000.0);
    EXPECT_EQ(client.error(), kNoError);
}

TEST_F(CommandsBackend, LowPassRequirementCanBeIgnored)
{
    Client &client = *rig.client;
    SetupVnaTableModel *table = rig.backend->getSetupVnaTable();
    ASSERT_TRUE(table->lowPassCheck());
    EXPECT_EQ(client.ask("VUK:SYST:LP:IGN?"), QByteArray("0"));
    client.run("VUK:SYST:LP:IGN ON");
    EXPECT_FALSE(table->lowPassCheck());
    EXPECT_EQ(client.ask("VUK:SYST:LPASS:IGNORE?"), QByteArray("1"));
    // The harmonic grid no longer counts for the impedance commands.
    client.send("VUK:CALC:ZCON 50");
    EXPECT_EQ(client.error(), errorAnswer(280, "Low pass mode is ignored"));
    // A partial long form is no form.
    client.send("VUK:SYST:LPAS:IGN OFF");
    EXPECT_EQ(client.error(), errorAnswer(110, "Command header error"));
    EXPECT_FALSE(table->lowPassCheck());
    client.run("VUK:SYST:LP:IGN 0");
    EXPECT_TRUE(table->lowPassCheck());
    // The window's switch shows on the wire.
    table->setLowPassCheck(false);
    EXPECT_EQ(client.ask("VUK:SYST:LP:IGN?"), QByteArray("1"));
    EXPECT_EQ(client.error(), kNoError);
}

// A recall whose analyser part did not happen is no success: the link lost
// in place of the load queues 290, an analyser that holds another sweep
// than the file records queues 292, a cut file 200; the analyser keeps its
// sweep and the set-ups theirs until a recall goes through.
TEST_F(CommandsBackend, ARecallTheAnalyserDidNotTakeQueuesItsCause)
{
    Client &client = *rig.client;
    rig.sim.execute(QStringLiteral("SENS1:SWE:POIN 401"));
    ASSERT_TRUE(rig.sync());
    const QString file = path("setup.sta");
    client.run("VUK:SYST:SET:SAVE " + quoted(file));
    ASSERT_EQ(client.error(), kNoError);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    saved.close();

    client.run("VUK:SYST:FIXT:LEFT OFF");
    rig.sim.execute(QStringLiteral("SENS1:SWE:POIN 777"));
    ASSERT_TRUE(rig.sync());

    AnalyserSim::Fault drop;
    drop.kind = AnalyserSim::FaultKind::Disconnect;
    drop.header = QStringLiteral("MMEM:LOAD");
    ASSERT_TRUE(rig.sim.addFault(drop));
    client.run("VUK:SYST:STAT:LOAD " + quoted(file));
    EXPECT_EQ(client.error(), errorAnswer(290, "Analyzer link lost"));
    EXPECT_EQ(rig.sim.channel(1).points, 777u);
    EXPECT_FALSE(rig.setup()->leftFixtureEnabled());

    struct Case
    {
        const char *what;
        QByteArray content;
        QByteArray code;
        unsigned points; // on the analyser afterwards
    };
    const std::vector<Case> cases = {
        {"another sweep loaded", QByteArray(content).replace(content.indexOf("Points=401"), 10, "Points=201"),
         errorAnswer(292, "Analyzer did not execute the command"), 201},
        {"a cut file", content.left(content.size() - 12), errorAnswer(200, "Execution error"), 201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(rig.sync());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        client.run("VUK:SYST:STAT:LOAD " + quoted(file));
        EXPECT_EQ(client.error(), c.code);
        EXPECT_EQ(client.error(), kNoError);
        EXPECT_EQ(rig.sim.channel(1).points, c.points);
        EXPECT_FALSE(rig.setup()->leftFixtureEnabled());
    }

    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    out.close();
    EXPECT_EQ(client.ask("VUK:SYST:STAT:LOAD " + quoted(file) + ";:VUK:SENS:SWE:POIN?"), QByteArray("401"));
    EXPECT_EQ(client.error(), kNoError);
    EXPECT_TRUE(rig.setup()->leftFixtureEnabled());
}

// The analyser software restarts with fewer ports, and the program has not
// polled it since: a recall of a setup that needs more ports than the
// analyser now has is refused (272, nothing loaded, the set-ups as they
// were), not put in place under a success the next poll then undoes.
TEST_F(CommandsBackend, ARecallRightAfterTheAnalyserCameBackWithFewerPortsIsRefused)
{
    Client &client = *rig.client;
    const QString file = path("four.sta");
    client.run("VUK:SYST:FIXT:LEFT:PORT1 4;:VUK:SYST:SET:SAVE " + quoted(file));
    ASSERT_EQ(client.error(), kNoError);
    client.run("VUK:SYST:FIXT:LEFT:PORT1 1");
    ASSERT_EQ(client.error(), kNoError);
    messages.clear();

    AnalyserSim::Options options = Rig::quickOptions();
    options.portCount = 2;
    const std::unique_ptr<AnalyserSim::Simulator> restarted = rig.restartAnalyser(options);
    client.run("VUK:SYST:STAT:LOAD " + quoted(file));
    EXPECT_EQ(client.error(), errorAnswer(272, "Invalid number of ports")) << texts(errors).join('\n').toStdString();
    // The window hears why the recall was refused (and of the analyser's
    // ports, before or after, as its poll reaches the set-up).
    EXPECT_TRUE(texts(errors).contains(Algorithms::Messages::notEnoughPorts)) << texts(errors).join('\n').toStdString();
    EXPECT_TRUE(texts(messages).isEmpty()) << texts(messages).join('\n').toStdString();
    for (const AnalyserSim::LogEntry &entry : restarted->log())
        EXPECT_FALSE(entry.text.contains(QLatin1String("MMEM:LOAD"), Qt::CaseInsensitive)) << entry.text.toStdString();
    EXPECT_EQ(rig.setup()->leftFixtureConn()->getAttachedVnaPort(0), 0u);
}

// The analyser cannot load the file's state (here the file holds the
// program's sections alone) and says so in its error queue, while its sweep
// is still the one the file records. The recall is no success: 292, the
// analyser's words in the window, and the set-ups as they were.
TEST_F(CommandsBackend, ARecallWhoseStateTheAnalyserCouldNotLoadQueues292)
{
    Client &client = *rig.client;
    const QString file = path("setup.sta");
    client.run("VUK:SYST:SET:SAVE " + quoted(file));
    ASSERT_EQ(client.error(), kNoError);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    saved.close();
    const int ours = content.indexOf("[VUK\\Settings]");
    ASSERT_GT(ours, 0);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(saved.write(content.mid(ours)), content.size() - ours);
    saved.close();

    client.run("VUK:SYST:FIXT:LEFT OFF");
    errors.clear();
    messages.clear();
    client.run("VUK:SYST:STAT:LOAD " + quoted(file));
    EXPECT_EQ(client.error(), errorAnswer(292, "Analyzer did not execute the command"));
    EXPECT_TRUE(texts(messages).isEmpty()) << texts(messages).join('\n').toStdString();
    ASSERT_EQ(texts(errors).size(), 1) << texts(errors).join('\n').toStdString();
    EXPECT_TRUE(texts(errors).first().contains(QLatin1String("no analyser state")))
        << texts(errors).first().toStdString();
    EXPECT_FALSE(rig.setup()->leftFixtureEnabled());
    EXPECT_EQ(client.error(), kNoError);
}
