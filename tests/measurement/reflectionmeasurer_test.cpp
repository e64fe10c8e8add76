#include "measurementtestsupport.h"

#include "device/taskprogress.h"
#include "measurement/connections.h"
#include "measurement/fixture.h"
#include "measurement/measuredfixtureport.h"
#include "measurement/reflectionmeasurer.h"
#include "measurement/vnafixtureconnection.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

using Algorithms::SParametersOnePort;
using Algorithms::SParametersTwoPort;
using DataState = Algorithms::FixturePort::DataState;
using MeasurementTest::ErrorLog;
using MeasurementTest::NoticeLog;
using State = MeasureEnums::FixturePossibleState;

const SynthNet::LineSpec kLine{55.0, 120e-12, 0.3};
const std::vector<double> kGrid = SynthNet::harmonicGrid(100e6, 200);

SynthNet::Network fixtureNetwork(const SynthNet::LineSpec &line = kLine)
{
    return SynthNet::line(kGrid, line);
}

double maxDifference(const Algorithms::ComplexVector &a, const Algorithms::ComplexVector &b)
{
    if (a.size() != b.size())
        return HUGE_VAL;
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Files of the open and short standards of one or two fixtures (a 2-port
// file holds the second fixture's reflection as S22).
struct StandardFiles
{
    StandardFiles()
    {
        const auto second = fixtureNetwork({50.0, 200e-12, 0.3});
        for (double gamma : {1.0, -1.0}) {
            const SParametersOnePort first = SynthNet::terminate(fixtureNetwork(), gamma);
            const SParametersOnePort other = SynthNet::terminate(second, gamma);
            const QString name = gamma > 0 ? "open" : "short";
            onePort[gamma > 0 ? 0 : 1] = MeasurementTest::writeOnePort(dir.path() + "/" + name + ".s1p", first);
            std::vector<std::vector<std::complex<double>>> m;
            for (size_t i = 0; i < kGrid.size(); ++i)
                m.push_back({first.s11()[i], 0.0, 0.0, other.s11()[i]});
            twoPort[gamma > 0 ? 0 : 1] =
                MeasurementTest::writeTouchstone(dir.path() + "/" + name + ".s2p", kGrid, m, 2);
        }
    }
    SParameterSource open(bool two = false) const { return SParameterSource::fromFile(two ? twoPort[0] : onePort[0]); }
    SParameterSource shortStandard(bool two = false) const
    {
        return SParameterSource::fromFile(two ? twoPort[1] : onePort[1]);
    }

    QTemporaryDir dir;
    QString onePort[2];
    QString twoPort[2];
};

struct ReflectRig
{
    // The fixture's ports on analyser ports firstPort, firstPort + 1, ...
    // (0-based) of device (none: the standards come from files).
    explicit ReflectRig(uint ports = 1, SyncedVnaDevice *device = nullptr, uint firstPort = 0)
        : side(&fixture, device),
          connection(&side, &parameters),
          measurer(&connection, device)
    {
        fixture.setPortsCount(ports);
        for (uint i = 0; i < ports; ++i)
            side.setAttachedVnaPort(i, firstPort + i);
    }

    bool measure(const SParameterSource &source, bool isShort)
    {
        TaskProgress progress;
        progress.setRange(0, 1000);
        bool ok = false;
        MeasurementTest::runOnWorker(worker, [&] {
            ok = isShort ? measurer.measureShort(source, &progress) : measurer.measureOpen(source, &progress);
        });
        cancelled = progress.isCanceled();
        return ok;
    }

    QmlFixturePort *port(int i) { return side.getFixturePort(i)->measureData(); }

    Algorithms::ProcessInputParameters parameters;
    Fixture fixture;
    VNAFixtureConnection side;
    ConnectionReflect connection;
    ReflectionMeasurer measurer;
    WorkerThread worker;
    bool cancelled = false;
};

struct StandardCase
{
    const char *name;
    bool isShort;
    Algorithms::MaxSignalEliminationType signalType;
};

class OneStandard : public ::testing::TestWithParam<StandardCase>
{};

// With one standard the model, terminated by that standard, gives back the
// measured reflection, and its delay is the fixture's round trip.
TEST_P(OneStandard, ModelReproducesTheMeasuredStandard)
{
    const StandardCase &c = GetParam();
    StandardFiles files;
    ReflectRig rig;
    rig.measurer.setState(c.isShort ? State::SHORT : State::OPEN);
    rig.measurer.setSignalType(c.signalType);
    QSignalSpy calculating(&rig.measurer, &ReflectionMeasurer::calculatingStatusChanged);
    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    ASSERT_TRUE(rig.measure(c.isShort ? files.shortStandard() : files.open(), c.isShort));
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
    EXPECT_FALSE(rig.cancelled);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
    ASSERT_EQ(calculating.count(), 1);
    EXPECT_EQ(c.isShort ? rig.measurer.shortStatus() : rig.measurer.openStatus(), Status::Done);

    QmlFixturePort *port = rig.port(0);
    ASSERT_TRUE(port->isMeasured());
    ASSERT_TRUE(port->defaultSParameters() && port->length());
    const SParametersOnePort measured = SynthNet::terminate(fixtureNetwork(), c.isShort ? -1.0 : 1.0);
    const SParametersOnePort remade = SynthNet::terminateS(*port->defaultSParameters(), c.isShort ? -1.0 : 1.0);
    EXPECT_LE(maxDifference(remade.s11(), measured.s11()), 1e-9);
    EXPECT_NEAR(*port->length(), 2.0 * kLine.delay, 2e-12);

    EXPECT_EQ(rig.side.getFixturePort(0)->z0Port(), 50.0);
    EXPECT_EQ(rig.connection.processCount(), 1u);
    const auto &raw = c.isShort ? rig.measurer.shortRawData() : rig.measurer.openRawData();
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw.front().vnaPort(), 0u);
    EXPECT_EQ(raw.front().frequency(), kGrid);
    EXPECT_TRUE((c.isShort ? rig.measurer.openRawData() : rig.measurer.shortRawData()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Standards, OneStandard,
    ::testing::Values(StandardCase{"OpenModel", false, Algorithms::MaxSignalEliminationType::Model},
                      StandardCase{"ShortModel", true, Algorithms::MaxSignalEliminationType::Model},
                      StandardCase{"OpenTimeGate", false, Algorithms::MaxSignalEliminationType::TimeGate}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReflectionMeasurer, OpenAndShortCalculateOnlyOnceBothAreRead)
{
    StandardFiles files;
    ReflectRig rig(2);
    rig.measurer.setState(State::OPEN_AND_SHORT);
    ASSERT_TRUE(rig.measure(files.open(true), false));
    EXPECT_EQ(rig.measurer.openStatus(), Status::Done);
    EXPECT_EQ(rig.measurer.shortStatus(), Status::NotMeasured);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::NotMeasured);
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
    EXPECT_EQ(rig.connection.processCount(), 0u);

    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    ASSERT_TRUE(rig.measure(files.shortStandard(true), true));
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
    EXPECT_EQ(rig.connection.processCount(), 2u);
    EXPECT_EQ(rig.measurer.openRawData().size(), 2);
    EXPECT_EQ(rig.measurer.shortRawData().size(), 2);
    EXPECT_EQ(rig.measurer.shortRawData().at(1).vnaPort(), 1u);
    const double delays[2] = {120e-12, 200e-12};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(rig.port(i)->isMeasured()) << i;
        ASSERT_TRUE(rig.port(i)->length());
        EXPECT_NEAR(*rig.port(i)->length(), 2.0 * delays[i], 2e-12) << i;
    }

    // Measuring the open again recalculates from the stored short.
    ASSERT_TRUE(rig.measure(files.open(true), false));
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
    EXPECT_TRUE(rig.port(1)->isMeasured());
}

TEST(ReflectionMeasurer, AStandardTheStateDoesNotAskForIsOnlyStored)
{
    StandardFiles files;
    ReflectRig rig;
    rig.measurer.setState(State::SHORT);
    ASSERT_TRUE(rig.measure(files.open(), false));
    EXPECT_EQ(rig.measurer.openStatus(), Status::Done);
    EXPECT_EQ(rig.measurer.openReader()->data().size(), 1u);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::NotMeasured);
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
}

TEST(ReflectionMeasurer, BisectionHasNoReflectionProcessAndFailsSilently)
{
    StandardFiles files;
    ReflectRig rig;
    rig.measurer.setCalcMethod(Algorithms::CalcMethod::Bisection);
    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    EXPECT_FALSE(rig.measure(files.open(), false));
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_TRUE(rig.cancelled);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
    EXPECT_EQ(rig.measurer.openStatus(), Status::Done);
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
    EXPECT_FALSE(rig.port(0)->portZ0());
}

TEST(ReflectionMeasurer, MorePortsThanReadTracesFailTheCalculation)
{
    StandardFiles files;
    ReflectRig rig(2);
    rig.measurer.setState(State::OPEN_AND_SHORT);
    ASSERT_TRUE(rig.measure(files.open(true), false));
    rig.fixture.setPortsCount(3);
    rig.side.setAttachedVnaPort(2, 1);
    EXPECT_FALSE(rig.measure(files.shortStandard(true), true));
    EXPECT_EQ(rig.measurer.shortStatus(), Status::Done);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rig.port(i)->uncorrectedSParameters()) << i;
}

