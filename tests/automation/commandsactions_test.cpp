// The backend actions tell a script what they told the window: an Apply the
// analyser link cut short, an analyser that came back with fewer ports, and
// a save the file system refused each queue the code of their cause before
// the message's reply, and the analyser or the files are left as they were.
// A success queues nothing.

#include "commandstestrig.h"

#include "algorithms/messages.h"
#include "device/stagedfile.h"
#include "device/touchstoneio.h"
#include "measurement/connections.h"
#include "measurement/measuredfixtureport.h"
#include "measurement/qmlfixtureport.h"
#include "measurement/reflectionstep.h"
#include "measurement/transmissionmeasurer.h"
#include "measurement/transmissionstep.h"
#include "measurement/vnafixtureconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sys/mount.h>

#include <complex>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace CommandsTest;

namespace {

// A command sent as a message of its own (a failing command ends its
// message), then "*OPC?;ERR?": "1;" and the code it queued, or "1;0, No
// error". The code is in the queue before *OPC? answers.
QByteArray outcome(Client &client, const QByteArray &command)
{
    client.send(command);
    return client.ask("*OPC?;:VUK:SYST:ERR?");
}

// What Apply changes on analyser ports 1 and 2 of channel 1.
struct Deembedding
{
    bool enabled[2] = {false, false};
    QString file[2];
    bool deembedding = false;
    bool fixtureSimulator = false;

    static Deembedding of(const AnalyserSim::Simulator &sim)
    {
        const AnalyserSim::ChannelState channel = sim.channel(1);
        Deembedding held;
        // An analyser of one port has no second slot: it reads as empty.
        for (size_t i = 0; i < 2 && i < channel.deembedPorts.size(); ++i) {
            held.enabled[i] = channel.deembedPorts[i].enabled;
            held.file[i] = channel.deembedPorts[i].file;
        }
        held.deembedding = channel.deembedding;
        held.fixtureSimulator = channel.fixtureSimulator;
        return held;
    }

    bool operator==(const Deembedding &o) const
    {
        return enabled[0] == o.enabled[0] && enabled[1] == o.enabled[1] && file[0] == o.file[0] && file[1] == o.file[1]
               && deembedding == o.deembedding && fixtureSimulator == o.fixtureSimulator;
    }
};

std::ostream &operator<<(std::ostream &out, const Deembedding &held)
{
    for (int i = 0; i < 2; ++i)
        out << "port " << i + 1 << (held.enabled[i] ? " on '" : " off '") << held.file[i].toStdString() << "'; ";
    return out << "de-embedding " << held.deembedding << ", fixture simulator " << held.fixtureSimulator;
}

class CommandsActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.setHarmonicGrid(100e6, 200);
        ASSERT_TRUE(rig.ready());
        ASSERT_EQ(rig.client->ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
        ASSERT_EQ(rig.client->error(), kNoError);
    }

    QString path(const QString &name) const { return QDir(rig.files.path()).filePath(name); }

    // Both slots empty and off, the channel's de-embedding off: what a
    // fresh analyser holds.
    Deembedding clearDeembedding()
    {
        rig.sim.clearFaults();
        for (const char *line : {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"\"", "CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL \"\"",
                                 "CALC1:FSIM:SEND:DEEM:STAT OFF", "CALC1:FSIM:STAT OFF"})
            rig.sim.execute(QString::fromLatin1(line));
        return Deembedding::of(rig.sim);
    }

    // The free space the saves may take, standing for a full disk.
    std::shared_ptr<WriteLimit> limit = std::make_shared<WriteLimit>(qint64(1) << 40);
    Rig rig{Rig::quickOptions(), rigTiming(), limit};
    QSignalSpy errors{rig.backend.get(), &MainQmlBackend::error};
    QSignalSpy messages{rig.backend.get(), &MainQmlBackend::message};
};

