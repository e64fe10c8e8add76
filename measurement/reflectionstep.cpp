/*
 * Runs the reflection step's open and short measurements and keeps the step's properties in line
 * with its ReflectionMeasurer. A request passes the calc-method check and admission, then runs as
 * a step task: an analyser read keeps the device state saved around it, a file read does not.
 * runMeasure hands the source to the measurer and clears the applied-offset flag. The measurer's
 * status signals come back as the step's open, short and calculated changes, each of which also
 * raises isMeasuredChanged. An offset is applied only once the calculation is Done, port by port
 * over the side's data.
 */
#include "measurement/reflectionstep.h"

#include "algorithms/vectorhelpers.h"
#include "device/taskprogress.h"
#include "measurement/connections.h"
#include "measurement/logging.h"
#include "measurement/measuredfixtureport.h"
#include "measurement/methodrules.h"
#include "measurement/qmlfixtureport.h"
#include "measurement/reflectionmeasurer.h"
#include "measurement/sparametersource.h"
#include "measurement/stepoffsets.h"
#include "measurement/vnafixtureconnection.h"

#include <QDebug>

ReflectionStep::ReflectionStep(ConnectionReflect *connection, SyncedVnaDevice *device, WorkerThread *worker,
                               ProgressManager *progressManager, QObject *parent)
    : OpenShortStep(device, worker, progressManager, parent),
      m_connection(connection),
      m_measurer(new ReflectionMeasurer(connection, device, this))
{
    // Registering the enum by name lets it travel through queued signal connections and property
    // bindings that use that name.
    qRegisterMetaType<MeasureEnums::FixturePossibleState>("MeasureEnums::FixturePossibleState");
    // The step becomes the connection's parent, so Qt deletes the connection with the step.
    if (m_connection)
        m_connection->setParent(this);

    connect(m_measurer, &BaseMeasurer::error, this, &Step::error);
    tellNoticesOf(m_measurer);
    // The step's notices are those its side's models carry: a port taken
    // off the fixture takes its notices along.
    if (m_connection && m_connection->fixt())
        connect(m_connection->fixt(), &VNAFixtureConnection::noticesChanged, this, &Step::noticesChanged);
    // Calc method, conversion and user Z0 changes on the step reach the measurer as they happen,
    // so a later run uses the current settings.
    connect(this, &Step::calcMethodChanged, m_measurer, &BaseMeasurer::setCalcMethod);
    connect(this, &Step::conversionTChanged, m_measurer, &BaseMeasurer::setConversionT);
    connect(this, &Step::userDefZ0Changed, m_measurer, &BaseMeasurer::setUserDefZ0);
    // A cancel reaches the measurer at once, as for the thru.
    connect(this, &Step::interrupted, m_measurer, &BaseMeasurer::interrupt, Qt::DirectConnection);
    // The measurer's state is the source of truth: the step only relays its change.
    connect(m_measurer, &ReflectionMeasurer::stateChanged, this, &ReflectionStep::stateChanged);
    connect(m_measurer, &ReflectionMeasurer::openStatusChanged, this, [this](Status st) {
        qCDebug(lcMeasurement) << "OPEN STATUS" << int(st);
        emit openMeasuredChanged();
    });
    connect(m_measurer, &ReflectionMeasurer::shortStatusChanged, this, [this](Status st) {
        qCDebug(lcMeasurement) << "SHORT STATUS" << int(st);
        emit shortMeasuredChanged();
    });
    connect(m_measurer, &ReflectionMeasurer::calculatingStatusChanged, this, [this](Status st) {
        qCDebug(lcMeasurement) << "TUPA STATUS" << int(st);
        emit calculatedChanged();
    });
    connect(this, &ReflectionStep::openMeasuredChanged, this, &Step::isMeasuredChanged);
    connect(this, &ReflectionStep::shortMeasuredChanged, this, &Step::isMeasuredChanged);
    connect(this, &ReflectionStep::calculatedChanged, this, &Step::isMeasuredChanged);
    // The measurer is the context object, so this lambda is dropped with it; compensation on
    // selects the Model elimination and off selects TimeGate.
    connect(this, &ReflectionStep::useCompensationChanged, m_measurer, [this](bool on) {
        m_measurer->setSignalType(on ? Algorithms::MaxSignalEliminationType::Model
                                     : Algorithms::MaxSignalEliminationType::TimeGate);
    });
}

ReflectionStep::~ReflectionStep()
{
    // Unless the step reports itself released, its side's ports are reset as the step goes.
    if (!isReleased())
        resetSides();
}

std::vector<VNAFixtureConnection *> ReflectionStep::ownedSides() const
{
    // Without a connection the step owns no side; with one, it owns exactly the connection's
    // single fixture side.
    if (!m_connection)
        return {};
    return {m_connection->fixt()};
}

QObject *ReflectionStep::connection() const
{
    return m_connection;
}

MeasureEnums::MeasureStatus ReflectionStep::getMeasureStatus() const
{
    // The step counts as measured only when the side is calculated, not when just one standard has
    // been read.
    return calculated();
}

MeasureEnums::MeasureType ReflectionStep::measureType() const
{
    return MeasureEnums::MeasureType::REFLECT;
}

// The side argument is unused: the step has one side.
void ReflectionStep::movePlane(MeasureEnums::FixtureSide, double offset)
{
    // One side: the offset is stored even before the calculation, which
    // applyOffset waits for.
    setOffset(offset);
    applyOffset(true);
}

