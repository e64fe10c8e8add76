/*
 * Tests a transmission (thru) calibration step through its slots, signals and QML properties in
 * two setups: against a simulated analyser reached through a proxy, and from Touchstone files with
 * no analyser. Each test builds a ThruStep from the support header, which holds the step and two
 * fixture sides, a and b. Recorder and ErrorLog objects are attached to the step's signals before
 * a measurement is started. The tests then check the simulator's command log, the progress row
 * kept in Services and the models left on the fixture ports. File jobs run on the Services worker;
 * WorkerHold keeps that worker busy so a test can see a queued job or clear the queue before drain
 * runs what is left.
 */
#include "steptestsupport.h"

#include "measurement/reflectionmeasurer.h"
#include "measurement/transmissionmeasurer.h"
#include "measurement/transmissionstep.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace StepTest;
using MeasurementTest::maxDeviation;
using State = MeasureEnums::FixturePossibleState;
using MeasureStatus = MeasureEnums::MeasureStatus;

// Each test gets a fresh simulator rig showing a thru scene built from a default FixtureSpec, and
// its own Services, so progress rows and worker queues never carry over between tests.
class TransmissionStepOnAnalyser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.setHarmonicGrid(100e6, 200);
        // The scene's fixtures come from spec, the same object truthLeft and truthRight read for
        // the expected models, so the measured and expected models share one source.
        rig.sim.setScene(AnalyserSim::Scene::twoXThru(1, 2, spec));
    }
    const AnalyserSim::FixtureSpec spec;
    SimRig rig;
    Services services;
};

TEST_F(TransmissionStepOnAnalyser, MeasuresBetweenStateSaveAndRestoreAndKeepsTheFixtureModels)
{
    // The user's own state: three traces, which the measurement redefines.
    rig.sim.execute(QStringLiteral("CALC1:PAR:COUN 3"));
    // Waits until the simulator has applied the trace count, so the state the step saves holds
    // three traces.
    ASSERT_TRUE(rig.settle());
    ThruStep thru(rig.proxy.get(), services);
    TransmissionStep &step = *thru.step;
    Recorder rec, run;
    run.watch(&step, &Step::started, "started");
    run.watch(&step, &Step::finished, "finished");
    rec.watch(&step, &TransmissionStep::thruMeasuredChanged, "thruMeasuredChanged");
    rec.watch(&step, &Step::isMeasuredChanged, "isMeasuredChanged");
    ErrorLog errors(&step, &Step::error);
    // Clearing the log leaves only the measurement's commands, so every logIndex below counts from
    // the start of this job.
    rig.sim.clearLog();

    // The order is checked right after this call with no flush or drain, so measureFromVna returns
    // only after finished has been emitted.
    step.measureFromVna();
    // The caller waits for the whole job, restore included.
    EXPECT_EQ(run.order(), (std::vector<std::string>{"started", "finished"}));
    // finished is emitted from a thread other than the test's, which is the worker that ran the
    // job.
    EXPECT_TRUE(run.offThread("finished"));
    // Delivers queued signals, such as error, before the error log and the recorder counts are
    // read.
    TestSupport::flush();
    EXPECT_TRUE(errors.texts.empty()) << joined(errors.texts);

    // Save, preset, measure, then the saved state comes back.
    const int stored = logIndex(rig.sim, QStringLiteral("MMEMory:STORe:STATe"));
    // Each search starts at the previous hit, so the chain proves the order: if a command is
    // missing or early, its index is -1 and the next EXPECT_GT fails.
    const int preset = logIndex(rig.sim, QStringLiteral("SYSTem:PRESet"), stored);
    const int sweep = logIndex(rig.sim, QStringLiteral(":TRIG:SING"), preset);
    const int read = logIndex(rig.sim, QStringLiteral("CALCulate1:TRACe4:DATA:SDATa?"), sweep);
    // The trailing space keeps this search from matching the MMEMory:LOAD:CHANnel1:CALibration
    // command.
    const int reloaded = logIndex(rig.sim, QStringLiteral("MMEMory:LOAD "), read);
    ASSERT_GE(stored, 0);
    EXPECT_GT(preset, stored);
    EXPECT_GT(sweep, preset);
    EXPECT_GT(read, sweep);
    EXPECT_GT(reloaded, read);
    // Three traces and continuous sweeping after the job show that the reload undid both the
    // preset and the single trigger.
    EXPECT_EQ(rig.sim.channel(1).traces.size(), 3u);
    EXPECT_TRUE(rig.sim.channel(1).continuous);

    // QML sees the outcome through the step's properties.
    EXPECT_EQ(step.property("thruMeasured").value<MeasureStatus>(), MeasureStatus::MEASURED);
    EXPECT_EQ(step.property("getMeasureStatus").value<MeasureStatus>(), MeasureStatus::MEASURED);
    EXPECT_EQ(step.property("measureType").value<MeasureEnums::MeasureType>(), MeasureEnums::MeasureType::TRANSMISSION);
    // thruMeasuredChanged fires exactly once per measurement, while isMeasuredChanged is only
    // required to fire at least once.
    EXPECT_EQ(rec.count("thruMeasuredChanged"), 1);
    EXPECT_GE(rec.count("isMeasuredChanged"), 1);

    // One progress row, counted as the measurer's steps plus save and restore.
    ProgressWatcher *row = progressRow(services.progress, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name(), QStringLiteral("Transmission"));
    EXPECT_EQ(row->progressMaximum(), step.thruMeasurer()->stepCount() + 2);
    EXPECT_TRUE(row->isFinished());
    EXPECT_FALSE(row->isCanceled());

    // The models are the scene's fixtures (converted to 50 ohm on the
    // low-pass grid), as the measurer alone gives them.
    const auto f = rig.sim.frequencyGrid(1);
    QmlFixturePort *left = thru.a.port(0);
    QmlFixturePort *right = thru.b.port(0);
    ASSERT_TRUE(left->uncorrectedSParameters() && right->uncorrectedSParameters());
    // Each side must match its expected model within 4e-3 over the band from 0 to 16e9.
    EXPECT_LE(maxDeviation(*left->uncorrectedSParameters(), truthLeft(spec, f), 0.0, 16e9), 4e-3);
    EXPECT_LE(maxDeviation(*right->uncorrectedSParameters(), truthRight(spec, f), 0.0, 16e9), 4e-3);
    ASSERT_TRUE(left->length());
    // The left port's length must be within 5e-12 of twice the scene line's delay.
    EXPECT_NEAR(*left->length(), 2 * spec.line.delay, 5e-12);
}