TEST(ReflectionMeasurer, UnreadableDataFailsWithItsText)
{
    StandardFiles files;
    ReflectRig rig;
    rig.side.setAttachedVnaPort(0, 1); // a 1-port file has no port 2
    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    QSignalSpy openStatus(&rig.measurer, &ReflectionMeasurer::openStatusChanged);
    EXPECT_FALSE(rig.measure(files.open(), false));
    EXPECT_EQ(errors.texts, std::vector<QString>{"Cannot read S-parameters data: " + files.onePort[0]
                                                 + ": the file holds no data of analyser port 2: it has 1 port(s)"});
    EXPECT_EQ(rig.measurer.openStatus(), Status::Failed);
    ASSERT_EQ(openStatus.count(), 1);
    EXPECT_EQ(openStatus.at(0).at(0).value<Status>(), Status::Failed);
    EXPECT_TRUE(rig.cancelled);

    // A file the reader refuses: the user sees why, after the step's text.
    QTemporaryDir dir;
    const QString broken = dir.filePath("nan.s1p");
    {
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("# Hz S RI R 50\n1 0.5 0\n2 NaN 0\n");
    }
    rig.side.setAttachedVnaPort(0, 0);
    errors.texts.clear();
    EXPECT_FALSE(rig.measure(SParameterSource::fromFile(broken), false));
    EXPECT_EQ(errors.texts, std::vector<QString>{"Cannot read S-parameters data: " + broken
                                                 + ", line 3: a value of the point at 2 is not finite"});
    EXPECT_EQ(rig.measurer.openStatus(), Status::Failed);
}