// The link drops at each hand-over of Apply: instead of port 2's file
// setter, instead of its read-back, instead of the de-embedding switch. The
// message ends with 290 queued before *OPC? answers, the window says the
// same, and the analyser is put back as it was: slots that held no file
// hold none (not the program's files). Then an Apply that works queues
// nothing.
TEST_F(CommandsActions, AnApplyTheLinkCutShortQueues290AndPutsTheAnalyserBack)
{
    struct Case
    {
        const char *point;
        AnalyserSim::FaultKind kind;
        QString header;
        int skip;
    };
    const std::vector<Case> cases = {
        {"port 2's file setter", AnalyserSim::FaultKind::Disconnect,
         QStringLiteral("CALCulate1:FSIMulator:SENDed:DEEMbed:PORT2:USER:FILename"), 0},
        // The first read is the one before anything is sent.
        {"port 2's file read-back", AnalyserSim::FaultKind::Close,
         QStringLiteral("CALCulate1:FSIMulator:SENDed:DEEMbed:PORT2:USER:FILename?"), 1},
        {"the de-embedding switch", AnalyserSim::FaultKind::Disconnect,
         QStringLiteral("CALCulate1:FSIMulator:SENDed:DEEMbed:STATe"), 0},
    };
    Client &client = *rig.client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        const Deembedding before = clearDeembedding();
        AnalyserSim::Fault fault;
        fault.kind = c.kind;
        fault.header = c.header;
        fault.skip = c.skip;
        ASSERT_TRUE(rig.sim.addFault(fault));
        errors.clear();
        messages.clear();

        EXPECT_EQ(outcome(client, "VUK:SYST:CORRECT:APPL"), "1;" + errorAnswer(290, "Analyzer link lost"));
        EXPECT_EQ(rig.sim.faultCount(), 0u) << "the fault never met its point";
        // The window names the link and the put-back.
        ASSERT_EQ(texts(errors).size(), 1) << texts(errors).join('\n').toStdString();
        const QString text = texts(errors)[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("Correction was not applied: the link to VNA was lost")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(". VNA was put back as it was before"))) << text.toStdString();
        EXPECT_TRUE(texts(messages).isEmpty());
        EXPECT_EQ(Deembedding::of(rig.sim), before);
        EXPECT_EQ(client.error(), kNoError);
    }

    clearDeembedding();
    errors.clear();
    EXPECT_EQ(outcome(client, "VUK:SYST:CORRECT:APPL"), QByteArray("1;") + kNoError);
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    const Deembedding applied = Deembedding::of(rig.sim);
    EXPECT_TRUE(applied.enabled[0] && applied.enabled[1] && applied.deembedding && applied.fixtureSimulator) << applied;
    EXPECT_EQ(applied.file[1], QDir(rig.backend->temporaryFolder()).filePath(QStringLiteral("deembed-2.s2p")));
}

// The same at every message Apply sends on the analyser link: the link
// drops instead of each command and closes instead of each reply. Each time
// the command either queues nothing and the correction is in place, or
// queues 290 and the analyser holds what it held before; the window says
// the same.
TEST_F(CommandsActions, AnApplyCutAtAnyMessageQueuesNothingOr290)
{
    Client &client = *rig.client;
    clearDeembedding();
    rig.sim.clearLog();
    ASSERT_EQ(outcome(client, "VUK:SYST:CORRECT:APPL"), QByteArray("1;") + kNoError);
    const Deembedding applied = Deembedding::of(rig.sim);
    struct Point
    {
        QString header;
        bool query = false;
        int skip = 0;
    };
    std::vector<Point> points;
    std::map<QString, int> seen;
    const auto log = rig.sim.log();
    // The proxy's command link is the one that carries the de-embedding.
    int link = -1;
    for (const AnalyserSim::LogEntry &entry : log)
        if (entry.text.contains(QLatin1String("DEEMbed")))
            link = entry.connection;
    for (const AnalyserSim::LogEntry &entry : log) {
        if (entry.connection != link || entry.text.startsWith(QLatin1String("*OPC")))
            continue;
        Point point;
        point.query = entry.text.endsWith(QLatin1Char('?'));
        point.header = point.query ? entry.text : entry.text.section(QLatin1Char(' '), 0, 0);
        point.skip = seen[point.header]++;
        points.push_back(point);
    }
    ASSERT_GT(points.size(), 15u);

    int failed = 0;
    for (const Point &point : points) {
        SCOPED_TRACE(point.header.toStdString() + " #" + std::to_string(point.skip + 1));
        const Deembedding before = clearDeembedding();
        ASSERT_TRUE(rig.sync());
        AnalyserSim::Fault fault;
        fault.kind = point.query ? AnalyserSim::FaultKind::Close : AnalyserSim::FaultKind::Disconnect;
        fault.header = point.header;
        fault.skip = point.skip;
        ASSERT_TRUE(rig.sim.addFault(fault));
        errors.clear();
        const QByteArray result = outcome(client, "VUK:SYST:CORRECT:APPL");
        const Deembedding now = Deembedding::of(rig.sim);
        if (result == QByteArray("1;") + kNoError) {
            EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
            EXPECT_EQ(now, applied);
            continue;
        }
        ++failed;
        EXPECT_EQ(result, "1;" + errorAnswer(290, "Analyzer link lost"));
        ASSERT_EQ(texts(errors).size(), 1);
        const QString text = texts(errors)[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("Correction was not applied: the link to VNA was lost"))
                    || text == QStringLiteral("Cannot read the frequency grid from VNA"))
            << text.toStdString();
        EXPECT_EQ(now, before);
    }
    EXPECT_GT(failed, 10);
    std::printf("Apply cut at each of its %zu analyser messages: %d failed with 290, the rest applied\n", points.size(),
                failed);
}