TEST_F(TransmissionStepOnAnalyser, AStateThatCannotBeSavedMeasuresNothingAndSaysWhy)
{
    // The analyser cannot be reached: its state cannot be saved.
    rig.sim.stop();
    ThruStep thru(rig.proxy.get(), services);
    Recorder rec;
    rec.watch(thru.step.get(), &Step::started, "started");
    rec.watch(thru.step.get(), &Step::finished, "finished");
    ErrorLog errors(thru.step.get(), &Step::error);

    thru.step->measureFromVna();
    TestSupport::flush();
    // started and finished still come as a pair on failure, so a caller waiting for finished is
    // released.
    EXPECT_EQ(rec.order(), (std::vector<std::string>{"started", "finished"}));
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_FALSE(errors.texts.front().isEmpty());
    // A negative index means no sweep was triggered after the failed save.
    EXPECT_LT(logIndex(rig.sim, QStringLiteral(":TRIG:SING")), 0);
    EXPECT_EQ(thru.step->thruMeasured(), MeasureStatus::NONE);
    EXPECT_FALSE(thru.a.port(0)->isMeasured());
    ProgressWatcher *row = progressRow(services.progress, 0);
    ASSERT_TRUE(row);
    // A failed save leaves the progress row canceled, not finished.
    EXPECT_TRUE(row->isCanceled());
}

