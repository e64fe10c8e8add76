/*
 * Keeps the doubts about one fixture port's model in three slots: one for the calculation that
 * made the model, one for its DUT correction, and one for its offset. The calculation and DUT
 * correction fill their slots through setModelNotice. The offset slot is copied from the model
 * each time the model's uncorrected S-parameters change. followModel runs on the thread that
 * changed the model and empties the slots that the model's new state no longer backs. One mutex
 * guards the slots for writers and readers alike, and any change is announced on this object's own
 * thread.
 */
#include "measurement/measuredfixtureport.h"

#include "algorithms/vectorhelpers.h"

#include <QMetaObject>
#include <QThread>

namespace {

using DataState = Algorithms::FixturePort::DataState;

// True for the four DUT-corrected states (with or without offset, converted or not); followModel
// keeps the DUT notice only in these.
bool isDutCorrected(DataState state)
{
    return state == DataState::DutCorrected || state == DataState::DutCorrectedOffset
           || state == DataState::DutCorrectedConverted || state == DataState::DutCorrectedOffsetConverted;
}

// True for the four states whose model is the offset one; only in these is the model's offset
// notice taken.
bool isOffset(DataState state)
{
    return state == DataState::Offset || state == DataState::OffsetConverted || state == DataState::DutCorrectedOffset
           || state == DataState::DutCorrectedOffsetConverted;
}

} // namespace

MeasuredFixturePort::MeasuredFixturePort(QObject *parent) : QObject(parent), m_measureData(new QmlFixturePort(this))
{
    // Registered by name so that a ModelNotice can be carried by queued signals.
    qRegisterMetaType<Algorithms::ModelNotice>("Algorithms::ModelNotice");
    // Gives the notices a name before any measurement sets the port: port 0 is shown as "analyser
    // port 1".
    m_measureData->setNoticeName(noticeName(m_measuredPort));
    connect(m_measureData, &Algorithms::FixturePort::error, this, &MeasuredFixturePort::error);
    // Right where the model changed, while it is as that change left it.
    connect(
        m_measureData, &Algorithms::FixturePort::uncorrectedSParametersChanged, this, [this] { followModel(); },
        Qt::DirectConnection);
}

QString MeasuredFixturePort::noticeName(uint analyserPort)
{
    return tr("the fixture at analyser port %1").arg(analyserPort + 1);
}

// The name is set before the early return, so even an unchanged port leaves the model carrying the
// current name.
void MeasuredFixturePort::setMeasuredPort(uint port)
{
    m_measureData->setNoticeName(noticeName(port));
    if (port == m_measuredPort)
        return;
    m_measuredPort = port;
    emit measuredPortChanged(port);
}

void MeasuredFixturePort::setZ0Port(double z0)
{
    if (Algorithms::fuzzyEqual(m_z0Port, z0))
        return;
    m_z0Port = z0;
    emit z0PortChanged(z0);
}

void MeasuredFixturePort::setInLowPasMode(bool lowPass)
{
    if (lowPass == m_inLowPasMode)
        return;
    m_inLowPasMode = lowPass;
    emit inLowPassModeChanged(lowPass);
}

void MeasuredFixturePort::reset()
{
    m_measureData->reset();
}

// An equal notice returns without announcing. The lock is released before announceNotices because
// std::mutex is not recursive: a direct slot calling notices() on this thread would otherwise
// deadlock.
void MeasuredFixturePort::setModelNotice(NoticeOrigin origin, const std::optional<Algorithms::ModelNotice> &notice)
{
    {
        std::lock_guard<std::mutex> lock(m_noticesMutex);
        std::optional<Algorithms::ModelNotice> &held =
            origin == NoticeOrigin::Calculation ? m_calculationNotice : m_dutNotice;
        if (held == notice)
            return;
        held = notice;
    }
    announceNotices();
}

// Example: an emptied model drops both the calculation and the DUT notices and clears the offset
// notice. A model in the Offset state keeps its calculation notice, drops the DUT notice and takes
// the model's offset notice. The offset is read from the model before the lock is taken.
void MeasuredFixturePort::followModel()
{
    const bool hasModel = m_measureData->uncorrectedSParameters().has_value();
    const DataState state = m_measureData->dataState().value_or(DataState::Default);
    const std::optional<Algorithms::ModelNotice> offset =
        hasModel && isOffset(state) ? m_measureData->offsetNotice() : std::nullopt;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_noticesMutex);
        const auto drop = [&changed](std::optional<Algorithms::ModelNotice> &held) {
            if (held) {
                held.reset();
                changed = true;
            }
        };
        if (!hasModel)
            drop(m_calculationNotice);
        if (!hasModel || !isDutCorrected(state))
            drop(m_dutNotice);
        // The offset notice is only replaced, and only announced, when it differs from the one
        // held.
        if (!(m_offsetNotice == offset)) {
            m_offsetNotice = offset;
            changed = true;
        }
    }
    if (changed)
        announceNotices();
}

// From another thread the emission is queued to this object's event loop, so connected QML runs on
// its own thread.
void MeasuredFixturePort::announceNotices()
{
    // QML reads the notices on this object's thread only.
    if (QThread::currentThread() == thread())
        emit noticesChanged();
    else
        QMetaObject::invokeMethod(
            this, [this] { emit noticesChanged(); }, Qt::QueuedConnection);
}

// The order is calculation, DUT, then offset, and empty slots are skipped. Copies are returned, so
// callers never hold the lock.
QList<Algorithms::ModelNotice> MeasuredFixturePort::notices() const
{
    std::lock_guard<std::mutex> lock(m_noticesMutex);
    QList<Algorithms::ModelNotice> list;
    for (const auto *notice : {&m_calculationNotice, &m_dutNotice, &m_offsetNotice})
        if (*notice)
            list.append(**notice);
    return list;
}

std::optional<Algorithms::ModelNotice> MeasuredFixturePort::offsetNotice() const
{
    std::lock_guard<std::mutex> lock(m_noticesMutex);
    return m_offsetNotice;
}

std::optional<Algorithms::ModelNotice> MeasuredFixturePort::calculationNotice() const
{
    std::lock_guard<std::mutex> lock(m_noticesMutex);
    return m_calculationNotice;
}

std::optional<Algorithms::ModelNotice> MeasuredFixturePort::dutNotice() const
{
    std::lock_guard<std::mutex> lock(m_noticesMutex);
    return m_dutNotice;
}

// "warning" is true only for Grade::Warning; every other grade gives false.
QVariantMap MeasuredFixturePort::toVariant(const Algorithms::ModelNotice &notice)
{
    return {{QStringLiteral("port"), notice.port},
            {QStringLiteral("summary"), notice.summary},
            {QStringLiteral("detail"), notice.detail},
            {QStringLiteral("warning"), notice.grade == Algorithms::ModelNotice::Grade::Warning}};
}

// Takes the lock once, through notices(), and keeps only the warnings, in the same order.
QVariantList MeasuredFixturePort::warningsVariant() const
{
    QVariantList list;
    for (const Algorithms::ModelNotice &notice : notices())
        if (notice.grade == Algorithms::ModelNotice::Grade::Warning)
            list.append(toVariant(notice));
    return list;
}

QVariantList MeasuredFixturePort::noticesVariant() const
{
    QVariantList list;
    for (const Algorithms::ModelNotice &notice : notices())
        list.append(toVariant(notice));
    return list;
}