// A raw-data file of a standard measured on analyser port 3 holds exact zeros
// for ports 1 and 2: a fixture attached there is told that the file holds no
// measurement of its port, for either standard; tiny values are data, which
// the calculation judges.
TEST(ReflectionMeasurer, PortsAFileHoldsOnlyExactZerosOfAreNamedAsUnmeasured)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, double gamma, double rest) {
        const SParametersOnePort standard = SynthNet::terminate(fixtureNetwork(), gamma);
        std::vector<std::vector<std::complex<double>>> m;
        for (size_t i = 0; i < kGrid.size(); ++i) {
            std::vector<std::complex<double>> point(9, rest);
            point[2 * 3 + 2] = standard.s11()[i];
            m.push_back(point);
        }
        return MeasurementTest::writeTouchstone(dir.filePath(name), kGrid, m, 3);
    };
    const QString open = write("raw_OpenRawData_Step1.s3p", 1.0, 0.0);
    const QString shortStandard = write("raw_ShortRawData_Step1.s3p", -1.0, 0.0);
    const QString tiny = write("tiny.s3p", 1.0, 1e-9);
    const QString because = ": the file holds no measurement of analyser port 2: its data in the file are all exactly "
                            "zero, as in a file saved for other analyser ports";

    struct Case
    {
        const char *name;
        QString file;
        bool isShort;
        QString text; // the whole text, or the start of the calculation's
    };
    const Case cases[] = {
        {"open", open, false, "Cannot read S-parameters data: " + open + because},
        {"short", shortStandard, true, "Cannot read S-parameters data: " + shortStandard + because},
        {"tiny values are data", tiny, false, "There is no signal: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReflectRig rig(1, nullptr, 1);
        rig.measurer.setState(c.isShort ? State::SHORT : State::OPEN);
        ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
        EXPECT_FALSE(rig.measure(SParameterSource::fromFile(c.file), c.isShort));
        EXPECT_TRUE(rig.cancelled);
        ASSERT_FALSE(errors.texts.empty());
        EXPECT_TRUE(errors.texts.back().startsWith(c.text)) << errors.texts.back().toStdString();
        if (c.file != tiny) {
            EXPECT_EQ(errors.texts, std::vector<QString>{c.text});
            EXPECT_EQ(c.isShort ? rig.measurer.shortStatus() : rig.measurer.openStatus(), Status::Failed);
        }
        EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
    }

    // The port the file measured still gives a model.
    ReflectRig measured(1, nullptr, 2);
    ErrorLog errors(&measured.measurer, &BaseMeasurer::error);
    EXPECT_TRUE(measured.measure(SParameterSource::fromFile(open), false));
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
    EXPECT_TRUE(measured.port(0)->uncorrectedSParameters());
}

// A cancel during the calculation is reported once, by the process; once a
// run is over its kept process answers no cancel and repeats no text of its
// port, which speaks for itself again.
TEST(ReflectionMeasurer, OnlyTheRunningProcessAnswersACancel)
{
    StandardFiles files;
    ReflectRig rig;
    QObject::connect(
        rig.port(0), &Algorithms::FixturePort::impulseResponseChanged, &rig.measurer,
        [&rig] {
            if (rig.port(0)->impulseResponse())
                rig.measurer.interrupt();
        },
        Qt::DirectConnection);
    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    ErrorLog portErrors(rig.side.getFixturePort(0), &MeasuredFixturePort::error);
    EXPECT_FALSE(rig.measure(files.open(), false));
    EXPECT_EQ(errors.texts, std::vector<QString>{QStringLiteral("The measurement was canceled")});
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
    EXPECT_TRUE(rig.cancelled);

    QObject::disconnect(rig.port(0), nullptr, &rig.measurer, nullptr);
    errors.texts.clear();
    ASSERT_TRUE(rig.measure(files.open(), false));
    ASSERT_EQ(rig.connection.processCount(), 1u);
    rig.measurer.interrupt();
    rig.port(0)->setZ0Impedance(std::nan(""));
    TestSupport::flush();
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
    EXPECT_EQ(portErrors.texts, std::vector<QString>{QStringLiteral(
                                    "Invalid Z0 impedance. It is recommended using the latest VNA software version")});
}