TEST_F(TransmissionStepOnAnalyser, AJobDroppedFromTheQueueStillRestoresTheStateAndFinishes)
{
    ASSERT_TRUE(rig.settle());
    ThruStep thru(rig.proxy.get(), services);
    Recorder rec;
    rec.watch(thru.step.get(), &Step::finished, "finished");
    // The hold keeps the worker busy, so the queued measurement cannot start before the timer
    // clears the queue.
    auto hold = std::make_unique<WorkerHold>(services.worker);
    // Once the state is saved (the calibration reload is its last command)
    // the job is queued and the caller waits: the queue is cleared under it.
    QTimer clearer;
    // The timer can fire only if measureFromVna keeps the caller's event loop running while it
    // waits; otherwise this test would hang.
    QObject::connect(&clearer, &QTimer::timeout, [&] {
        if (logIndex(rig.sim, QStringLiteral("MMEMory:LOAD:CHANnel1:CALibration")) < 0)
            return;
        clearer.stop();
        // The queue is cleared before the worker is released, so the measurement job is dropped
        // and never runs.
        services.worker.clear();
        hold->release();
    });
    clearer.start(10);
    rig.sim.clearLog();
    thru.step->measureFromVna();
    EXPECT_EQ(rec.count("finished"), 1);
    EXPECT_LT(logIndex(rig.sim, QStringLiteral(":TRIG:SING")), 0);
    // lastLogIndex takes the final state load, which must come after any preset; if no preset was
    // logged its index is -1, and a state load is still required.
    EXPECT_GT(lastLogIndex(rig.sim, QStringLiteral("MMEMory:LOAD ")),
              logIndex(rig.sim, QStringLiteral("SYSTem:PRESet")));
    ProgressWatcher *row = progressRow(services.progress, 0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isCanceled());
}

// No simulator here: steps get a null proxy and read files from a temporary directory that is
// removed with the fixture.
class TransmissionStepFromFile : public ::testing::Test
{
protected:
    const AnalyserSim::FixtureSpec spec;
    QTemporaryDir dir;
    Services services;
};

TEST_F(TransmissionStepFromFile, IsQueuedReturnsAtOnceAndMeasuresOnTheWorker)
{
    const QString file = writeThruFile(dir.filePath("thru"), spec);
    ThruStep thru(nullptr, services);
    Recorder rec;
    rec.watch(thru.step.get(), &Step::started, "started");
    rec.watch(thru.step.get(), &Step::finished, "finished");
    ErrorLog errors(thru.step.get(), &Step::error);
    {
        // While the hold lasts, the queued file job cannot run, so only started is seen and the
        // status is still NONE.
        WorkerHold hold(services.worker);
        thru.step->measureFromTouchstoneFile(file);
        EXPECT_EQ(rec.order(), (std::vector<std::string>{"started"}));
        EXPECT_EQ(thru.step->thruMeasured(), MeasureStatus::NONE);
    }
    drain(services.worker);
    EXPECT_EQ(rec.order(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_TRUE(errors.texts.empty()) << joined(errors.texts);
    EXPECT_EQ(thru.step->thruMeasured(), MeasureStatus::MEASURED);

    ProgressWatcher *row = progressRow(services.progress, 0);
    ASSERT_TRUE(row);
    // A file job has no state save or restore, so the row's maximum is the measurer's step count
    // alone, with no added two.
    EXPECT_EQ(row->progressMaximum(), thru.step->thruMeasurer()->stepCount());
    EXPECT_TRUE(row->isFinished());
    const auto f = harmonicGrid();
    ASSERT_TRUE(thru.a.port(0)->uncorrectedSParameters());
    EXPECT_LE(maxDeviation(*thru.a.port(0)->uncorrectedSParameters(), truthLeft(spec, f), 0.0, 16e9), 4e-3);
    EXPECT_LE(maxDeviation(*thru.b.port(0)->uncorrectedSParameters(), truthRight(spec, f), 0.0, 16e9), 4e-3);
}

// A file of one huge token (3 GiB of NUL bytes, sparse) once took all
// memory and aborted the program: the recall ends with a short reason in
// the window and the step marked failed.
TEST_F(TransmissionStepFromFile, AHugeFileOfOneTokenIsRefusedWithAShortReason)
{
    // The file is sized with resize, not written, so no test memory holds its 3 GiB of NUL bytes.
    const QString file = dir.filePath("zeros.s2p");
    {
        QFile zeros(file);
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
        ASSERT_TRUE(zeros.resize(qint64(3) << 30));
    }
    ThruStep thru(nullptr, services);
    Recorder rec;
    rec.watch(thru.step.get(), &Step::finished, "finished");
    ErrorLog errors(thru.step.get(), &Step::error);
    thru.step->measureFromTouchstoneFile(file);
    drain(services.worker);
    EXPECT_EQ(rec.count("finished"), 1);
    EXPECT_EQ(thru.step->thruMeasured(), MeasureStatus::Error);
    ASSERT_FALSE(errors.texts.empty());
    const QString text = QString::fromStdString(joined(errors.texts));
    // The reason names the file, the first line and the 1048576-byte line limit.
    EXPECT_TRUE(text.contains(file + ", line 1: the line is longer than 1048576 bytes")) << text.toStdString();
    // The length bound shows that the reason does not echo the oversized token, only the path and
    // a short text.
    EXPECT_LT(text.size(), file.size() + 400) << text.toStdString();
}

TEST_F(TransmissionStepFromFile, ADroppedFileJobFinishesCancelled)
{
    ThruStep thru(nullptr, services);
    Recorder rec;
    rec.watch(thru.step.get(), &Step::finished, "finished");
    {
        WorkerHold hold(services.worker);
        thru.step->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), spec));
        // Clearing under the hold drops the queued file job before the worker can take it.
        services.worker.clear();
    }
    drain(services.worker);
    // A dropped job still emits finished once and cancels its progress row.
    EXPECT_EQ(rec.count("finished"), 1);
    ProgressWatcher *row = progressRow(services.progress, 0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isCanceled());
    EXPECT_EQ(thru.step->thruMeasured(), MeasureStatus::NONE);
}

