/*
 * Drives the thru measurement of a transmission connection together with open and short reflect
 * measurements taken on copies of its two sides. One TransmissionMeasurer writes the models of the
 * real sides, while two ReflectionMeasurers calculate models of the copies only, so that
 * computeReflectOffsets can turn their mean delays into reflect offsets. Either the thru offsets
 * or the reflect offsets can be applied to the thru models, never both, through applySidesOffsets
 * on the worker. Requests pass admitRequest before any job is queued, and measurer statuses feed
 * the step's status signals and isMeasuredChanged.
 */
#include "measurement/transmissionstep.h"

#include "algorithms/dutcorrection.h"
#include "algorithms/messages.h"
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
#include "measurement/transmissionmeasurer.h"
#include "measurement/vnafixtureconnection.h"

#include <QDebug>

#include <algorithm>

#include <exception>
#include <utility>

namespace {

// Two measurers' statuses as one: both done, both idle, otherwise failed
// (one done and one idle included).
MeasureEnums::MeasureStatus combined(Status left, Status right)
{
    if (left == Status::Done && right == Status::Done)
        return MeasureEnums::MeasureStatus::MEASURED;
    if (left == Status::NotMeasured && right == Status::NotMeasured)
        return MeasureEnums::MeasureStatus::NONE;
    return MeasureEnums::MeasureStatus::Error;
}

} // namespace

TransmissionStep::TransmissionStep(ConnectionTransmisson *connection, SyncedVnaDevice *device, WorkerThread *worker,
                                   ProgressManager *progressManager, QObject *parent)
    : OpenShortStep(device, worker, progressManager, parent),
      m_connection(connection),
      m_thruMeasurer(new TransmissionMeasurer(connection, device, this)),
      m_leftReflectMeasurer(new ReflectionMeasurer(nullptr, device, this)),
      m_rightReflectMeasurer(new ReflectionMeasurer(nullptr, device, this))
{
    // Registered so the state type can travel through queued signal connections.
    qRegisterMetaType<MeasureEnums::FixturePossibleState>("MeasureEnums::FixturePossibleState");
    if (m_connection) {
        // The step becomes the connection's QObject parent.
        m_connection->setParent(this);
        // The copies start as blank counterparts of the real sides, and they stay null when a side
        // is missing.
        if (m_connection->left())
            m_leftCopy = m_connection->left()->create();
        if (m_connection->right())
            m_rightCopy = m_connection->right()->create();
    }
    Algorithms::ProcessInputParameters *parameters = m_connection ? m_connection->parameters() : nullptr;
    // Each reflect connection is a child of its measurer, wraps one copy and shares the
    // transmission connection's parameters.
    m_leftReflectMeasurer->setConnection(new ConnectionReflect(m_leftCopy, parameters, m_leftReflectMeasurer));
    m_rightReflectMeasurer->setConnection(new ConnectionReflect(m_rightCopy, parameters, m_rightReflectMeasurer));
    m_leftReflectMeasurer->setState(m_reflectState);
    m_rightReflectMeasurer->setState(m_reflectState);

    // The setting and error signals are wired the same way for all three measurers.
    for (BaseMeasurer *measurer :
         {static_cast<BaseMeasurer *>(m_thruMeasurer), static_cast<BaseMeasurer *>(m_leftReflectMeasurer),
          static_cast<BaseMeasurer *>(m_rightReflectMeasurer)}) {
        connect(measurer, &BaseMeasurer::error, this, &Step::error);
        connect(this, &Step::calcMethodChanged, measurer, &BaseMeasurer::setCalcMethod);
        connect(this, &Step::conversionTChanged, measurer, &BaseMeasurer::setConversionT);
        connect(this, &Step::userDefZ0Changed, measurer, &BaseMeasurer::setUserDefZ0);
        // At once on the interrupting thread, while the job runs on the worker.
        connect(this, &Step::interrupted, measurer, &BaseMeasurer::interrupt, Qt::DirectConnection);
    }
    // The reflect measurers calculate models of the side copies only, to
    // take their delays: the thru's models are the step's.
    tellNoticesOf(m_thruMeasurer);
    // The step's notices are those its sides' models carry.
    for (VNAFixtureConnection *side : ownedSides())
        if (side)
            connect(side, &VNAFixtureConnection::noticesChanged, this, &Step::noticesChanged);
    connect(m_thruMeasurer, &TransmissionMeasurer::statusChanged, this, &TransmissionStep::thruMeasuredChanged);
    for (ReflectionMeasurer *measurer : {m_leftReflectMeasurer, m_rightReflectMeasurer}) {
        connect(measurer, &ReflectionMeasurer::openStatusChanged, this, &TransmissionStep::openMeasuredChanged);
        connect(measurer, &ReflectionMeasurer::shortStatusChanged, this, &TransmissionStep::shortMeasuredChanged);
        connect(measurer, &ReflectionMeasurer::calculatingStatusChanged, this,
                &TransmissionStep::reflectCalculatedChanged);
    }
    // Every status signal also raises isMeasuredChanged, so one signal covers any change.
    connect(this, &TransmissionStep::thruMeasuredChanged, this, &Step::isMeasuredChanged);
    connect(this, &TransmissionStep::openMeasuredChanged, this, &Step::isMeasuredChanged);
    connect(this, &TransmissionStep::shortMeasuredChanged, this, &Step::isMeasuredChanged);
    connect(this, &TransmissionStep::reflectCalculatedChanged, this, &Step::isMeasuredChanged);
}