TEST(ReflectionMeasurer, ResetClearsReadersRawDataAndPorts)
{
    StandardFiles files;
    ReflectRig rig;
    ASSERT_TRUE(rig.measure(files.open(), false));
    ASSERT_TRUE(rig.port(0)->isMeasured());
    rig.measurer.reset();
    EXPECT_EQ(rig.measurer.openStatus(), Status::NotMeasured);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::NotMeasured);
    EXPECT_TRUE(rig.measurer.openRawData().empty());
    EXPECT_TRUE(rig.measurer.openReader()->data().empty());
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
}

TEST(ReflectionMeasurer, StateAndSignalTypeSignalOnlyOnChange)
{
    ReflectRig rig;
    EXPECT_EQ(rig.measurer.state(), State::OPEN);
    EXPECT_EQ(rig.measurer.signalType(), Algorithms::MaxSignalEliminationType::Model);
    QSignalSpy state(&rig.measurer, &ReflectionMeasurer::stateChanged);
    QSignalSpy type(&rig.measurer, &ReflectionMeasurer::signalTypeChanged);
    rig.measurer.setState(State::OPEN);
    rig.measurer.setState(State::OPEN_AND_SHORT);
    rig.measurer.setSignalType(Algorithms::MaxSignalEliminationType::Model);
    rig.measurer.setSignalType(Algorithms::MaxSignalEliminationType::TimeGate);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(type.count(), 1);
    EXPECT_EQ(rig.measurer.property("state").value<State>(), State::OPEN_AND_SHORT);
}

// The transmission step measures its reflect offsets on copies of its sides.
TEST(ReflectionMeasurer, SetConnectionMovesBothReadersToTheNewSide)
{
    StandardFiles files;
    ReflectRig rig;
    std::unique_ptr<VNAFixtureConnection> copy(rig.side.create());
    ConnectionReflect other(copy.get(), &rig.parameters);
    rig.measurer.setConnection(&other);
    EXPECT_EQ(rig.measurer.openReader()->connection(), copy.get());
    EXPECT_EQ(rig.measurer.shortReader()->connection(), copy.get());
    ASSERT_TRUE(rig.measure(files.open(), false));
    EXPECT_TRUE(copy->getFixturePort(0)->measureData()->isMeasured());
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
    EXPECT_EQ(other.processCount(), 1u);
    EXPECT_EQ(rig.connection.processCount(), 0u);
}

// The same run against the simulated analyser: open, then short, of one
// fixture on analyser port 2.
TEST(ReflectionMeasurer, MeasuresTheStandardsOfTheSimulatedAnalyser)
{
    MeasurementTest::SimRig sim;
    sim.setHarmonicGrid(100e6, 200);
    const AnalyserSim::FixtureSpec spec;
    sim.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Open, spec));
    ASSERT_TRUE(sim.settle());

    ReflectRig rig(1, sim.proxy.get(), 1);
    ReflectionMeasurer &measurer = rig.measurer;
    VNAFixtureConnection &side = rig.side;
    measurer.setState(State::OPEN_AND_SHORT);
    const auto source = SParameterSource::fromDevice(sim.proxy.get());
    ASSERT_TRUE(rig.measure(source, false));
    sim.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Short, spec));
    ErrorLog errors(&measurer, &BaseMeasurer::error);
    ASSERT_TRUE(rig.measure(source, true));
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
    EXPECT_EQ(measurer.calculatingStatus(), Status::Done);

    QmlFixturePort *port = side.getFixturePort(0)->measureData();
    ASSERT_TRUE(port->isMeasured() && port->length());
    EXPECT_NEAR(*port->length(), 2.0 * spec.line.delay, 5e-12);
    EXPECT_EQ(side.getFixturePort(0)->measuredPort(), 1u);
    const auto f = sim.sim.frequencyGrid(1);
    const auto openScene = AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Open, spec);
    ASSERT_EQ(measurer.openRawData().size(), 1);
    EXPECT_EQ(measurer.openRawData().front().s11(), openScene.s(2, 2, f, {50.0, 50.0}));
    EXPECT_EQ(measurer.shortRawData().front().s11(), sim.sim.sceneS(2, 2, f));
    // Converted to 50 ohm, the model is the scene's fixture in the core band.
    ASSERT_TRUE(port->uncorrectedSParameters());
    EXPECT_EQ(port->dataState(), DataState::Converted);
    // 0.9e-3 (2..12 GHz) and 1.6e-3 (to 16 GHz) seen on the first run.
    const auto truth = SynthNet::toS(AnalyserSim::fixtureNetwork(spec, f));
    EXPECT_LE(MeasurementTest::maxDeviation(*port->uncorrectedSParameters(), truth, 2e9, 12e9), 2e-3);
    EXPECT_LE(MeasurementTest::maxDeviation(*port->uncorrectedSParameters(), truth, 0.0, 16e9), 4e-3);
}