TEST_F(TransmissionStepFromFile, AReleasedStepLivesUntilItsQueuedJobHasRun)
{
    ThruStep thru(nullptr, services);
    QPointer<TransmissionStep> watched(thru.step.get());
    Recorder rec;
    rec.watch(thru.step.get(), &Step::finished, "finished");
    {
        WorkerHold hold(services.worker);
        thru.step->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), spec));
        // Dropping the test's handle does not destroy the step while its job is queued: the
        // QPointer stays set after a flush.
        thru.step.reset();
        TestSupport::flush();
        EXPECT_TRUE(watched);
    }
    drain(services.worker);
    TestSupport::flush();
    EXPECT_EQ(rec.count("finished"), 1);
    // Once the job has run and events are flushed, the step is gone and the QPointer is null.
    EXPECT_FALSE(watched);
}

TEST_F(TransmissionStepFromFile, ClearingKeepsTheThruOffsetsAndSignalsTheZeroedReflectOffsets)
{
    ThruStep thru(nullptr, services);
    TransmissionStep &step = *thru.step;
    thru.step->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), spec));
    drain(services.worker);
    ASSERT_EQ(step.thruMeasured(), MeasureStatus::MEASURED);
    // The thru offsets set here must survive deleteData, unlike the reflect offsets.
    step.setLeftOffset(12.0);
    step.setAppliedFixtureOffset(true);

    Recorder rec;
    rec.watch(&step, &TransmissionStep::leftReflectOffsetChanged, "left");
    rec.watch(&step, &TransmissionStep::rightReflectOffsetChanged, "right");
    step.deleteData();
    // Each reflect offset signals once even though it is reset to zero.
    EXPECT_EQ(rec.count("left"), 1);
    EXPECT_EQ(rec.count("right"), 1);
    EXPECT_EQ(step.leftReflectOffset(), 0.0);
    EXPECT_EQ(step.thruMeasured(), MeasureStatus::NONE);
    EXPECT_FALSE(thru.a.port(0)->isMeasured());
    EXPECT_FALSE(thru.b.port(0)->isMeasured());
    EXPECT_EQ(step.leftOffset(), 12.0);
    EXPECT_TRUE(step.appliedFixtureOffset());
}

TEST_F(TransmissionStepFromFile, DestroyingTheStepEmptiesItsSides)
{
    ThruStep thru(nullptr, services);
    thru.step->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), spec));
    drain(services.worker);
    ASSERT_TRUE(thru.a.port(0)->isMeasured());
    // Destroying the step clears the models on both sides' ports.
    thru.step.reset();
    TestSupport::flush();
    EXPECT_FALSE(thru.a.port(0)->isMeasured());
    EXPECT_FALSE(thru.b.port(0)->isMeasured());
}

