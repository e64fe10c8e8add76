/*
 * Keeps the shared run machinery of a measurer. Settings chosen on the GUI thread are held in
 * atomics, and reset copies them into the fields a run works with. A cancel sets a flag under
 * m_cancelMutex, and takeInterrupt consumes that flag at stage boundaries. ProcessLink wires one
 * process to the measurer for a calculation: it forwards the process's errors, routes cancels to
 * it, sends its fixture ports' errors through it and collects its model notices. Releasing the
 * link undoes that wiring and, when the process ran, gives the notices to the ports and records
 * them. settleRunNotices then emits or drops the recorded notices when the run ends.
 */
#include "measurement/basemeasurer.h"

#include "algorithms/vectorhelpers.h"
#include "device/syncedvnadevice.h"
#include "measurement/logging.h"
#include "measurement/measuredfixtureport.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

void registerMeasurerStatusType()
{
    qRegisterMetaType<Status>("Status");
}

BaseMeasurer::BaseMeasurer(SyncedVnaDevice *device, QObject *parent) : QObject(parent), m_device(device)
{
    // These types are registered so they can travel through queued connections when signals are
    // emitted on the worker thread.
    registerMeasurerStatusType();
    qRegisterMetaType<Algorithms::CalcMethod>("Algorithms::CalcMethod");
    qRegisterMetaType<Algorithms::Z0ConversionType>("Algorithms::Z0ConversionType");
}

void BaseMeasurer::setCalcMethod(Algorithms::CalcMethod method)
{
    // exchange reads and writes in one atomic step, so setting the method it already holds emits
    // nothing.
    if (m_chosenMethod.exchange(method) == method)
        return;
    emit calcMethodChanged(method);
}

void BaseMeasurer::setConversionT(Algorithms::Z0ConversionType conversionT)
{
    if (m_chosenConversion.exchange(conversionT) == conversionT)
        return;
    emit conversionTChanged(conversionT);
}

void BaseMeasurer::setUserDefZ0(double z0)
{
    // A value that fuzzyEqual treats as equal to the held one is neither stored nor signalled.
    if (Algorithms::fuzzyEqual(z0, m_chosenZ0.load()))
        return;
    m_chosenZ0.store(z0);
    emit userDefZ0Changed(z0);
}

void BaseMeasurer::interrupt()
{
    qCDebug(lcMeasurement) << " Base measurer interrupt";
    // Holding the lock means no link can be made or released between the tied-process check and
    // the delivery of interrupted. The mutex is recursive, so a directly connected slot on this
    // thread that locks it again does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_cancelMutex);
    m_interrupted.store(true);
    // A tied process reports the cancel itself when it receives it.
    if (m_tiedProcesses > 0)
        m_cancelReported = true;
    emit interrupted();
}

bool BaseMeasurer::takeInterrupt()
{
    bool report = false;
    {
        // The flag and the reported mark are cleared together. The error is emitted after the lock
        // is released. For example, a cancel that arrives while one process is tied leaves
        // m_cancelReported true, so this answers true without emitting.
        std::lock_guard<std::recursive_mutex> lock(m_cancelMutex);
        if (!m_interrupted.load())
            return false;
        m_interrupted.store(false);
        report = !m_cancelReported;
        m_cancelReported = false;
    }
    if (report)
        emit error(tr("The measurement was canceled"));
    return true;
}

void BaseMeasurer::reportReadFailure(const QString &text)
{
    if (!takeInterrupt())
        emit error(text);
}

