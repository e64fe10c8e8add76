// The main roads against an analyser that answers only its basic command
// set (the simulator's strict mode): every other query gets an error, and
// the program goes on without it. Each step is measured, the correction is
// applied, a set-up is saved and recalled, and the link drops during a
// measurement; each time the analyser's state is back afterwards.

#include "commandstestrig.h"

#include "measurement/reflectionstep.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace CommandsTest;

namespace {

AnalyserSim::Options strictOptions()
{
    AnalyserSim::Options options = Rig::quickOptions();
    options.strict = true;
    return options;
}

// The lines the analyser did not know since its log was cleared.
QStringList unknownCommands(const AnalyserSim::Simulator &sim)
{
    QStringList lines;
    for (const auto &entry : sim.log()) {
        if (!entry.known)
            lines << entry.text;
    }
    return lines;
}

class StrictAnalyser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.setHarmonicGrid(100e6, 200);
        rig.sim.setScene(AnalyserSim::Scene::twoXThru(1, 2, spec));
        ASSERT_TRUE(rig.ready());
        // The user's layout, which every measurement must leave as it was.
        rig.sim.execute(QStringLiteral("DISP:WIND1:SPL 4;:CALC1:PAR:COUN 2;:CALC1:PAR2:DEF S21"));
    }

    // The analyser holds the user's state again.
    void expectUserState()
    {
        const AnalyserSim::ChannelState channel = rig.sim.channel(1);
        EXPECT_EQ(channel.layout, 4u);
        ASSERT_EQ(channel.traces.size(), 2u);
        EXPECT_EQ(channel.traces[1].parameter, QStringLiteral("S21"));
        EXPECT_TRUE(channel.continuous);
        EXPECT_EQ(channel.points, 200u);
    }

    const AnalyserSim::FixtureSpec spec;
    Rig rig{strictOptions()};
    QSignalSpy errors{rig.backend.get(), &MainQmlBackend::error};
    QSignalSpy messages{rig.backend.get(), &MainQmlBackend::message};
};

} // namespace

// Every step kind measures; what the analyser does not answer is asked once
// on the link, so the next measurement sends only commands it knows.
TEST_F(StrictAnalyser, EachStepMeasuresAndLeavesTheAnalysersState)
{
    Client &client = *rig.client;
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    expectUserState();
    EXPECT_FALSE(unknownCommands(rig.sim).isEmpty()) << "the strict analyser was asked nothing beyond its set";

    rig.sim.clearLog();
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    EXPECT_TRUE(unknownCommands(rig.sim).isEmpty()) << unknownCommands(rig.sim).join('\n').toStdString();
    expectUserState();

    client.run("VUK:SYST:FIXT:CONNECT:DUT:DIFF ON");
    ASSERT_EQ(client.ask("VUK:SYST:STEP2:TYPE?"), QByteArray("DUT"));
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    rig.sim.setScene(AnalyserSim::Scene::dutInFixture(1, 2, spec, spec));
    EXPECT_EQ(client.ask("VUK:CALC:STEP2:DUT;:VUK:SYST:STEP2:MEAS?"), QByteArray("1"));
    expectUserState();
    client.run("VUK:SYST:FIXT:CONNECT:DUT:DIFF OFF");

    rig.sim.setScene(AnalyserSim::Scene::reflect(1, AnalyserSim::Termination::Open, spec));
    client.run("VUK:SYST:FIXT:RIGHT OFF");
    ASSERT_EQ(client.ask("VUK:SYST:STEP1:TYPE?"), QByteArray("REFLECT"));
    client.run("VUK:SYST:STEP1:REF:SHOR OFF");
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:REF:OPEN;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    expectUserState();
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(client.error(), kNoError);
}