TEST(TransmissionStep, ReflectStateFollowsTheEnableFlagsAndReachesBothReflectMeasurers)
{
    struct Case
    {
        bool open, shortStandard;
        State state;
        int stateSignals;
    };
    // Defaults are open enabled and short disabled, shown below. Short is set before open, so the
    // third case goes OPEN, then OPEN_AND_SHORT, then SHORT, for two signals; the first case
    // changes nothing and signals nothing.
    const Case cases[] = {
        {true, false, State::OPEN, 0},
        {true, true, State::OPEN_AND_SHORT, 1},
        {false, true, State::SHORT, 2}, // open and short first, then short
        {false, false, State::NONE, 1},
    };
    for (const Case &c : cases) {
        // A fresh step for each case makes every signal count start from the defaults.
        Services services;
        ThruStep thru(nullptr, services);
        TransmissionStep &step = *thru.step;
        Recorder rec;
        rec.watch(&step, &TransmissionStep::reflectStateChanged, "state");
        step.setShortMeasurementEnable(c.shortStandard);
        step.setOpenMeasurementEnable(c.open);
        EXPECT_EQ(step.reflectState(), c.state) << c.open << c.shortStandard;
        EXPECT_EQ(rec.count("state"), c.stateSignals) << c.open << c.shortStandard;
        // Both reflect measurers receive the same state as the step.
        EXPECT_EQ(step.leftReflectMeasurer()->state(), c.state);
        EXPECT_EQ(step.rightReflectMeasurer()->state(), c.state);
    }

    // Writing the state directly leaves the flags as they are.
    Services services;
    ThruStep thru(nullptr, services);
    // Setting the state directly reaches the measurers, but the enable flags keep their defaults.
    thru.step->setReflectState(State::SHORT);
    EXPECT_TRUE(thru.step->openMeasurementEnable());
    EXPECT_FALSE(thru.step->shortMeasurementEnable());
    EXPECT_EQ(thru.step->rightReflectMeasurer()->state(), State::SHORT);
}

TEST(TransmissionStep, ReflectStatusesNeedBothEnds)
{
    QTemporaryDir dir;
    Services services;
    // Both ends on analyser port 0, which the one-port file holds.
    ThruStep thru(nullptr, services, 0);
    TransmissionStep &step = *thru.step;
    const auto open =
        SParameterSource::fromFile(writeReflectFile(dir.filePath("open"), AnalyserSim::FixtureSpec(), 1.0));
    EXPECT_EQ(step.openMeasured(), MeasureStatus::NONE);
    // runOnWorker runs measureOpen on the worker and returns only after it has finished, so the
    // status can be read at once.
    MeasurementTest::runOnWorker(services.worker, [&] { step.leftReflectMeasurer()->measureOpen(open, nullptr); });
    // One end done and the other idle is no measurement.
    EXPECT_EQ(step.openMeasured(), MeasureStatus::Error);
    EXPECT_EQ(step.reflectCalculated(), MeasureStatus::Error);
    MeasurementTest::runOnWorker(services.worker, [&] { step.rightReflectMeasurer()->measureOpen(open, nullptr); });
    // With both ends measured, the open status and the calculated reflect status both become
    // MEASURED.
    EXPECT_EQ(step.openMeasured(), MeasureStatus::MEASURED);
    EXPECT_EQ(step.reflectCalculated(), MeasureStatus::MEASURED);
    EXPECT_EQ(step.shortMeasured(), MeasureStatus::NONE);
    // The reflect measurements do not count as the step's own status.
    EXPECT_EQ(step.getMeasureStatus(), MeasureStatus::NONE);
}

TEST(TransmissionStep, SettingsReachEveryMeasurerOnlyOnChange)
{
    Services services;
    ThruStep thru(nullptr, services);
    TransmissionStep &step = *thru.step;
    Recorder rec;
    rec.watch(&step, &Step::userDefZ0Changed, "z0");
    rec.watch(&step, &Step::calcMethodChanged, "method");
    // No signal fires here: a z0 only 1e-14 away from the current 50 counts as unchanged, and
    // TimeGate is already the method in use.
    step.setUserDefZ0(50.0 + 1e-14);
    step.setCalcMethod(Algorithms::CalcMethod::TimeGate);
    EXPECT_EQ(rec.count("z0"), 0);
    EXPECT_EQ(rec.count("method"), 0);

    step.setCalcMethod(Algorithms::CalcMethod::Filtering);
    step.setConversionT(Algorithms::Z0ConversionType::User);
    step.setUserDefZ0(75.0);
    // All three measurers (thru, left reflect and right reflect) receive the new method,
    // conversion type and z0.
    for (BaseMeasurer *m : std::initializer_list<BaseMeasurer *>{step.thruMeasurer(), step.leftReflectMeasurer(),
                                                                 step.rightReflectMeasurer()}) {
        EXPECT_EQ(m->calcMethod(), Algorithms::CalcMethod::Filtering);
        EXPECT_EQ(m->conversionT(), Algorithms::Z0ConversionType::User);
        EXPECT_EQ(m->userDefZ0(), 75.0);
    }
}

} // namespace