// The analyser answers with one port while the link stays up (its software
// restarted with another configuration, before the program's next poll):
// Apply names the port count, not a lost link, queues 291, and sends the
// analyser nothing. Once the program has seen the count, the fixtures it
// cannot hold share port 1 and the window says so; Apply still refuses.
TEST_F(CommandsActions, AnAnalyserWithFewerPortsIsNamedAndSentNothing)
{
    Client &client = *rig.client;
    const Deembedding before = clearDeembedding();
    rig.sim.setPortCount(1);
    rig.sim.clearLog();

    EXPECT_EQ(outcome(client, "VUK:SYST:CORRECT:APPL"), "1;" + errorAnswer(291, "Analyzer port count changed"));
    EXPECT_EQ(texts(errors).filter(QStringLiteral("Correction")),
              QStringList{QStringLiteral("Correction was not applied: VNA now has 1 port(s), and the correction "
                                         "is for VNA port(s) 2. Nothing was sent to VNA")});
    EXPECT_TRUE(texts(messages).isEmpty());
    EXPECT_EQ(Deembedding::of(rig.sim), before);
    for (const QString &line : rig.analyserLog())
        EXPECT_TRUE(line.endsWith(QLatin1Char('?'))) << "sent to the analyser: " << line.toStdString();

    errors.clear();
    ASSERT_TRUE(rig.sync());
    TestSupport::flush();
    EXPECT_EQ(texts(errors),
              QStringList{QStringLiteral("The analyser now has 1 ports, fewer than the fixtures need: the analyser "
                                         "ports of the fixtures were assigned anew, and the fixture ports beyond "
                                         "them share VNA port 1")});
    EXPECT_EQ(client.ask("VUK:SYST:FIXT:LEFT:PORT1?;:VUK:SYST:FIXT:RIGHT:PORT1?"), QByteArray("1;1"));
    // The models stay those measured on ports 1 and 2: Apply still names
    // the missing port rather than putting both on port 1.
    EXPECT_EQ(outcome(client, "VUK:SYST:CORRECT:APPL"), "1;" + errorAnswer(291, "Analyzer port count changed"));
    EXPECT_EQ(Deembedding::of(rig.sim), before);
}

// Apply without calculated data: 263, as a step query on it would.
TEST_F(CommandsActions, AnApplyWithoutModelsQueues263)
{
    Client &client = *rig.client;
    client.run("VUK:SYST:STEP1:DATA:DEL");
    EXPECT_EQ(outcome(client, "VUK:SYST:CORRECT:APPL"), "1;" + errorAnswer(263, "Step not measured"));
    EXPECT_EQ(texts(errors), QStringList{Algorithms::Messages::noCalculatedData});
}