// The copies are not QObject children, so they are deleted here by hand.
TransmissionStep::~TransmissionStep()
{
    if (!isReleased())
        resetSides();
    delete m_leftCopy;
    delete m_rightCopy;
}

// The list may hold null entries when a side is missing; callers check each one.
std::vector<VNAFixtureConnection *> TransmissionStep::ownedSides() const
{
    if (!m_connection)
        return {};
    return {m_connection->left(), m_connection->right()};
}

QObject *TransmissionStep::connection() const
{
    return m_connection;
}

// Only the thru decides the step's status; the reflect measurements do not change it.
MeasureEnums::MeasureStatus TransmissionStep::getMeasureStatus() const
{
    return thruMeasured();
}

MeasureEnums::MeasureType TransmissionStep::measureType() const
{
    return MeasureEnums::MeasureType::TRANSMISSION;
}

void TransmissionStep::movePlane(MeasureEnums::FixtureSide side, double offset)
{
    // The planes of a thru exist once it is calculated.
    if (thruMeasured() != MeasureEnums::MeasureStatus::MEASURED)
        return;
    // Any other side value leaves both offsets as they were, but the stored pair is still applied.
    if (side == MeasureEnums::FixtureSide::Right)
        setRightOffset(offset);
    else if (side == MeasureEnums::FixtureSide::Left)
        setLeftOffset(offset);
    // Both stored offsets are applied again, not only the side that moved.
    applyThruOffset(true);
}

QList<Algorithms::ModelNotice> TransmissionStep::calculationNotices() const
{
    // What the thru's models on the sides carry now, pair by pair: a run
    // that failed after its first pairs keeps their models, and so their
    // doubts; a cancelled or deleted run left none.
    QList<Algorithms::ModelNotice> list;
    VNAFixtureConnection *leftSide = m_connection ? m_connection->left() : nullptr;
    VNAFixtureConnection *rightSide = m_connection ? m_connection->right() : nullptr;
    if (!leftSide || !rightSide)
        return list;
    const auto &leftPorts = leftSide->measureData().items();
    const auto &rightPorts = rightSide->measureData().items();
    // Notices come out interleaved by index; with 2 left and 3 right ports the order is L0, R0,
    // L1, R1, R2.
    for (size_t i = 0; i < std::max(leftPorts.size(), rightPorts.size()); ++i)
        for (const auto *ports : {&leftPorts, &rightPorts})
            if (i < ports->size() && (*ports)[i])
                if (const auto notice = (*ports)[i]->calculationNotice())
                    list.append(*notice);
    return list;
}

