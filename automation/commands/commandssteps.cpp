// The commands that run the measurement steps of the first set-up, switch
// their options, apply their offsets, and read the computed models of the
// fixture ports.

#include "automation/commands/commandsfunctions.h"

#include "measurement/dutstep.h"
#include "measurement/methodrules.h"
#include "measurement/qmlfixtureport.h"
#include "measurement/reflectionstep.h"
#include "measurement/transmissionstep.h"
#include "measurement/vnafixtureconnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <atomic>
#include <memory>

namespace Korvel {
namespace Automation {
namespace Commands {

namespace {

// Runs the action on the step of class T at the suffix, resolved on the GUI
// thread after the common checks.
template<typename T, typename Action>
void onStep(MainQmlBackend *root, NumericIndex index, Action action)
{
    act(root, [root, index, action] {
        const std::shared_ptr<T> step = resolveStep<T>(root, index);
        action(*step);
    });
}

// The same for an action that measures or deletes the models: 200 while a
// measurement or an action runs. (An offset is queued behind a running job
// instead, and its command waits for it.)
template<typename T, typename Action>
void onIdleStep(MainQmlBackend *root, NumericIndex index, Action action)
{
    actWhenIdle(root, [root, index, action] {
        const std::shared_ptr<T> step = resolveStep<T>(root, index);
        action(*step);
    });
}

// After a command that computed the step's models: 289 is queued, and the
// message goes on, when those models carry warnings (Step::warnings); a
// note marks nothing.
void queueNoticeCode(bool doubtful)
{
    if (doubtful)
        DeviceFunctions::queueCode(static_cast<int>(Code::ModelNotice));
}

// The code of a measurement that failed: 290 when the analyser link dropped
// during it or the analyser is not connected and ready after it, else 200;
// the window's notification list names the cause in words (GUI thread).
int measurementFailureCode(MainQmlBackend *root, bool linkDropped)
{
    const bool ready = deviceOf(root).isReady().value_or(false);
    return static_cast<int>(linkDropped || !ready ? Code::AnalyzerLinkLost : Code::ExecutionError);
}

// onIdleStep for a measurement, whose action measures and tells whether the
// step holds what it measured. It failed when it did not, or when the step
// reported an error meanwhile (the analyser state could not be saved, so
// nothing was measured and older models stand; or it could not be put back
// after). A failure queues the code of its cause, and doubtful models 289;
// neither ends the message, so a MEASured? sent behind it in the same
// message still answers.
template<typename T, typename Action>
void measureOnStep(MainQmlBackend *root, NumericIndex index, Action action)
{
    bool doubtful = false;
    int failure = 0;
    // The parser thread waits while the action runs: the flags are set
    // before they are read.
    actWhenIdle(root, [root, index, action, &doubtful, &failure] {
        const std::shared_ptr<T> step = resolveStep<T>(root, index);
        // Errors come from the step worker too: noted where they are sent.
        auto reported = std::make_shared<std::atomic<bool>>(false);
        const QMetaObject::Connection watch = QObject::connect(
            step.get(), &Step::error, step.get(), [reported] { reported->store(true); }, Qt::DirectConnection);
        // The link's states reach this thread while the step waits, before
        // the step's job is told done.
        bool linkDropped = false;
        SyncedVnaDevice &device = deviceOf(root);
        const QMetaObject::Connection link = QObject::connect(&device, &SyncedVnaDevice::stateChanged, &device,
                                                              [&linkDropped](QAbstractSocket::SocketState state) {
                                                                  if (state == QAbstractSocket::UnconnectedState)
                                                                      linkDropped = true;
                                                              });
        const bool measured = action(*step);
        QObject::disconnect(watch);
        QObject::disconnect(link);
        if (!measured || reported->load())
            failure = measurementFailureCode(root, linkDropped);
        doubtful = step->hasWarnings();
    });
    if (failure)
        DeviceFunctions::queueCode(failure);
    queueNoticeCode(doubtful);
}

// A standard's measurement succeeded when it was read and the models it
// completes (if any) were calculated.
bool standardMeasured(MeasureEnums::MeasureStatus read, MeasureEnums::MeasureStatus calculated)
{
    return read == MeasureEnums::MeasureStatus::MEASURED && calculated != MeasureEnums::MeasureStatus::Error;
}

// 271 while the method cannot calculate a 1x-reflect (the step refuses it
// as well, and tells the window why).
void checkReflectCalculated(const Step &step)
{
    if (!MethodRules::calculatesReflect(step.calcMethod()))
        fail(Code::InvalidCalculationMethod);
}

// One text of an answer: in double quotes, a quote inside doubled, on one
// line.
QString quoted(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

template<typename T, typename Query>
void answerOnStep(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex index, Query query)
{
    answer(root, functions, [root, index, query] {
        const std::shared_ptr<T> step = resolveStep<T>(root, index);
        return query(*step);
    });
}

void checkFixtureOffsetApplied(const Step &step)
{
    if (!step.appliedFixtureOffset())
        fail(Code::OffsetNotEnabled);
}

void checkReflectsOffsetApplied(const TransmissionStep &step)
{
    if (!step.appliedReflectsOffset())
        fail(Code::ReflectionOffsetNotEnabled);
}

template<typename T>
void checkOpenEnabled(const T &step)
{
    if (!step.openMeasurementEnable())
        fail(Code::OpenNotEnabled);
}

template<typename T>
void checkShortEnabled(const T &step)
{
    if (!step.shortMeasurementEnable())
        fail(Code::ShortNotEnabled);
}

// The model of a fixture port of the first set-up for a result query, behind
// the side's guards and the port index check.
QmlFixturePort &resultPort(MainQmlBackend *root, Side side, Kind kind, NumericIndex index)
{
    const VNAFixtureConnection &connection = guardedConnection(root, side, kind);
    checkFixturePort(connection, index.value);
    return fixturePortModel(connection, index.value);
}

void checkPortMeasured(const QmlFixturePort &port)
{
    if (!port.values().isMeasured)
        fail(Code::StepNotMeasured);
}

QString requiredValue(const std::optional<double> &value, Code code)
{
    if (!value)
        fail(code);
    return formatDouble(*value);
}

enum class LowPass { NotNeeded, Needed };

// Answers a query on a measured result port of the first set-up; answers
// from the low-pass transforms check first that the sweep allows them.
template<typename Query>
void answerOnResultPort(MainQmlBackend *root, DeviceFunctions *functions, Side side, Kind kind, NumericIndex port,
                        LowPass lowPass, Query query)
{
    answer(root, functions, [root, side, kind, port, lowPass, query] {
        QmlFixturePort &model = resultPort(root, side, kind, port);
        if (lowPass == LowPass::Needed)
            checkLowPassUsable(root);
        checkPortMeasured(model);
        return query(model);
    });
}

} // namespace

// --- measuring -------------------------------------------------------------
// A step waits for its own measurement, so these end when it is over.

void measureDut(MainQmlBackend *root, NumericIndex step)
{
    measureOnStep<DutStep>(root, step, [](DutStep &dut) {
        dut.measureFromVna();
        return dut.dutMeasured() == MeasureEnums::MeasureStatus::MEASURED;
    });
}

void measureThru(MainQmlBackend *root, NumericIndex step)
{
    measureOnStep<TransmissionStep>(root, step, [](TransmissionStep &thru) {
        thru.measureFromVna();
        return thru.thruMeasured() == MeasureEnums::MeasureStatus::MEASURED;
    });
}

void measureReflectOpen(MainQmlBackend *root, NumericIndex step)
{
    measureOnStep<ReflectionStep>(root, step, [](ReflectionStep &reflect) {
        checkOpenEnabled(reflect);
        checkReflectCalculated(reflect);
        reflect.measureOpenFromVna();
        return standardMeasured(reflect.openMeasured(), reflect.calculated());
    });
}

void measureReflectShort(MainQmlBackend *root, NumericIndex step)
{
    measureOnStep<ReflectionStep>(root, step, [](ReflectionStep &reflect) {
        checkShortEnabled(reflect);
        checkReflectCalculated(reflect);
        reflect.measureShortFromVna();
        return standardMeasured(reflect.shortMeasured(), reflect.calculated());
    });
}

void measureThruReflectOpen(MainQmlBackend *root, NumericIndex step)
{
    measureOnStep<TransmissionStep>(root, step, [](TransmissionStep &thru) {
        checkMeasured(thru);
        checkReflectsOffsetApplied(thru);
        checkOpenEnabled(thru);
        checkReflectCalculated(thru);
        thru.measureOpenFromVna();
        return standardMeasured(thru.openMeasured(), thru.reflectCalculated());
    });
}

void measureThruReflectShort(MainQmlBackend *root, NumericIndex step)
{
    measureOnStep<TransmissionStep>(root, step, [](TransmissionStep &thru) {
        checkMeasured(thru);
        checkReflectsOffsetApplied(thru);
        checkShortEnabled(thru);
        checkReflectCalculated(thru);
        thru.measureShortFromVna();
        return standardMeasured(thru.shortMeasured(), thru.reflectCalculated());
    });
}

// --- offsets ---------------------------------------------------------------
// A step queues its offset job without waiting; the command waits for it,
// so the models are moved when it ends and a later query reads them whole.
// An offset the models refuse (one that would shorten a fixture below
// nothing) is 222: the step's offsets and models are put back as they were.

namespace {

// Waits for the jobs already queued on the step (an offset the window
// applies, a calculation) and takes their calls into this thread: their
// outcome, a refusal among them, is theirs and not the next command's.
void settle(Step &step)
{
    waitForStepWorker(step);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Runs set, which sets and applies offsets, and waits for them; false when
// a model refused its offset. A port tells the set-up by a call the step
// worker queued to this thread: the queued calls are delivered here first.
template<typename Set>
bool offsetTaken(MainQmlBackend *root, Step &step, Set set)
{
    VukAlgorithmsSetup &setup = firstSetupOf(root);
    settle(step);
    bool refused = false;
    const QMetaObject::Connection watch =
        QObject::connect(&setup, &VukAlgorithmsSetup::error, &setup, [&refused] { refused = true; });
    set();
    waitForStepWorker(step);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QObject::disconnect(watch);
    return !refused;
}

} // namespace

void applyReflectOffset(MainQmlBackend *root, NumericIndex step, double offset)
{
    bool doubtful = false;
    onStep<ReflectionStep>(root, step, [root, offset, &doubtful](ReflectionStep &reflect) {
        settle(reflect);
        checkMeasured(reflect);
        checkFixtureOffsetApplied(reflect);
        const double before = reflect.offset();
        const auto apply = [root, &reflect](double value) {
            return offsetTaken(root, reflect, [&reflect, value] {
                reflect.setOffset(value);
                reflect.applyOffset(true);
            });
        };
        if (!apply(offset)) {
            apply(before);
            fail(Code::DataOutOfRange);
        }
        doubtful = reflect.hasWarnings();
    });
    queueNoticeCode(doubtful);
}

void applyThruOffsets(MainQmlBackend *root, NumericIndex step, double leftOffset, double rightOffset)
{
    bool doubtful = false;
    onStep<TransmissionStep>(root, step, [root, leftOffset, rightOffset, &doubtful](TransmissionStep &thru) {
        settle(thru);
        checkMeasured(thru);
        checkFixtureOffsetApplied(thru);
        const double leftBefore = thru.leftOffset();
        const double rightBefore = thru.rightOffset();
        const auto apply = [root, &thru](double left, double right) {
            return offsetTaken(root, thru, [&thru, left, right] {
                thru.setLeftOffset(left);
                thru.setRightOffset(right);
                thru.applyThruOffset(true);
            });
        };
        if (!apply(leftOffset, rightOffset)) {
            apply(leftBefore, rightBefore);
            fail(Code::DataOutOfRange);
        }
        doubtful = thru.hasWarnings();
    });
    queueNoticeCode(doubtful);
}

// --- options ---------------------------------------------------------------

void setReflectApproximation(MainQmlBackend *root, NumericIndex step, bool enabled)
{
    onStep<ReflectionStep>(root, step, [enabled](ReflectionStep &reflect) { reflect.setUseCompensation(enabled); });
}

// The offset switches do what the window's boxes do: the models take the
// step's offsets on or off with the switch (so what Apply hands the analyser
// carries an offset exactly when the window shows it applied), and the
// command waits for them. A model that refuses the offset is 222.
void setReflectOffsetApplied(MainQmlBackend *root, NumericIndex step, bool applied)
{
    onStep<ReflectionStep>(root, step, [root, applied](ReflectionStep &reflect) {
        settle(reflect);
        checkMeasured(reflect);
        if (!offsetTaken(root, reflect, [&reflect, applied] { reflect.applyOffset(applied); }))
            fail(Code::DataOutOfRange);
    });
}

void setReflectOpenEnabled(MainQmlBackend *root, NumericIndex step, bool enabled)
{
    onStep<ReflectionStep>(root, step,
                           [enabled](ReflectionStep &reflect) { reflect.setOpenMeasurementEnable(enabled); });
}

void setReflectShortEnabled(MainQmlBackend *root, NumericIndex step, bool enabled)
{
    onStep<ReflectionStep>(root, step,
                           [enabled](ReflectionStep &reflect) { reflect.setShortMeasurementEnable(enabled); });
}

// A thru's offsets and its reflect offsets exclude each other, as in the
// window: the step's switches take the other off the models first, and
// leave the models alone when the one switched off is off.
void setThruOffsetApplied(MainQmlBackend *root, NumericIndex step, bool applied)
{
    onStep<TransmissionStep>(root, step, [root, applied](TransmissionStep &thru) {
        settle(thru);
        checkMeasured(thru);
        if (!offsetTaken(root, thru, [&thru, applied] { thru.switchThruOffset(applied); }))
            fail(Code::DataOutOfRange);
    });
}

void setThruReflectOffsetApplied(MainQmlBackend *root, NumericIndex step, bool applied)
{
    onStep<TransmissionStep>(root, step, [root, applied](TransmissionStep &thru) {
        settle(thru);
        checkMeasured(thru);
        if (!offsetTaken(root, thru, [&thru, applied] { thru.switchReflectOffset(applied); }))
            fail(Code::DataOutOfRange);
    });
}

void setThruReflectOpenEnabled(MainQmlBackend *root, NumericIndex step, bool enabled)
{
    onStep<TransmissionStep>(root, step, [enabled](TransmissionStep &thru) {
        checkMeasured(thru);
        checkReflectsOffsetApplied(thru);
        thru.setOpenMeasurementEnable(enabled);
    });
}

void setThruReflectShortEnabled(MainQmlBackend *root, NumericIndex step, bool enabled)
{
    onStep<TransmissionStep>(root, step, [enabled](TransmissionStep &thru) {
        checkMeasured(thru);
        checkReflectsOffsetApplied(thru);
        thru.setShortMeasurementEnable(enabled);
    });
}

// --- step queries and data -------------------------------------------------

void stepCount(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] { return formatInt(firstSetupOf(root).steps().size()); });
}

void stepMeasured(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex step)
{
    // The outcome of a measurement is asked for most when the analyser link
    // has just dropped: answered from the step whatever the link does.
    checkRoot(root);
    functions->sendAnswer(
        runQueryOnObjectThread(root, [root, step] { return formatFlag(isMeasured(*resolveStep<Step>(root, step))); }));
}

void stepType(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex step)
{
    answerOnStep<Step>(root, functions, step, [](const Step &s) {
        if (dynamic_cast<const TransmissionStep *>(&s))
            return QStringLiteral("TRANSMISSION");
        if (dynamic_cast<const ReflectionStep *>(&s))
            return QStringLiteral("REFLECT");
        if (dynamic_cast<const DutStep *>(&s))
            return QStringLiteral("DUT");
        fail(Code::StepTypeNotDefined);
    });
}

// The program's own state: answered also while the analyser is not ready.
void stepNotices(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex step)
{
    checkRoot(root);
    functions->sendAnswer(runQueryOnObjectThread(root, [root, step] {
        const QList<Algorithms::ModelNotice> notices = resolveStep<Step>(root, step)->warnings();
        QStringList answer{formatInt(notices.size())};
        for (const Algorithms::ModelNotice &notice : notices)
            answer.append(quoted(notice.summary));
        return answer.join(QLatin1Char(','));
    }));
}

void deleteStepData(MainQmlBackend *root, NumericIndex step)
{
    onIdleStep<Step>(root, step, [](Step &s) {
        if (dynamic_cast<const DutStep *>(&s))
            fail(Code::DeleteError);
        s.deleteData();
    });
}

// --- fixture port results --------------------------------------------------

template<Side S, Kind K>
void portGating(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex port)
{
    answerOnResultPort(root, functions, S, K, port, LowPass::NotNeeded, [](QmlFixturePort &model) {
        return requiredValue(model.values().gatingValue, Code::InvalidGating);
    });
}

template<Side S, Kind K>
void portGatingTrace(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex port)
{
    answerOnResultPort(root, functions, S, K, port, LowPass::NotNeeded,
                       [](QmlFixturePort &model) { return formatTrace(*model.gatingSeries()); });
}

template<Side S, Kind K>
void portImpedance(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex port)
{
    answerOnResultPort(root, functions, S, K, port, LowPass::Needed, [](QmlFixturePort &model) {
        return requiredValue(model.values().impedance, Code::InvalidImpedance);
    });
}

template<Side S, Kind K>
void portImpedanceTrace(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex port)
{
    answerOnResultPort(root, functions, S, K, port, LowPass::Needed,
                       [](QmlFixturePort &model) { return formatTrace(*model.stepResponseSeries()); });
}

template<Side S, Kind K>
void portLength(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex port)
{
    answerOnResultPort(root, functions, S, K, port, LowPass::NotNeeded, [](QmlFixturePort &model) {
        return requiredValue(model.values().length, Code::InvalidElectricalLength);
    });
}

template<Side S, Kind K>
void portLengthTrace(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex port)
{
    answerOnResultPort(root, functions, S, K, port, LowPass::NotNeeded,
                       [](QmlFixturePort &model) { return formatTrace(*model.impulseResponseSeries()); });
}

#define VUK_RESULT_QUERIES(SIDE, KIND)                                                                                 \
    template void portGating<SIDE, KIND>(MainQmlBackend *, DeviceFunctions *, NumericIndex);                           \
    template void portGatingTrace<SIDE, KIND>(MainQmlBackend *, DeviceFunctions *, NumericIndex);                      \
    template void portImpedance<SIDE, KIND>(MainQmlBackend *, DeviceFunctions *, NumericIndex);                        \
    template void portImpedanceTrace<SIDE, KIND>(MainQmlBackend *, DeviceFunctions *, NumericIndex);                   \
    template void portLength<SIDE, KIND>(MainQmlBackend *, DeviceFunctions *, NumericIndex);                           \
    template void portLengthTrace<SIDE, KIND>(MainQmlBackend *, DeviceFunctions *, NumericIndex);

VUK_RESULT_QUERIES(Side::Left, Kind::Main)
VUK_RESULT_QUERIES(Side::Left, Kind::Aux)
VUK_RESULT_QUERIES(Side::Right, Kind::Main)
VUK_RESULT_QUERIES(Side::Right, Kind::Aux)

#undef VUK_RESULT_QUERIES

} // namespace Commands
} // namespace Automation
} // namespace Korvel