// A tmpfs of its own mounted at a folder (root only): a read-only one, or
// one whose inodes are all taken.
class Mount
{
public:
    Mount(const QString &path, const char *options) : path(path)
    {
        QDir().mkpath(path);
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0;
    }
    ~Mount()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    bool remountReadOnly()
    {
        return mounted
               && ::mount(nullptr, QFile::encodeName(path).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Files until the file system refuses another.
    bool fillInodes()
    {
        if (!mounted)
            return false;
        for (int i = 0; i < 10000; ++i) {
            QFile file(QDir(path).filePath(QStringLiteral("filler-%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                return i > 0;
        }
        return false;
    }

    QString path;
    bool mounted = false;
};

// Every save refused by the file system queues the code of its cause; the
// window tells the cause too, nothing says "performed", and *OPC? answers
// behind the code.
TEST_F(CommandsActions, ARefusedSaveQueuesTheCodeOfItsCause)
{
    Client &client = *rig.client;
    // The read-only and inode-less folders need a mount (root); without
    // one those rows are left out and said so.
    Mount readOnly(path(QStringLiteral("read-only")), "size=256k");
    Mount noInodes(path(QStringLiteral("no-inodes")), "size=4m,nr_inodes=16");
    const bool mounts = readOnly.remountReadOnly() && noInodes.fillInodes();
    if (!mounts)
        std::printf("tmpfs cannot be mounted here: the read-only and no-inode rows are left out\n");

    struct Cause
    {
        const char *name;
        QString base;
        QByteArray code;
        qint64 space; // what the saves may write
    };
    const QString longName = QString(300, QLatin1Char('n'));
    std::vector<Cause> causes = {
        {"missing folder", path(QStringLiteral("missing/run")), errorAnswer(256, "File name not found"), -1},
        {"full disk", path(QStringLiteral("run")), errorAnswer(254, "Media full"), 0},
        {"name too long", path(longName), errorAnswer(257, "File name error"), -1},
    };
    if (mounts) {
        causes.push_back({"read-only folder", QDir(readOnly.path).filePath(QStringLiteral("run")),
                          errorAnswer(258, "Media protected"), -1});
        causes.push_back({"no free inodes", QDir(noInodes.path).filePath(QStringLiteral("run")),
                          errorAnswer(255, "Directory full"), -1});
    }
    const std::vector<QByteArray> saves = {"VUK:SYST:SET:SAVE ", "VUK:SYST:CORRECT:SAVE ", "VUK:SYST:DATA:SAVE "};
    for (const Cause &cause : causes) {
        for (const QByteArray &save : saves) {
            SCOPED_TRACE(std::string(cause.name) + ": " + save.toStdString());
            limit->set(cause.space < 0 ? qint64(1) << 40 : cause.space);
            errors.clear();
            messages.clear();
            EXPECT_EQ(outcome(client, save + quoted(cause.base)), "1;" + cause.code);
            EXPECT_EQ(texts(errors).size(), 1) << texts(errors).join('\n').toStdString();
            EXPECT_TRUE(texts(messages).isEmpty()) << texts(messages).join('\n').toStdString();
            EXPECT_EQ(client.error(), kNoError);
        }
    }
    // With room again every save goes through and queues nothing.
    limit->set(qint64(1) << 40);
    for (const QByteArray &save : saves)
        EXPECT_EQ(outcome(client, save + quoted(path(QStringLiteral("run")))), QByteArray("1;") + kNoError)
            << save.toStdString() << texts(errors).join('\n').toStdString();
}

// The analyser's part of a setup save fails: its link drops when it is to
// write its state (290), or it writes nothing, as on a full disk of its own
// (292). The window names the same cause, and a setup file already there is
// left as it was.
TEST_F(CommandsActions, ASetupSaveTheAnalyserFailsQueuesTheAnalysersCode)
{
    Client &client = *rig.client;
    const QString base = path(QStringLiteral("setup"));
    client.run("VUK:SYST:SET:SAVE " + quoted(base));
    ASSERT_EQ(client.error(), kNoError);
    QFile saved(base + QStringLiteral(".sta"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    struct Case
    {
        AnalyserSim::FaultKind kind;
        QByteArray code;
        QString text;
    };
    const std::vector<Case> cases = {
        {AnalyserSim::FaultKind::Disconnect, errorAnswer(290, "Analyzer link lost"),
         QStringLiteral("The link to VNA was lost while VNA saved its state")},
        {AnalyserSim::FaultKind::WriteFail, errorAnswer(292, "Analyzer did not execute the command"),
         QStringLiteral("VNA could not write its state")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        AnalyserSim::Fault fault;
        fault.kind = c.kind;
        fault.header = QStringLiteral("MMEM:STOR:STAT");
        ASSERT_TRUE(rig.sim.addFault(fault));
        errors.clear();
        EXPECT_EQ(outcome(client, "VUK:SYST:SET:SAVE " + quoted(base)), "1;" + c.code);
        ASSERT_EQ(texts(errors).size(), 1);
        EXPECT_TRUE(texts(errors)[0].contains(c.text)) << texts(errors)[0].toStdString();
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), before);
        saved.close();
        ASSERT_TRUE(rig.sync()) << "the link is up again";
    }
}

// The reference's recipe for a query that may be refused, which sends no
// line: the query message, then an error query of its own, and one line
// read; a line of the error answer's form means no answer will come.
struct CheckedAnswer
{
    std::optional<QByteArray> answer; // empty: refused
    QByteArray error;
};

CheckedAnswer checkedQuery(Client &client, const QByteArray &message)
{
    static const QRegularExpression errorAnswer(QStringLiteral("^(0|-\\d+), "));
    client.send(message);
    client.send("VUK:SYSTem:ERRor?");
    const QByteArray first = client.line();
    if (errorAnswer.match(QString::fromUtf8(first)).hasMatch())
        return {first.startsWith("0,") ? std::optional<QByteArray>(QByteArray()) : std::nullopt, first};
    return {first, client.line()};
}

// The script of a user who read only the reference: a low-pass grid, then
// a point count that takes the grid off the low-pass form, then the
// impedance query, which is refused. The recipe tells the refusal at once,
// and every line read belongs to the query it was read for.
TEST_F(CommandsActions, TheReferenceRecipeTellsARefusedQueryWithoutATimeOut)
{
    Client &client = *rig.client;
    const CheckedAnswer answered = checkedQuery(client, "VUK:SYST:FIXT:LEFT:PORT1:IMP?");
    ASSERT_TRUE(answered.answer.has_value());
    EXPECT_GT(answered.answer->toDouble(), 0.0) << answered.answer->toStdString();
    EXPECT_EQ(answered.error, kNoError);

    client.run("VUK:CALC:LP");
    client.run("VUK:SENS:SWE:POIN 401");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const CheckedAnswer refused = checkedQuery(client, "VUK:SYST:FIXT:LEFT:PORT1:IMP?");
        EXPECT_FALSE(refused.answer.has_value()) << refused.answer->toStdString();
        EXPECT_EQ(refused.error, errorAnswer(279, "Low pass mode not enable"));
    }
    // A query after them reads its own answer.
    EXPECT_EQ(client.ask("VUK:SENS:SWE:POIN?"), QByteArray("401"));
    EXPECT_EQ(client.error(), kNoError);
}

// A 1x-reflect on analyser port 2 keeps its raw data at the position of
// that port: a two-port file whose S22 is the measured reflection and whose
// entries no record covers are zero. That is the layout a measurement from
// the file reads (row and column = analyser port): measured again from the
// saved files, the step gives the model the analyser gave.
TEST(CommandsRawData, AReflectOnAnalyserPort2IsSavedAtPort2AndMeasuresBackTheSameModel)
{
    Rig rig;
    rig.setHarmonicGrid(100e6, 200);
    ASSERT_TRUE(rig.ready());
    Client &client = *rig.client;
    client.run("VUK:SYST:FIXT:LEFT OFF");
    client.run("VUK:SYST:FIXT:RIGHT:PORT1 2");
    ASSERT_EQ(client.ask("VUK:SYST:STEP:COUN?;:VUK:SYST:STEP1:TYPE?;:VUK:SYST:FIXT:RIGHT:PORT1?"),
              QByteArray("1;REFLECT;2"));
    rig.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Open));
    client.run("VUK:CALC:STEP1:REF:OPEN");
    rig.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Short));
    client.run("VUK:SYST:STEP1:REF:SHOR ON");
    client.run("VUK:CALC:STEP1:REF:SHOR");
    ASSERT_EQ(client.ask("VUK:SYST:STEP1:MEAS?;:VUK:SYST:ERR?"), QByteArray("1;") + kNoError);
    const QmlFixturePort *port = rig.setup()->rightFixtureConn()->getFixturePort(0)->measureData();
    ASSERT_TRUE(port->uncorrectedSParameters().has_value());
    const Algorithms::SParametersTwoPort fromAnalyser = *port->uncorrectedSParameters();

    const QString base = QDir(rig.files.path()).filePath(QStringLiteral("raw"));
    EXPECT_EQ(outcome(client, "VUK:SYST:DATA:SAVE " + quoted(base)), QByteArray("1;") + kNoError);
    const QString open = base + QStringLiteral("_OpenRawData_Step1.s2p");
    const QString shortFile = base + QStringLiteral("_ShortRawData_Step1.s2p");
    for (const QString &file : {open, shortFile}) {
        SCOPED_TRACE(file.toStdString());
        TouchstoneIO reader;
        const std::optional<TouchstoneData> data = reader.read(file);
        ASSERT_TRUE(data.has_value()) << reader.errorString().toStdString();
        ASSERT_EQ(data->points.size(), 200u);
        for (const TouchstonePoint &point : data->points) {
            ASSERT_EQ(point.size, 2u);
            EXPECT_EQ(point.matrix[0], std::complex<double>()) << "S11 at " << point.frequency;
            EXPECT_EQ(point.matrix[1], std::complex<double>()) << "S12 at " << point.frequency;
            EXPECT_EQ(point.matrix[2], std::complex<double>()) << "S21 at " << point.frequency;
            EXPECT_GT(std::abs(point.matrix[3]), 0.1) << "S22 at " << point.frequency;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("_OpenRawData_Step1.s1p")));

    client.run("VUK:SYST:STEP1:DATA:DEL");
    ASSERT_FALSE(port->uncorrectedSParameters().has_value());
    auto *step = qobject_cast<ReflectionStep *>(rig.step(0));
    ASSERT_NE(step, nullptr);
    step->measureOpenFromTouchstone(open);
    step->measureShortFromTouchstone(shortFile);
    ASSERT_TRUE(TestSupport::waitUntil("the reflect measured from the saved files",
                                       [&] { return step->calculated() == MeasureEnums::MeasureStatus::MEASURED; }));
    ASSERT_TRUE(port->uncorrectedSParameters().has_value());
    const Algorithms::SParametersTwoPort &fromFile = *port->uncorrectedSParameters();
    ASSERT_EQ(fromFile.frequency().size(), fromAnalyser.frequency().size());
    for (size_t i = 0; i < fromFile.frequency().size(); ++i) {
        EXPECT_LT(std::abs(fromFile.s11()[i] - fromAnalyser.s11()[i]), 1e-6) << i;
        EXPECT_LT(std::abs(fromFile.s21()[i] - fromAnalyser.s21()[i]), 1e-6) << i;
    }
}

// A 2x-thru between analyser ports 9 and 10 of a 12-port analyser is saved
// as a ten-port file (one file port per analyser port up to the highest
// used), which reads back as written and measures back the model the
// analyser gave.
TEST(CommandsRawData, AThruOnAnalyserPorts9And10IsSavedAsATenPortFileThatReadsBack)
{
    AnalyserSim::Options options = Rig::quickOptions();
    options.portCount = 12;
    Rig rig(options);
    rig.setHarmonicGrid(100e6, 200);
    ASSERT_TRUE(rig.ready());
    Client &client = *rig.client;
    client.run("VUK:SYST:FIXT:LEFT:PORT1 9");
    client.run("VUK:SYST:FIXT:RIGHT:PORT1 10");
    ASSERT_EQ(client.ask("VUK:SYST:FIXT:LEFT:PORT1?;:VUK:SYST:FIXT:RIGHT:PORT1?;:VUK:SYST:ERR?"),
              QByteArray("9;10;") + kNoError);
    rig.sim.setScene(AnalyserSim::Scene::twoXThru(9, 10));
    ASSERT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?;:VUK:SYST:ERR?"), QByteArray("1;") + kNoError);
    auto *step = qobject_cast<TransmissionStep *>(rig.step(0));
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->thruMeasurer()->rawData().size(), 1);
    const Algorithms::SParametersTwoPortVNA record = step->thruMeasurer()->rawData().first();
    ASSERT_EQ(record.vnaPort1(), std::optional<uint64_t>(8));
    ASSERT_EQ(record.vnaPort2(), std::optional<uint64_t>(9));
    const QmlFixturePort *left = rig.setup()->leftFixtureConn()->getFixturePort(0)->measureData();
    ASSERT_TRUE(left->uncorrectedSParameters().has_value());
    const Algorithms::SParametersTwoPort fromAnalyser = *left->uncorrectedSParameters();