// The user changes the analyser's sweep between the sweeps of a side's two
// ports (while the second port's trace is on its way): the first port's
// trace of the old grid must not be calculated on the frequencies of the
// new one. The run fails, says why, and leaves no model.
TEST(ReflectionMeasurer, ASweepChangedBetweenThePortsSweepsFailsTheRunAndSaysSo)
{
    for (const auto &c : MeasurementTest::kSweepChanges) {
        SCOPED_TRACE(c.name);
        MeasurementTest::SimRig sim;
        sim.setHarmonicGrid(100e6, 200);
        const AnalyserSim::FixtureSpec spec;
        AnalyserSim::Scene scene = AnalyserSim::Scene::reflect(1, AnalyserSim::Termination::Open, spec);
        ASSERT_TRUE(scene.addReflect(2, AnalyserSim::Termination::Open, spec));
        sim.sim.setScene(scene);
        ASSERT_TRUE(sim.settle());

        ReflectRig rig(2, sim.proxy.get(), 0);
        ReflectionMeasurer &measurer = rig.measurer;
        VNAFixtureConnection &side = rig.side;
        WorkerThread &worker = rig.worker;
        measurer.setState(State::OPEN);
        ErrorLog errors(&measurer, &BaseMeasurer::error);

        // The second port's trace is answered late; the sweep changes then.
        AnalyserSim::Fault late;
        late.kind = AnalyserSim::FaultKind::Delay;
        late.header = QStringLiteral("CALC:TRAC:DATA:SDAT?");
        late.skip = 1;
        late.delayMs = 300;
        ASSERT_TRUE(sim.sim.addFault(late));
        sim.sim.clearLog();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            acted = sim.sim.waitForLog(
                [](const std::vector<AnalyserSim::LogEntry> &log) {
                    return std::count_if(log.begin(), log.end(),
                                         [](const AnalyserSim::LogEntry &entry) {
                                             return entry.text.contains(QStringLiteral("SDATa?"), Qt::CaseInsensitive);
                                         })
                           >= 2;
                },
                5000);
            sim.setHarmonicGrid(c.step, c.points);
        });
        const auto source = SParameterSource::fromDevice(sim.proxy.get());
        bool ok = true;
        TaskProgress progress;
        progress.setRange(0, 1000);
        MeasurementTest::runOnWorker(worker, [&] { ok = measurer.measureOpen(source, &progress); });
        ASSERT_TRUE(acted) << "the second port's trace was never asked for";
        EXPECT_FALSE(ok);
        EXPECT_TRUE(progress.isCanceled());
        EXPECT_NE(measurer.calculatingStatus(), Status::Done);
        ASSERT_FALSE(errors.texts.empty());
        EXPECT_TRUE(errors.texts.back().contains(QStringLiteral("sweep was changed during the measurement")))
            << errors.texts.back().toStdString();
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(side.getFixturePort(i)->measureData()->uncorrectedSParameters()) << "port " << i;
    }
}

// The open is measured, the user changes the analyser's sweep, then the
// short: the two standards of two sweeps are not calculated together as if
// swept on one grid. The calculation fails, says why, and leaves no model;
// the open measured again on the new sweep completes the pair.
TEST(ReflectionMeasurer, AnOpenAndAShortOfTwoSweepsAreNotCalculatedTogether)
{
    // The refusal names both grids (the open: 200 points from 100 MHz).
    const std::map<std::string, QString> refusals = {
        {"fewer points",
         "The open and the short were measured at different frequencies (the open 200 points from 100 "
         "to 20000 MHz, the short 150 points from 100 to 15000 MHz). Measure them again with one sweep"},
        {"same points, other frequencies",
         "The open and the short were measured at different frequencies (the open 200 points from 100 to 20000 MHz, "
         "the short 200 points from 50 to 10000 MHz). Measure them again with one sweep"}};
    for (const auto &c : MeasurementTest::kSweepChanges) {
        SCOPED_TRACE(c.name);
        MeasurementTest::SimRig sim;
        sim.setHarmonicGrid(100e6, 200);
        const AnalyserSim::FixtureSpec spec;
        sim.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Open, spec));
        ASSERT_TRUE(sim.settle());

        ReflectRig rig(1, sim.proxy.get(), 1);
        ReflectionMeasurer &measurer = rig.measurer;
        VNAFixtureConnection &side = rig.side;
        measurer.setState(State::OPEN_AND_SHORT);
        ErrorLog errors(&measurer, &BaseMeasurer::error);
        ASSERT_TRUE(rig.measure(SParameterSource::fromDevice(sim.proxy.get()), false));

        sim.setHarmonicGrid(c.step, c.points);
        sim.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Short, spec));
        ASSERT_TRUE(sim.settle());
        EXPECT_FALSE(rig.measure(SParameterSource::fromDevice(sim.proxy.get()), true));
        EXPECT_TRUE(rig.cancelled);
        EXPECT_EQ(measurer.calculatingStatus(), Status::Failed);
        ASSERT_FALSE(errors.texts.empty());
        EXPECT_EQ(errors.texts.back(), refusals.at(c.name));
        EXPECT_FALSE(side.getFixturePort(0)->measureData()->uncorrectedSParameters());

        // The open again, on the sweep of the short.
        sim.sim.setScene(AnalyserSim::Scene::reflect(2, AnalyserSim::Termination::Open, spec));
        ASSERT_TRUE(sim.settle());
        EXPECT_TRUE(rig.measure(SParameterSource::fromDevice(sim.proxy.get()), false));
        EXPECT_EQ(measurer.calculatingStatus(), Status::Done);
    }
}