MeasureEnums::MeasureStatus TransmissionStep::thruMeasured() const
{
    return measureStatusOf(m_thruMeasurer->status());
}

MeasureEnums::MeasureStatus TransmissionStep::openMeasured() const
{
    return combined(m_leftReflectMeasurer->openStatus(), m_rightReflectMeasurer->openStatus());
}

MeasureEnums::MeasureStatus TransmissionStep::shortMeasured() const
{
    return combined(m_leftReflectMeasurer->shortStatus(), m_rightReflectMeasurer->shortStatus());
}

MeasureEnums::MeasureStatus TransmissionStep::reflectCalculated() const
{
    return combined(m_leftReflectMeasurer->calculatingStatus(), m_rightReflectMeasurer->calculatingStatus());
}

void TransmissionStep::setLeftOffset(double offset)
{
    // A near-equal value neither replaces the stored one nor emits.
    if (Algorithms::fuzzyEqual(offset, m_leftOffset))
        return;
    m_leftOffset = offset;
    emit leftOffsetChanged();
}

void TransmissionStep::setRightOffset(double offset)
{
    if (Algorithms::fuzzyEqual(offset, m_rightOffset))
        return;
    m_rightOffset = offset;
    emit rightOffsetChanged();
}

void TransmissionStep::setAppliedReflectsOffset(bool applied)
{
    // exchange returns the previous flag, so the signal fires only when the flag actually flips.
    if (m_appliedReflectsOffset.exchange(applied) != applied)
        emit appliedReflectsOffsetChanged();
}

// Same as setReflectState, except that the state comes from the selected standards; both reflect
// measurers follow it.
void TransmissionStep::selectedStandardsChanged()
{
    const auto state = selectedStandards();
    if (state == m_reflectState)
        return;
    m_reflectState = state;
    emit reflectStateChanged(state);
    m_leftReflectMeasurer->setState(state);
    m_rightReflectMeasurer->setState(state);
}

void TransmissionStep::setReflectState(MeasureEnums::FixturePossibleState state)
{
    if (state == m_reflectState)
        return;
    m_reflectState = state;
    emit reflectStateChanged(state);
    m_leftReflectMeasurer->setState(state);
    m_rightReflectMeasurer->setState(state);
}

// The offsets are zeroed and the sides reset before either offset signal goes out, so listeners
// read the cleared values.
void TransmissionStep::clearData()
{
    m_thruMeasurer->clearResults();
    m_leftReflectMeasurer->reset();
    m_rightReflectMeasurer->reset();
    m_leftReflectOffset.store(0.0);
    m_rightReflectOffset.store(0.0);
    resetSides();
    emit leftReflectOffsetChanged();
    emit rightReflectOffsetChanged();
}

void TransmissionStep::measureFromVna()
{
    // A device run is refused while the step is busy, whereas a file run is queued behind the
    // current job.
    if (!admitRequest(Admission::RefuseWhileBusy))
        return;
    // The device run's progress gets two more steps than the measurer's own count.
    const Progress progress = createProgress(tr("Transmission"), m_thruMeasurer->stepCount() + 2);
    SyncedVnaDevice *analyser = device();
    runWithSavedDeviceState(
        [this, progress, analyser] { measureThru(SParameterSource::fromDevice(analyser), progress); }, progress);
}

void TransmissionStep::measureFromTouchstoneFile(const QString &filePath)
{
    if (!admitRequest(Admission::QueueBehind))
        return;
    const Progress progress = createProgress(tr("Transmission"), m_thruMeasurer->stepCount());
    runStepTask([this, progress, filePath] { measureThru(SParameterSource::fromFile(filePath), progress); }, progress);
}

void TransmissionStep::measureThru(const SParameterSource &source, const Progress &progress)
{
    const bool ok = m_thruMeasurer->execute(source, progress.get());
    // The run replaced the models with ones that carry no offset.
    setAppliedFixtureOffset(false);
    // A cancelled run leaves no models of the pairs it had already done.
    if (!ok && cancelRequested()) {
        // Cancelled: the models of the pairs already done are dropped.
        resetSides();
    } else if (!ok) {
        // A failed one keeps them: their doubts are told as a kept run's are.
        for (const Algorithms::ModelNotice &notice : calculationNotices())
            emit modelNotice(notice);
    }
}