    const QString base = QDir(rig.files.path()).filePath(QStringLiteral("raw"));
    EXPECT_EQ(outcome(client, "VUK:SYST:DATA:SAVE " + quoted(base)), QByteArray("1;") + kNoError);
    const QString file = base + QStringLiteral("_Transmission_Step1.s10p");
    EXPECT_EQ(QDir(rig.files.path()).entryList({QStringLiteral("raw*")}),
              QStringList{QStringLiteral("raw_Transmission_Step1.s10p")});
    TouchstoneIO reader;
    const std::optional<TouchstoneData> data = reader.read(file);
    ASSERT_TRUE(data.has_value()) << reader.errorString().toStdString();
    ASSERT_EQ(data->points.size(), 200u);
    // Every value as the 12 digits written give it back.
    auto asWritten = [](double v) { return QString::number(v, 'E', 11).toDouble(); };
    auto same = [&](std::complex<double> read, std::complex<double> measured) {
        return read.real() == asWritten(measured.real()) && read.imag() == asWritten(measured.imag());
    };
    for (size_t k = 0; k < data->points.size(); ++k) {
        const TouchstonePoint &point = data->points[k];
        ASSERT_EQ(point.size, 10);
        EXPECT_EQ(point.frequency, asWritten(record.frequency()[k])) << k;
        const std::map<size_t, std::complex<double>> measured = {{8 * 10 + 8, record.s11()[k]},
                                                                 {8 * 10 + 9, record.s12()[k]},
                                                                 {9 * 10 + 8, record.s21()[k]},
                                                                 {9 * 10 + 9, record.s22()[k]}};
        for (size_t i = 0; i < point.matrix.size(); ++i) {
            const auto it = measured.find(i);
            const std::complex<double> want = it == measured.end() ? std::complex<double>() : it->second;
            EXPECT_TRUE(same(point.matrix[i], want)) << "S" << i / 10 + 1 << "," << i % 10 + 1 << " at point " << k
                                                     << ": " << point.matrix[i] << " for " << want;
        }
    }

    client.run("VUK:SYST:STEP1:DATA:DEL");
    ASSERT_FALSE(left->uncorrectedSParameters().has_value());
    QSignalSpy finished(step, &Step::finished);
    step->measureFromTouchstoneFile(file);
    ASSERT_TRUE(TestSupport::waitUntil("the thru measured from the saved file", [&] { return finished.count() == 1; }));
    ASSERT_EQ(step->thruMeasured(), MeasureEnums::MeasureStatus::MEASURED);
    ASSERT_TRUE(left->uncorrectedSParameters().has_value());
    const Algorithms::SParametersTwoPort &fromFile = *left->uncorrectedSParameters();
    ASSERT_EQ(fromFile.frequency().size(), fromAnalyser.frequency().size());
    for (size_t i = 0; i < fromFile.frequency().size(); ++i) {
        EXPECT_LT(std::abs(fromFile.s11()[i] - fromAnalyser.s11()[i]), 1e-6) << i;
        EXPECT_LT(std::abs(fromFile.s21()[i] - fromAnalyser.s21()[i]), 1e-6) << i;
    }
}

} // namespace