// A port added to the fixture between the open and the short has a short
// and no open. The pair is refused, naming the port and the standard it
// lacks (it used to fail with no word); the open measured again, now for
// both ports, completes the pair.
TEST(ReflectionMeasurer, APortAddedBetweenTheOpenAndTheShortIsNamedForTheStandardItLacks)
{
    MeasurementTest::SimRig sim;
    sim.setHarmonicGrid(100e6, 200);
    const AnalyserSim::FixtureSpec spec;
    const auto atBothPorts = [&spec](AnalyserSim::Termination termination) {
        AnalyserSim::Scene scene;
        EXPECT_TRUE(scene.addReflect(1, termination, spec));
        EXPECT_TRUE(scene.addReflect(2, termination, spec));
        return scene;
    };
    sim.sim.setScene(atBothPorts(AnalyserSim::Termination::Open));
    ASSERT_TRUE(sim.settle());
    ReflectRig rig(1, sim.proxy.get(), 0);
    rig.measurer.setState(State::OPEN_AND_SHORT);
    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    const SParameterSource source = SParameterSource::fromDevice(sim.proxy.get());
    ASSERT_TRUE(rig.measure(source, false));

    rig.fixture.setPortsCount(2);
    rig.side.setAttachedVnaPort(1, 1);
    sim.sim.setScene(atBothPorts(AnalyserSim::Termination::Short));
    ASSERT_TRUE(sim.settle());
    EXPECT_FALSE(rig.measure(source, true));
    EXPECT_TRUE(rig.cancelled);
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
    EXPECT_EQ(errors.texts, std::vector<QString>{QStringLiteral(
                                "Fixture port 2 has no open: the port was added after the open was measured. Measure "
                                "the open again")});
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());

    sim.sim.setScene(atBothPorts(AnalyserSim::Termination::Open));
    ASSERT_TRUE(sim.settle());
    EXPECT_TRUE(rig.measure(source, false));
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
    EXPECT_TRUE(rig.port(0)->isMeasured());
    EXPECT_TRUE(rig.port(1)->isMeasured());
}

// Files of one point count and one span whose points differ in between (a
// linear and a log sweep) are two grids too, and the refusal says where.
TEST(ReflectionMeasurer, FilesOfOneSpanWithOtherPointsInBetweenAreNotCalculatedTogether)
{
    std::vector<double> moved = kGrid;
    moved[moved.size() / 2] += 0.25 * (moved[moved.size() / 2 + 1] - moved[moved.size() / 2]);
    QTemporaryDir dir;
    const QString open =
        MeasurementTest::writeOnePort(dir.path() + "/open.s1p", SynthNet::terminate(fixtureNetwork(), 1.0));
    const QString shortStandard = MeasurementTest::writeOnePort(
        dir.path() + "/short.s1p", SynthNet::terminate(SynthNet::line(moved, kLine), -1.0));
    ReflectRig rig(1);
    rig.measurer.setState(State::OPEN_AND_SHORT);
    ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
    ASSERT_TRUE(rig.measure(SParameterSource::fromFile(open), false));
    EXPECT_FALSE(rig.measure(SParameterSource::fromFile(shortStandard), true));
    EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
    EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
    ASSERT_FALSE(errors.texts.empty());
    EXPECT_EQ(errors.texts.back(),
              QStringLiteral("The open and the short were measured at different frequencies (both %1 points from %2 "
                             "to %3 MHz, at other frequencies in between). Measure them again with one sweep")
                  .arg(kGrid.size())
                  .arg(kGrid.front() / 1e6)
                  .arg(kGrid.back() / 1e6));
}