using StepOffsets::toSeconds;

// Both offsets arrive in picoseconds and are converted to seconds.
bool TransmissionStep::applySidesOffsets(double leftPs, double rightPs)
{
    const double left = toSeconds(leftPs);
    const double right = toSeconds(rightPs);
    qCDebug(lcMeasurement) << "leftOffset" << left;
    qCDebug(lcMeasurement) << "Rightoffset" << right;
    VNAFixtureConnection *leftSide = m_connection ? m_connection->left() : nullptr;
    VNAFixtureConnection *rightSide = m_connection ? m_connection->right() : nullptr;
    if (!leftSide || !rightSide)
        return false;
    const auto &leftPorts = leftSide->measureData().items();
    const auto &rightPorts = rightSide->measureData().items();
    // Ports are paired by index, so sides of unequal length are refused before any model moves.
    if (leftPorts.size() != rightPorts.size()) {
        emit error(tr("zip containers size are not equal"));
        return false;
    }
    // Both sides move together or not at all: a model one side refuses
    // leaves the other side's as it was (the port tells why).
    for (size_t i = 0; i < leftPorts.size(); ++i) {
        for (const auto &[port, offset] :
             {std::pair{leftPorts[i].get(), left}, std::pair{rightPorts[i].get(), right}}) {
            if (const std::optional<QString> refusal = port->measureData()->offsetRefusal(offset)) {
                emit port->measureData()->error(*refusal);
                return false;
            }
        }
    }
    // Offsets are applied only after every port has accepted them, left then right for each index.
    try {
        // A port that refuses reports its own text.
        for (size_t i = 0; i < leftPorts.size(); ++i) {
            if (!leftPorts[i]->measureData()->applyOffset(left))
                return false;
            // The notice is told right after each port's model has moved.
            tellOffsetNotice(leftPorts[i].get());
            if (!rightPorts[i]->measureData()->applyOffset(right))
                return false;
            tellOffsetNotice(rightPorts[i].get());
        }
    } catch (const std::exception &e) {
        emit error(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TransmissionStep::applyThruOffset(bool val)
{
    // Without a calculated thru there are no models to move.
    if (m_thruMeasurer->status() != Status::Done)
        return;
    if (!admitRequest(Admission::QueueBehind))
        return;
    const Progress progress = createProgress(tr("Transmission offset"), 1);
    // Asking for false applies zero, which takes the thru offsets off the models.
    const double left = val ? m_leftOffset : 0.0;
    const double right = val ? m_rightOffset : 0.0;
    // Counts until the job has run or was dropped.
    std::shared_ptr<std::atomic<int>> askedFor;
    // Only a request to apply offsets is counted; the custom deleter runs once the last copy of
    // the job's lambda is gone, so the count falls only after the job has run or been dropped. The
    // deleter's captured pointer keeps the counter alive until then.
    if (val) {
        ++*m_thruOffsetsAskedFor;
        askedFor = std::shared_ptr<std::atomic<int>>(m_thruOffsetsAskedFor.get(),
                                                     [count = m_thruOffsetsAskedFor](std::atomic<int> *) { --*count; });
    }
    runStepTask(
        [this, progress, val, left, right, askedFor] {
            progress->step(tr("Applying offset"));
            // On success the flag follows val; on failure it stays as it was and its change signal
            // is sent again so views read it back.
            if (applySidesOffsets(left, right)) {
                setAppliedFixtureOffset(val);
            } else {
                progress->cancel();
                emit flagAppliedFixtureOffsetChanged();
            }
        },
        progress);
}

// Turning the thru offsets on first takes the reflect offsets off, keeping the two exclusive.
void TransmissionStep::switchThruOffset(bool on)
{
    if (!on) {
        takeThruOffsetOff();
        return;
    }
    takeReflectOffsetOff();
    applyThruOffset(true);
}

void TransmissionStep::switchReflectOffset(bool on)
{
    if (!on) {
        takeReflectOffsetOff();
        return;
    }
    // The flag is set before applying, so if the reflects are not yet calculated it stays set and
    // runReflectJob applies the offsets once they are computed.
    takeThruOffsetOff();
    setAppliedReflectsOffset(true);
    applyReflectOffset(true);
}

void TransmissionStep::takeThruOffsetOff()
{
    // A queued apply that has not yet run still counts, so it is cancelled out by the zero apply
    // even while the flag is off.
    if (!appliedFixtureOffset() && m_thruOffsetsAskedFor->load() == 0)
        return;
    // Without a calculated thru no model carries them: only the flag goes.
    if (m_thruMeasurer->status() == Status::Done)
        applyThruOffset(false);
    else
        setAppliedFixtureOffset(false);
}

void TransmissionStep::takeReflectOffsetOff()
{
    if (!appliedReflectsOffset())
        return;
    // The flag is cleared at once; the models are moved back only if the thru and both reflects
    // are calculated.
    setAppliedReflectsOffset(false);
    if (m_thruMeasurer->status() == Status::Done && reflectCalculated() == MeasureEnums::MeasureStatus::MEASURED)
        applyReflectOffset(false);
}

void TransmissionStep::applyReflectOffset(bool val)
{
    // Needs both copies' reflect calculations done, otherwise no reflect offsets exist.
    if (m_leftReflectMeasurer->calculatingStatus() != Status::Done
        || m_rightReflectMeasurer->calculatingStatus() != Status::Done)
        return;
    if (!admitRequest(Admission::QueueBehind))
        return;
    const Progress progress = createProgress(tr("Transmission offset"), 2);
    // The thru is checked on the calling thread before any job is queued.
    progress->step(tr("Check measure data"));
    if (m_thruMeasurer->status() != Status::Done) {
        emit error(tr("Fixture is not measured"));
        progress->cancel();
        return;
    }
    runStepTask(
        [this, progress, val] {
            progress->step(tr("Applying offset"));
            // The offsets are read when the job runs, so a computation queued before it is taken
            // into account.
            const double left = val ? leftReflectOffset() : 0.0;
            const double right = val ? rightReflectOffset() : 0.0;
            if (applySidesOffsets(left, right)) {
                setAppliedReflectsOffset(val);
            } else {
                progress->cancel();
                emit appliedReflectsOffsetChanged();
            }
        },
        progress);
}

void TransmissionStep::measureOpenFromVna()
{
    measureReflect(false, nullptr);
}

void TransmissionStep::measureShortFromVna()
{
    measureReflect(true, nullptr);
}

void TransmissionStep::measureOpenFromTouchstoneFile(const QString &filePath)
{
    measureReflect(false, &filePath);
}

void TransmissionStep::measureShortFromTouchstoneFile(const QString &filePath)
{
    measureReflect(true, &filePath);
}

void TransmissionStep::measureReflect(bool isShort, const QString *filePath)
{
    // The reflect offsets are taken from 1x-reflect models of the two ends.
    if (!MethodRules::calculatesReflect(calcMethod())) {
        emit error(MethodRules::reflectRefusal());
        return;
    }
    if (!admitRequest(Admission::RefuseWhileBusy))
        return;
    const QString name = isShort ? tr("Transmission Short") : tr("Transmission Open");
    // The side copies are GUI-thread objects: they are replaced here, after
    // the request was admitted (so no job of this program is using the old
    // ones) and before the job is queued, never by a call from the job into
    // this thread, which may be waiting for the job.
    if (!filePath) {
        // A device run has six progress steps and a file run four.
        const Progress progress = createProgress(name, 6);
        SyncedVnaDevice *analyser = device();
        runWithSavedDeviceState([this, progress, analyser,
                                 isShort] { runReflectJob(SParameterSource::fromDevice(analyser), isShort, progress); },
                                progress, [this] { replaceCopies(); });
        return;
    }
    const Progress progress = createProgress(name, 4);
    // The path is copied so the job does not hold a pointer to the caller's string.
    const QString path = *filePath;
    replaceCopies();
    runStepTask([this, progress, path, isShort] { runReflectJob(SParameterSource::fromFile(path), isShort, progress); },
                progress);
}

void TransmissionStep::runReflectJob(const SParameterSource &source, bool isShort, const Progress &progress)
{
    // Both ends are calculated with the settings of the run's start: an edit
    // made while one end is calculated reaches the next run, not the other
    // end.
    const BaseMeasurer::RunSettings settings = m_leftReflectMeasurer->takeRunSettings();

    // Old offsets are zeroed and announced before measuring, so no stale offset is shown during
    // the run.
    m_leftReflectOffset.store(0.0);
    m_rightReflectOffset.store(0.0);
    emit leftReflectOffsetChanged();
    emit rightReflectOffsetChanged();

    // The thru models go back without offset, so the thru offsets are no
    // longer applied. Without a calculated thru there is nothing to take
    // back. The reflect-offset choice stays: it holds for the offsets this
    // measurement computes (applied below once they are complete), and a
    // second standard measured after the first one still belongs to it.
    if (m_thruMeasurer->status() == Status::Done && applySidesOffsets(0.0, 0.0))
        setAppliedFixtureOffset(false);

    const auto measure = [&](ReflectionMeasurer *measurer) {
        if (isShort)
            measurer->measureShort(source, progress.get(), &settings);
        else
            measurer->measureOpen(source, progress.get(), &settings);
    };
    // The left end is measured first; a cancel after it leaves the right end unmeasured.
    measure(m_leftReflectMeasurer);
    if (cancelRequested())
        return;
    measure(m_rightReflectMeasurer);

    // Offsets are computed only when both ends have a calculated model, which a single standard
    // may not yet give.
    if (m_leftReflectMeasurer->calculatingStatus() != Status::Done
        || m_rightReflectMeasurer->calculatingStatus() != Status::Done)
        return;
    progress->step(tr("Calculate reflect offset"));
    if (!computeReflectOffsets()) {
        progress->cancel();
        return;
    }
    // When the reflect offsets are the chosen ones, they are applied as soon as they are computed.
    if (appliedReflectsOffset() && !applySidesOffsets(leftReflectOffset(), rightReflectOffset()))
        progress->cancel();
}

void TransmissionStep::replaceCopies()
{
    // The new copies and reflect connections are built first; each old reflect connection is
    // deleted after its measurer has the new one, and the old copies only after nothing refers to
    // them.
    VNAFixtureConnection *oldLeft = m_leftCopy;
    VNAFixtureConnection *oldRight = m_rightCopy;
    m_leftCopy = m_connection && m_connection->left() ? m_connection->left()->create() : nullptr;
    m_rightCopy = m_connection && m_connection->right() ? m_connection->right()->create() : nullptr;
    Algorithms::ProcessInputParameters *parameters = m_connection ? m_connection->parameters() : nullptr;
    for (auto [measurer, copy] :
         {std::pair(m_leftReflectMeasurer, m_leftCopy), std::pair(m_rightReflectMeasurer, m_rightCopy)}) {
        ConnectionReflect *old = measurer->connection();
        measurer->setConnection(new ConnectionReflect(copy, parameters, measurer));
        delete old;
        measurer->setState(m_reflectState);
    }
    delete oldLeft;
    delete oldRight;
}

QString TransmissionStep::analyserPortMismatch() const
{
    // Offsets of standards read at other analyser ports than the thru would
    // move the thru models by another fixture's difference.
    const auto mismatch = [](const VNAFixtureConnection *copy, const VNAFixtureConnection *side, bool left) -> QString {
        // Only indexes present on both fixtures are compared, and ports unmeasured on either side
        // are skipped.
        const uint n = copy && side && copy->fixture() && side->fixture()
                           ? std::min(copy->fixture()->portsCount(), side->fixture()->portsCount())
                           : 0u;
        for (uint i = 0; i < n; ++i) {
            const MeasuredFixturePort *reflect = copy->getFixturePort(static_cast<int>(i));
            const MeasuredFixturePort *thru = side->getFixturePort(static_cast<int>(i));
            if (!reflect || !thru || !reflect->measureData()->isMeasured() || !thru->measureData()->isMeasured()
                || reflect->measuredPort() == thru->measuredPort())
                continue;
            const QString text =
                left ? tr("The reflect offsets cannot be calculated: at left fixture port %1 the reflection standard "
                          "was measured at analyser port %2, the thru at analyser port %3. Measure them again at one "
                          "analyser port")
                     : tr("The reflect offsets cannot be calculated: at right fixture port %1 the reflection standard "
                          "was measured at analyser port %2, the thru at analyser port %3. Measure them again at one "
                          "analyser port");
            // The first mismatch is reported with 1-based numbers; fixture port 0 read at analyser
            // ports 1 and 0 reads as "fixture port 1 ... analyser port 2 ... analyser port 3 is
            // 1".
            return text.arg(i + 1).arg(reflect->measuredPort() + 1).arg(thru->measuredPort() + 1);
        }
        return QString();
    };
    // The left side is checked first, and the right side only when the left has no mismatch.
    QString leftText = mismatch(m_leftCopy, m_connection ? m_connection->left() : nullptr, true);
    if (!leftText.isEmpty())
        return leftText;
    return mismatch(m_rightCopy, m_connection ? m_connection->right() : nullptr, false);
}

bool TransmissionStep::computeReflectOffsets()
{
    using StepOffsets::DelayFailure;
    const QString portMismatch = analyserPortMismatch();
    if (!portMismatch.isEmpty()) {
        emit error(portMismatch);
        return false;
    }
    // A failure that leaves the default NoPorts gets the side's empty text; any other failure gets
    // the shared no-length text.
    const auto mean = [this](const VNAFixtureConnection *side, const char *tag, const QString &emptyText) {
        DelayFailure failure = DelayFailure::NoPorts;
        const auto delay = StepOffsets::meanDelay(side, tag, &failure);
        if (!delay)
            emit error(failure == DelayFailure::NoPorts ? emptyText : Algorithms::Messages::noLengthData);
        return delay;
    };
    const auto leftAvg = mean(m_leftCopy, "LEFT PORT", tr("Calculation error. Left side fixture data is empty"));
    if (!leftAvg)
        return false;
    const auto rightAvg = mean(m_rightCopy, "RIGHT PORT", tr("Calculation error. Right side fixture data is empty"));
    if (!rightAvg)
        return false;
    // The thru mean is taken from the real left side only, which holds the thru's models.
    const auto thruAvg = mean(m_connection ? m_connection->left() : nullptr, "THRU PORT",
                              tr("Calculation error. Fixture data is empty"));
    if (!thruAvg)
        return false;

    // (right - thru, left - thru) when all three are finite.
    const auto offsets = Algorithms::solveThruOffsets(*thruAvg, *leftAvg, *rightAvg);
    if (!offsets) {
        emit error(tr("Calculation error. Check fixture configuration and measured data for validity."));
        return false;
    }
    // second is left minus thru and first is right minus thru, both scaled to picoseconds; left
    // 12e-12 s and thru 10e-12 s give a stored left offset of 2.
    m_leftReflectOffset.store(offsets->second * StepOffsets::picosecondsPerSecond);
    m_rightReflectOffset.store(offsets->first * StepOffsets::picosecondsPerSecond);
    qCDebug(lcMeasurement) << "LEFT average" << *leftAvg;
    qCDebug(lcMeasurement) << "right average" << *rightAvg;
    qCDebug(lcMeasurement) << "thru average" << *thruAvg;
    // The signals follow both stores, so a listener reading one value sees the other already
    // updated.
    emit leftReflectOffsetChanged();
    emit rightReflectOffsetChanged();
    return true;
}