QList<Algorithms::ModelNotice> ReflectionStep::calculationNotices() const
{
    QList<Algorithms::ModelNotice> list;
    // Ports are visited in the side's order; null ports and ports without a calculation notice add
    // nothing, so the list may be shorter than the port count.
    VNAFixtureConnection *side = m_connection ? m_connection->fixt() : nullptr;
    if (!side)
        return list;
    for (const auto &port : side->measureData().items())
        if (port)
            if (const auto notice = port->calculationNotice())
                list.append(*notice);
    return list;
}

MeasureEnums::FixturePossibleState ReflectionStep::state() const
{
    return m_measurer->state();
}

void ReflectionStep::setState(MeasureEnums::FixturePossibleState state)
{
    m_measurer->setState(state);
}

void ReflectionStep::selectedStandardsChanged()
{
    // The selected standards map straight to the measurer's state, so open, short or both decide
    // which runs the calculation waits for.
    m_measurer->setState(selectedStandards());
}

void ReflectionStep::setUseCompensation(bool useCompensation)
{
    // Emitting only on a real change keeps the measurer's signal type from being reset needlessly.
    if (useCompensation == m_useCompensation)
        return;
    m_useCompensation = useCompensation;
    emit useCompensationChanged(useCompensation);
}

MeasureEnums::MeasureStatus ReflectionStep::openMeasured() const
{
    return measureStatusOf(m_measurer->openStatus());
}

MeasureEnums::MeasureStatus ReflectionStep::shortMeasured() const
{
    return measureStatusOf(m_measurer->shortStatus());
}

MeasureEnums::MeasureStatus ReflectionStep::calculated() const
{
    return measureStatusOf(m_measurer->calculatingStatus());
}

void ReflectionStep::clearData()
{
    // The measurer clears its readers, raw data and the side's ports first; resetSides then resets
    // the step's sides.
    m_measurer->reset();
    resetSides();
}

void ReflectionStep::measureOpenFromVna()
{
    measure(false, nullptr);
}

void ReflectionStep::measureShortFromVna()
{
    measure(true, nullptr);
}

void ReflectionStep::measureOpenFromTouchstone(const QString &file)
{
    measure(false, &file);
}

void ReflectionStep::measureShortFromTouchstone(const QString &file)
{
    measure(true, &file);
}

void ReflectionStep::measure(bool isShort, const QString *filePath)
{
    // A calc method that calculates no reflection is refused before admission, so nothing is
    // queued.
    if (!MethodRules::calculatesReflect(calcMethod())) {
        emit error(MethodRules::reflectRefusal());
        return;
    }
    // A file read may queue behind a running task; an analyser read is refused while the step is
    // busy.
    if (!admitRequest(filePath ? Admission::QueueBehind : Admission::RefuseWhileBusy))
        return;
    const QString name = isShort ? tr("Reflection Short") : tr("Reflection Open");
    if (!filePath) {
        // The analyser run gets six progress steps, the file run four.
        const Progress progress = createProgress(name, 6);
        SyncedVnaDevice *analyser = device();
        runWithSavedDeviceState([this, progress, analyser,
                                 isShort] { runMeasure(SParameterSource::fromDevice(analyser), isShort, progress); },
                                progress);
        return;
    }
    const Progress progress = createProgress(name, 4);
    // The path is copied because filePath points at the caller's argument, which does not outlive
    // the queued task.
    const QString path = *filePath;
    runStepTask([this, progress, path, isShort] { runMeasure(SParameterSource::fromFile(path), isShort, progress); },
                progress);
}

void ReflectionStep::runMeasure(const SParameterSource &source, bool isShort, const Progress &progress)
{
    if (isShort)
        m_measurer->measureShort(source, progress.get());
    else
        m_measurer->measureOpen(source, progress.get());
    // The run replaced the models with ones that carry no offset.
    setAppliedFixtureOffset(false);
}

using StepOffsets::toSeconds;

void ReflectionStep::setOffset(double offset)
{
    qCWarning(lcMeasurement) << "Floating point comparison needs context sanity check";
    if (Algorithms::fuzzyEqual(offset, m_offset))
        return;
    m_offset = offset;
    emit offsetChanged(offset);
}

void ReflectionStep::applyOffset(bool val)
{
    // Before the calculation is Done there are no models to move; the stored offset waits until
    // applyOffset is called again.
    if (m_measurer->calculatingStatus() != Status::Done)
        return;
    if (!admitRequest(Admission::QueueBehind))
        return;
    const Progress progress = createProgress(tr("Reflection offset"), 1);
    // val selects the plane: with m_offset 25 and val true the models move by 25 ps; with val
    // false they are set back by applying 0 ps.
    const double picoseconds = val ? m_offset : 0.0;
    runStepTask(
        [this, progress, val, picoseconds] {
            progress->step(tr("Applying offset"));
            // The flag tells what the models carry: it changes only with them.
            if (applySideOffset(picoseconds)) {
                setAppliedFixtureOffset(val);
            } else {
                // On failure the progress is cancelled and the flag's signal is re-emitted with
                // the flag unchanged, so views reread it.
                progress->cancel();
                emit flagAppliedFixtureOffsetChanged();
            }
        },
        progress);
}

bool ReflectionStep::applySideOffset(double picoseconds)
{
    // Picoseconds are converted to seconds before reaching the port data.
    const double seconds = toSeconds(picoseconds);
    VNAFixtureConnection *side = m_connection ? m_connection->fixt() : nullptr;
    if (!side)
        return false;
    try {
        // Ports are offset in order and the loop stops at the first failure, so earlier ports keep
        // the new offset while later ones are untouched.
        for (const auto &port : side->measureData().items()) {
            if (!port->measureData()->applyOffset(seconds)) {
                emit error(tr("Cannot apply the offset") + StepOffsets::secondsText(seconds));
                return false;
            }
            tellOffsetNotice(port.get());
        }
    } catch (const std::exception &e) {
        emit error(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