// An open and a short from files are one calculation only when every port
// of the fixture is referred to one impedance in both: the traces of a
// 75 ohm open beside those of a 50 ohm short make a model that is plainly
// wrong, and nothing in the data shows it.
TEST(ReflectionMeasurer, AnOpenAndAShortOfDifferentReferenceImpedancesAreNotCalculatedTogether)
{
    struct Case
    {
        const char *name;
        double open;
        double shortStandard;
        const char *refusal; // none: calculated
    };
    const char *differ = "different reference impedances";
    const Case cases[] = {{"75 ohm open, 50 ohm short", 75.0, 50.0, differ},
                          {"50 ohm open, 75 ohm short", 50.0, 75.0, differ},
                          {"an open without a reference impedance (R 0)", 0.0, 50.0, "(R 0)"},
                          {"both 75 ohm", 75.0, 75.0, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString open =
            MeasurementTest::writeOnePort(dir.path() + "/open.s1p", SynthNet::terminate(fixtureNetwork(), 1.0), c.open);
        const QString shortStandard = MeasurementTest::writeOnePort(
            dir.path() + "/short.s1p", SynthNet::terminate(fixtureNetwork(), -1.0), c.shortStandard);
        ReflectRig rig(1);
        rig.measurer.setState(State::OPEN_AND_SHORT);
        ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
        ASSERT_TRUE(rig.measure(SParameterSource::fromFile(open), false));
        const bool ok = rig.measure(SParameterSource::fromFile(shortStandard), true);
        if (!c.refusal) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
            EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
            ASSERT_TRUE(rig.port(0)->portZ0());
            EXPECT_DOUBLE_EQ(*rig.port(0)->portZ0(), 75.0);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(rig.cancelled);
        EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
        EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
        ASSERT_FALSE(errors.texts.empty());
        const QString &text = errors.texts.back();
        EXPECT_TRUE(text.contains(QLatin1String(c.refusal))) << text.toStdString();
        if (c.refusal == differ) {
            EXPECT_TRUE(text.contains(QStringLiteral("75 Ohm")) && text.contains(QStringLiteral("50 Ohm")))
                << text.toStdString();
        }

        // The open again, from a file of the short's impedance.
        const QString again = MeasurementTest::writeOnePort(
            dir.path() + "/open2.s1p", SynthNet::terminate(fixtureNetwork(), 1.0), c.shortStandard);
        EXPECT_TRUE(rig.measure(SParameterSource::fromFile(again), false));
        EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
    }
}

// The fixture port's analyser port is changed between its two standards
// (or before one standard of a calculated pair is measured again): an open
// read at one analyser port and a short read at another are not one
// fixture's pair, and their model would be plainly wrong with nothing in
// the data to show it. The calculation is refused with the fixture port and
// both analyser ports named, no model is left; the other standard measured
// again on the present port completes the pair.
TEST(ReflectionMeasurer, AnOpenAndAShortOfDifferentAnalyserPortsAreNotCalculatedTogether)
{
    // Two different fixtures, on analyser ports 1 and 2.
    const AnalyserSim::FixtureSpec onPort2;
    AnalyserSim::FixtureSpec onPort1;
    onPort1.line = {50.0, 300e-12, 0.3};
    auto scene = [&](AnalyserSim::Termination termination) {
        AnalyserSim::Scene s = AnalyserSim::Scene::reflect(2, termination, onPort2);
        EXPECT_TRUE(s.addReflect(1, termination, onPort1));
        return s;
    };
    struct Case
    {
        const char *name;
        bool pairCalculatedFirst; // both standards measured on port 2 before the change
        bool remeasureShort; // after the change: the short (else the open)
    };
    const Case cases[] = {{"changed between the open and the short", false, true},
                          {"changed after the pair, the short measured again", true, true},
                          {"changed after the pair, the open measured again", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementTest::SimRig sim;
        sim.setHarmonicGrid(100e6, 200);
        sim.sim.setScene(scene(AnalyserSim::Termination::Open));
        ASSERT_TRUE(sim.settle());
        const auto source = SParameterSource::fromDevice(sim.proxy.get());

        ReflectRig rig(1, sim.proxy.get(), 1);
        rig.measurer.setState(State::OPEN_AND_SHORT);
        ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
        ASSERT_TRUE(rig.measure(source, false));
        if (c.pairCalculatedFirst) {
            sim.sim.setScene(scene(AnalyserSim::Termination::Short));
            ASSERT_TRUE(sim.settle());
            ASSERT_TRUE(rig.measure(source, true));
            ASSERT_EQ(rig.measurer.calculatingStatus(), Status::Done);
        }

        rig.side.setAttachedVnaPort(0, 0);
        const AnalyserSim::Termination again =
            c.remeasureShort ? AnalyserSim::Termination::Short : AnalyserSim::Termination::Open;
        sim.sim.setScene(scene(again));
        ASSERT_TRUE(sim.settle());
        EXPECT_FALSE(rig.measure(source, c.remeasureShort));
        EXPECT_TRUE(rig.cancelled);
        EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Failed);
        EXPECT_FALSE(rig.port(0)->uncorrectedSParameters());
        ASSERT_FALSE(errors.texts.empty());
        const QString &text = errors.texts.back();
        const QString openPort = c.remeasureShort ? "2" : "1";
        const QString shortPort = c.remeasureShort ? "1" : "2";
        EXPECT_TRUE(text.contains(QStringLiteral("fixture port 1"))
                    && text.contains("open at analyser port " + openPort)
                    && text.contains("short at analyser port " + shortPort))
            << text.toStdString();

        // The other standard again, on the present port: the fixture there.
        const AnalyserSim::Termination other =
            c.remeasureShort ? AnalyserSim::Termination::Open : AnalyserSim::Termination::Short;
        sim.sim.setScene(scene(other));
        ASSERT_TRUE(sim.settle());
        errors.texts.clear();
        EXPECT_TRUE(rig.measure(source, !c.remeasureShort));
        EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
        EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
        ASSERT_TRUE(rig.port(0)->length());
        EXPECT_NEAR(*rig.port(0)->length(), 2.0 * onPort1.line.delay, 5e-12);
        EXPECT_EQ(rig.side.getFixturePort(0)->measuredPort(), 0u);
        EXPECT_EQ(rig.measurer.openRawData().front().vnaPort(), 0u);
        EXPECT_EQ(rig.measurer.shortRawData().front().vnaPort(), 0u);
    }
}

} // namespace