bool BaseMeasurer::sameImpedance(double a, double b)
{
    // Uses a relative tolerance. For 50 and 50.00000001 the difference of 1e-8 is within 5e-8, so
    // they are the same. For 50 and 50.0001 the difference of 1e-4 is beyond it. Two zeros compare
    // equal.
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

bool BaseMeasurer::execute(Algorithms::IProcessMethod *process)
{
    qCDebug(lcMeasurement) << "Start execute" << process;
    // A null process answers false and emits no error.
    if (!process)
        return false;
    try {
        return process->run();
    } catch (const std::exception &e) {
        emit error(tr("Error ") + QString::fromUtf8(e.what()));
    } catch (...) {
        // Not every library the processes use throws standard exceptions.
        emit error(tr("Error ") + tr("unknown failure in the calculation"));
    }
    return false;
}

bool BaseMeasurer::setupFixture(Algorithms::FixturePort *port, double z0)
{
    qCDebug(lcMeasurement) << "Setup fixture";
    // Uses the run's copies taken at reset, not the chosen settings, so this belongs after reset.
    qCDebug(lcMeasurement) << "Conversion Type" << static_cast<int>(m_conversionT);
    qCDebug(lcMeasurement) << "User entered impedance" << m_userDefZ0;
    qCDebug(lcMeasurement) << "Port impedance" << z0;
    if (!port)
        return false;
    port->setConversionType(m_conversionT);
    port->setCustomImpedance(m_userDefZ0);
    return port->setZ0Impedance(z0);
}

BaseMeasurer::RunSettings BaseMeasurer::takeRunSettings() const
{
    RunSettings settings;
    settings.calcMethod = m_chosenMethod.load();
    settings.conversionT = m_chosenConversion.load();
    settings.userDefZ0 = m_chosenZ0.load();
    if (Algorithms::ProcessInputParameters *chosen = chosenParameters()) {
        // The copy lives in a new object, so later edits to the chosen parameters do not reach
        // these settings. When chosenParameters is null, parameters stays null.
        auto copy = std::make_shared<Algorithms::ProcessInputParameters>();
        copy->takeFrom(chosen);
        settings.parameters = std::move(copy);
    }
    return settings;
}

void BaseMeasurer::reset(bool onAnalyser, const RunSettings *settings)
{
    {
        // A cancel that was never taken before this run starts is dropped here.
        std::lock_guard<std::recursive_mutex> lock(m_cancelMutex);
        m_interrupted.store(false);
        m_cancelReported = false;
    }
    // Settings handed in by a step take the place of the chosen ones. This lets several measurers
    // of one run calculate alike.
    if (settings) {
        m_calcMethod = settings->calcMethod;
        m_conversionT = settings->conversionT;
        m_userDefZ0 = settings->userDefZ0;
        if (settings->parameters)
            m_runParameters.takeFrom(*settings->parameters);
        else
            m_runParameters.takeFrom(nullptr);
        m_runHasParameters = settings->parameters != nullptr;
    } else {
        m_calcMethod = m_chosenMethod.load();
        m_conversionT = m_chosenConversion.load();
        m_userDefZ0 = m_chosenZ0.load();
        Algorithms::ProcessInputParameters *chosen = chosenParameters();
        m_runParameters.takeFrom(chosen);
        m_runHasParameters = chosen != nullptr;
    }
    // The device is touched only for runs that measure on the analyser, and only when a device is
    // present.
    if (m_device && onAnalyser) {
        m_device->setDeembeddingState(false);
        m_device->setFixtureSimulationState(false);
        m_device->setGraphicsLayout(1);
    }
    // clearResults is called last, once the run's settings are in place.
    clearResults();
}

QList<Algorithms::ModelNotice> BaseMeasurer::runNotices() const
{
    std::lock_guard<std::mutex> lock(m_runNoticesMutex);
    // Returns a copy under the lock, so a caller can iterate over it while the worker appends.
    return m_runNotices;
}

void BaseMeasurer::clearRunNotices()
{
    std::lock_guard<std::mutex> lock(m_runNoticesMutex);
    m_runNotices.clear();
}

void BaseMeasurer::addRunNotice(const Algorithms::ModelNotice &notice)
{
    std::lock_guard<std::mutex> lock(m_runNoticesMutex);
    m_runNotices.append(notice);
}

void BaseMeasurer::settleRunNotices(bool modelsKept)
{
    QList<Algorithms::ModelNotice> told;
    {
        std::lock_guard<std::mutex> lock(m_runNoticesMutex);
        // When the models are kept, the list stays in place, so runNotices still returns it
        // afterwards. The signals are emitted outside the lock, so a slot that calls runNotices
        // does not block.
        if (modelsKept)
            told = m_runNotices;
        else
            m_runNotices.clear();
    }
    for (const Algorithms::ModelNotice &notice : told)
        emit modelNotice(notice);
}

namespace {

// The fixture ports a process stores its results into.
std::vector<Algorithms::FixturePort *> portsOf(Algorithms::IProcessMethod *process)
{
    // A transmission gives its left port, then its right port. A reflection gives one port. Any
    // other process gives none. Entries may be null.
    if (auto *transmission = qobject_cast<Algorithms::TransmissionProcess *>(process))
        return {transmission->leftPort(), transmission->rightPort()};
    if (auto *reflection = qobject_cast<Algorithms::ReflectProcess *>(process))
        return {reflection->port()};
    return {};
}

} // namespace

struct BaseMeasurer::ProcessLink::Detail
{
    // A port whose forwarding to its MeasuredFixturePort was taken away.
    struct Suspended
    {
        QPointer<Algorithms::FixturePort> port;
        QPointer<MeasuredFixturePort> owner;
    };

    BaseMeasurer *measurer = nullptr;
    QPointer<Algorithms::IProcessMethod> process;
    // The process's ports: their texts pass through it only while it runs.
    std::vector<QPointer<Algorithms::FixturePort>> ports;
    QMetaObject::Connection texts;
    QMetaObject::Connection notices;
    QMetaObject::Connection cancel;
    std::vector<Suspended> suspended;

    MeasuredFixturePort::NoticeOrigin origin = MeasuredFixturePort::NoticeOrigin::Calculation;
    // The owners of the process's ports, in its order, and which of them
    // the process changes.
    std::vector<QPointer<MeasuredFixturePort>> owners;
    // Parallel to owners, entry for entry.
    std::vector<bool> targeted;
    // What the process told, in the order told (on the run's thread).
    std::vector<Algorithms::ModelNotice> told;

    // Gives each targeted port the notice told about it (by the name the
    // process gave the port; a notice naming none of its ports goes to the
    // first targeted port without one), or none.
    void deliverNotices();
};

void BaseMeasurer::ProcessLink::Detail::deliverNotices()
{
    // Example with owners [A, B], both targeted, and told containing first a notice naming B, then
    // one naming neither. The first notice matches B by name and sets given[1]. The second falls
    // back to the first targeted owner without a notice, which is A. A second notice naming B
    // would also fall back, because named excludes B.
    std::vector<std::optional<Algorithms::ModelNotice>> given(owners.size());
    std::vector<bool> named(owners.size(), false);
    for (const Algorithms::ModelNotice &notice : told) {
        std::optional<std::size_t> to;
        for (std::size_t k = 0; k < owners.size() && !to; ++k)
            if (owners[k] && !named[k] && MeasuredFixturePort::noticeName(owners[k]->measuredPort()) == notice.port)
                to = k;
        if (to) {
            named[*to] = true;
        } else {
            for (std::size_t k = 0; k < owners.size() && !to; ++k)
                if (owners[k] && targeted[k] && !given[k])
                    to = k;
        }
        // A port the process did not change keeps what it had.
        if (to && targeted[*to] && !given[*to])
            given[*to] = notice;
    }
    // Every targeted owner is set, and an empty optional clears what it had. Run notices are added
    // in port order.
    for (std::size_t k = 0; k < owners.size(); ++k) {
        if (!owners[k] || !targeted[k])
            continue;
        owners[k]->setModelNotice(origin, given[k]);
        if (given[k])
            measurer->addRunNotice(*given[k]);
    }
}

BaseMeasurer::ProcessLink::ProcessLink(BaseMeasurer *measurer, Algorithms::IProcessMethod *process,
                                       MeasuredFixturePort::NoticeOrigin origin,
                                       std::vector<MeasuredFixturePort *> targets)
{
    // A null measurer or process leaves an empty link, whose release does nothing.
    if (!measurer || !process)
        return;
    m_detail = std::make_unique<Detail>();
    m_detail->measurer = measurer;
    m_detail->origin = origin;
    for (Algorithms::FixturePort *port : portsOf(process)) {
        auto *owner = port ? qobject_cast<MeasuredFixturePort *>(port->parent()) : nullptr;
        m_detail->owners.emplace_back(owner);
        m_detail->targeted.push_back(
            owner && (targets.empty() || std::find(targets.begin(), targets.end(), owner) != targets.end()));
    }
    // The counter is raised and the cancel connection made under the lock. This way interrupt sees
    // either both or neither.
    std::lock_guard<std::recursive_mutex> lock(measurer->m_cancelMutex);
    m_detail->texts = QObject::connect(process, &Algorithms::IProcessMethod::error, measurer, &BaseMeasurer::error,
                                       Qt::DirectConnection);
    // Kept until the run is over, then handed to the ports it names.
    m_detail->notices = QObject::connect(
        process, &Algorithms::IProcessMethod::modelNotice, measurer,
        [detail = m_detail.get()](const Algorithms::ModelNotice &notice) { detail->told.push_back(notice); },
        Qt::DirectConnection);
    // The process's interrupt runs on the thread that calls interrupt, inside its lock.
    m_detail->cancel = QObject::connect(measurer, &BaseMeasurer::interrupted, process,
                                        &Algorithms::IProcessMethod::interrupt, Qt::DirectConnection);
    ++measurer->m_tiedProcesses;
    m_detail->process = process;
    for (Algorithms::FixturePort *port : portsOf(process)) {
        if (port) {
            // Direct, as the process makes it: nothing is posted to a process.
            QObject::connect(port, &Algorithms::FixturePort::error, process, &Algorithms::IProcessMethod::error,
                             static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
            m_detail->ports.emplace_back(port);
        }
        auto *owner = port ? qobject_cast<MeasuredFixturePort *>(port->parent()) : nullptr;
        // A port is recorded only if the owner's forwarding existed and was removed, so release
        // restores just those forwardings.
        if (owner && QObject::disconnect(port, &Algorithms::FixturePort::error, owner, &MeasuredFixturePort::error))
            m_detail->suspended.push_back({port, owner});
    }
}

BaseMeasurer::ProcessLink::~ProcessLink()
{
    // processRan defaults to true, so a link destroyed without an explicit release delivers its
    // notices.
    release();
}

// A moved-from link holds no Detail, so its destructor does nothing.
BaseMeasurer::ProcessLink::ProcessLink(ProcessLink &&other) noexcept = default;

BaseMeasurer::ProcessLink &BaseMeasurer::ProcessLink::operator=(ProcessLink &&other) noexcept
{
    if (this != &other) {
        // The link held until now is released as if its process ran.
        release();
        m_detail = std::move(other.m_detail);
    }
    return *this;
}

void BaseMeasurer::ProcessLink::release(bool processRan)
{
    if (!m_detail)
        return;
    // Detail is moved out first, so a second release or the destructor finds nothing to do.
    const std::unique_ptr<Detail> detail = std::move(m_detail);
    {
        std::lock_guard<std::recursive_mutex> lock(detail->measurer->m_cancelMutex);
        QObject::disconnect(detail->texts);
        QObject::disconnect(detail->notices);
        QObject::disconnect(detail->cancel);
        // The decrement happens under the lock, so a later interrupt no longer marks the cancel as
        // reported by this process.
        --detail->measurer->m_tiedProcesses;
        // A kept process is silent after its run: its ports speak for
        // themselves again, and nothing of theirs reaches it (it may be
        // deleted on another thread than its own).
        for (const QPointer<Algorithms::FixturePort> &port : detail->ports)
            if (port && detail->process)
                QObject::disconnect(port.data(), &Algorithms::FixturePort::error, detail->process.data(),
                                    &Algorithms::IProcessMethod::error);
        // The same (queued where the port emits off its thread) forwarding the
        // MeasuredFixturePort made for itself.
        for (const Detail::Suspended &s : detail->suspended)
            if (s.port && s.owner)
                QObject::connect(s.port.data(), &Algorithms::FixturePort::error, s.owner.data(),
                                 &MeasuredFixturePort::error);
    }
    // Notices are delivered outside the cancel lock, and only after a successful run. After a
    // failure, no port's notices change.
    if (processRan)
        detail->deliverNotices();
}