// Apply without read-back of the files (the analyser does not report
// them), then a set-up saved to and recalled from the analyser's state file.
TEST_F(StrictAnalyser, ApplySaveAndRecall)
{
    Client &client = *rig.client;
    ASSERT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    client.run("VUK:SYST:CORRECT:APPL");
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    ASSERT_FALSE(texts(messages).isEmpty());
    EXPECT_EQ(texts(messages).last(), QStringLiteral("Correction was applied"));
    const AnalyserSim::ChannelState channel = rig.sim.channel(1);
    EXPECT_TRUE(channel.fixtureSimulator);
    EXPECT_TRUE(channel.deembedding);
    ASSERT_GE(channel.deembedPorts.size(), 2u);
    EXPECT_TRUE(channel.deembedPorts[0].loaded && channel.deembedPorts[1].loaded);
    EXPECT_EQ(client.error(), kNoError);

    const QString file = QDir(rig.files.path()).filePath(QStringLiteral("setup.sta"));
    client.run("VUK:SYST:FIXT:LEFT OFF");
    client.run("VUK:SYST:SET:SAVE '" + QDir(rig.files.path()).filePath(QStringLiteral("setup")).toUtf8() + "'");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(texts(messages).last(), QStringLiteral("Save setup was performed: ") + file);
    client.run("VUK:SYST:FIXT:LEFT ON");
    client.run("VUK:SYST:STAT:LOAD '" + file.toUtf8() + "'");
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(client.ask("VUK:SYST:FIXT:LEFT?"), QByteArray("0"));
    EXPECT_EQ(client.error(), kNoError);
}

// The link drops in the middle of a measurement's sweep: the measurement
// ends with 290, and once the analyser answers again its state is back at
// once and the next measurement runs.
TEST_F(StrictAnalyser, ALinkDroppedDuringAMeasurement)
{
    Client &client = *rig.client;
    AnalyserSim::Fault drop;
    drop.kind = AnalyserSim::FaultKind::Close;
    drop.header = QStringLiteral("*OPC?");
    drop.count = 1;
    ASSERT_TRUE(rig.sim.addFault(drop));
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("0"));
    EXPECT_EQ(client.error(), errorAnswer(290, "Analyzer link lost"));
    // The link came back at the reload's own retry: the state is back.
    ASSERT_TRUE(rig.sync());
    expectUserState();
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    expectUserState();
    EXPECT_EQ(client.error(), kNoError);
}

// The analyser goes away during the sweep and stays away longer than the
// reload retries: the measurement ends with 290, and the first poll that
// finds it ready again reloads the user's state, before any next
// measurement, which then runs.
TEST_F(StrictAnalyser, AnAnalyserBackAfterItWasLostGetsItsStateAtOnce)
{
    Client &client = *rig.client;
    const quint16 port = rig.sim.port();
    rig.sim.clearLog();
    rig.sim.setOpcStalled(true);
    // The measurement waits in a local event loop of this thread: the
    // analyser goes from a timer served there, once the sweep is triggered.
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || !rig.analyserLog().contains(QStringLiteral(":TRIG:SING")))
            return;
        stopped = true;
        watch.stop();
        rig.sim.stop();
        rig.sim.setOpcStalled(false);
    });
    watch.start(2);
    client.send("VUK:CALC:STEP1:THRU");
    EXPECT_EQ(client.ask("*OPC?;:VUK:SYST:STEP1:MEAS?;:VUK:SYST:ERR?"),
              "1;0;" + errorAnswer(290, "Analyzer link lost"));
    ASSERT_TRUE(stopped) << "the measurement never reached its sweep";
    ASSERT_FALSE(texts(errors).isEmpty());
    EXPECT_TRUE(texts(errors).last().contains(QStringLiteral("as soon as the analyser is back")))
        << texts(errors).join('\n').toStdString();

    // Back, still in the measurement's state.
    ASSERT_TRUE(rig.sim.start(QStringLiteral("127.0.0.1"), port));
    EXPECT_EQ(rig.sim.channel(1).layout, 1u);
    ASSERT_TRUE(rig.sync());
    expectUserState();
    EXPECT_EQ(rig.sim.state().saveType, QStringLiteral("STATe"));
    EXPECT_EQ(client.ask("VUK:CALC:STEP1:THRU;:VUK:SYST:STEP1:MEAS?"), QByteArray("1"));
    expectUserState();
    EXPECT_EQ(client.error(), kNoError);
}