// One standard on a band-pass grid with the time gate (compensation off),
// of a fixture with a 63 ohm neck half way: the gate and the spline model
// separate the standard's reflection differently, and the model, passive
// as it is, is wrong by about 2 dB without a word. It is kept, and the user
// is told once, with the analyser port, through the measurer's error chain.
TEST(ReflectionMeasurer, AGatedOneStandardModelOnABandPassGridIsKeptAndTold)
{
    const std::vector<double> grid = SynthNet::uniformGrid(1e9, 20e9, 191);
    const SynthNet::Network neck =
        SynthNet::cascade({SynthNet::line(grid, {50.0, 100e-12, 0.2}), SynthNet::line(grid, {63.0, 20e-12, 0.0}),
                           SynthNet::line(grid, {50.0, 100e-12, 0.2})});
    const SynthNet::Network lossy =
        SynthNet::cascade(SynthNet::shuntGC(grid, 0.0, 0.05e-12), SynthNet::line(grid, {55.0, 250e-12, 1.0}));
    QTemporaryDir dir;
    for (const auto signalType :
         {Algorithms::MaxSignalEliminationType::TimeGate, Algorithms::MaxSignalEliminationType::Model}) {
        const bool gated = signalType == Algorithms::MaxSignalEliminationType::TimeGate;
        SCOPED_TRACE(gated ? "time gate" : "compensation");
        const QString file = MeasurementTest::writeOnePort(dir.path() + (gated ? "/neck.s1p" : "/lossy.s1p"),
                                                           SynthNet::terminate(gated ? neck : lossy, 1.0));
        ReflectRig rig;
        rig.measurer.setState(State::OPEN);
        rig.measurer.setSignalType(signalType);
        ErrorLog errors(&rig.measurer, &BaseMeasurer::error);
        NoticeLog told(&rig.measurer, &BaseMeasurer::modelNotice);
        ASSERT_TRUE(rig.measure(SParameterSource::fromFile(file), false));
        EXPECT_EQ(rig.measurer.calculatingStatus(), Status::Done);
        ASSERT_TRUE(rig.port(0)->isMeasured());
        // A doubt is no failure: nothing on the error list.
        EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
        const QList<Algorithms::ModelNotice> held = rig.side.getFixturePort(0)->notices();
        if (gated) {
            ASSERT_EQ(told.notices.size(), 1u);
            const Algorithms::ModelNotice &notice = told.notices.front();
            EXPECT_EQ(notice.port, "the fixture at analyser port 1");
            // The wording is the calculation's; what matters here is where
            // the notice goes.
            EXPECT_TRUE(notice.summary.contains("the fixture at analyser port 1")) << notice.text().toStdString();
            // The port's model carries it, and so does the run.
            EXPECT_EQ(held, QList<Algorithms::ModelNotice>{notice});
            EXPECT_EQ(rig.measurer.runNotices(), QList<Algorithms::ModelNotice>{notice});
        } else {
            // A lossy line without a neck: the spline model separates the
            // reflection as the gate does (fixture |dS21| under 0.1 dB
            // here), nothing to tell.
            EXPECT_TRUE(told.notices.empty()) << told.notices.front().text().toStdString();
            EXPECT_TRUE(held.isEmpty());
            EXPECT_TRUE(rig.measurer.runNotices().isEmpty());
        }
    }
}
