/*
 * Keeps the list of fixture set-ups that the UI selects from, and the settings they all share: the
 * Z0 conversion, the user Z0 and the correction method. Each set-up made by addSetup starts with
 * the current settings and is then kept in step by connections. Its errors, notices, port changes
 * and step status are passed on as this object's own signals. Queries over all set-ups are
 * answered by asking each one in turn. preset and removeSetup change the list only in ways that do
 * not pull a set-up out from under a job that is using it.
 */
#include "measurement/fixturesetups.h"

#include "device/workerthread.h"
#include "measurement/jobgate.h"
#include "measurement/logging.h"

#include <QQmlEngine>

#include <algorithm>
#include <memory>
#include <mutex>

FixtureSetups::FixtureSetups(Algorithms::ProcessInputParameters *parameters, SyncedVnaDevice *device,
                             WorkerThread *worker, ProgressManager *progressManager, QObject *parent)
    : QObject(parent),
      m_device(device),
      m_worker(worker),
      m_progressManager(progressManager),
      m_parameters(parameters)
{
    // call_once registers the QML type only once per process, however many instances are built.
    static std::once_flag qmlOnce;
    std::call_once(
        qmlOnce, [] { qmlRegisterUncreatableType<FixtureSetups>("FixtureSetups", 1, 0, "FixtureSetups", QString()); });
    qRegisterMetaType<FixtureSetups *>("FixtureSetups");

    // Nothing is connected yet, so the defaults' change signals reach no set-up; addSetup reads
    // the values straight from the members.
    applyDefaults();
    addSetup();
    m_selected = 0;
    emit selectedChanged();

    // Adding, removing or resetting rows changes the count, the aggregated step status and the
    // port notices, so each list change re-emits those signals.
    connect(&m_setups, &QAbstractItemModel::rowsInserted, this, &FixtureSetups::countChanged);
    connect(&m_setups, &QAbstractItemModel::rowsRemoved, this, &FixtureSetups::countChanged);
    connect(&m_setups, &QAbstractItemModel::rowsInserted, this, &FixtureSetups::stepsStatusChanged);
    connect(&m_setups, &QAbstractItemModel::rowsRemoved, this, &FixtureSetups::stepsStatusChanged);
    connect(&m_setups, &QAbstractItemModel::modelReset, this, &FixtureSetups::stepsStatusChanged);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_setups, signal, this, &FixtureSetups::portNoticesChanged);
    connect(&m_setups, &QAbstractItemModel::modelReset, this, &FixtureSetups::portNoticesChanged);
}

FixtureSetups::~FixtureSetups() = default;

VukAlgorithmsSetup *FixtureSetups::setup(int i) const
{
    if (i < 0 || i >= m_setups.size())
        return nullptr;
    return m_setups.at(i).get();
}

void FixtureSetups::setProcessInputParameters(Algorithms::ProcessInputParameters *parameters)
{
    m_parameters = parameters;
}

int FixtureSetups::getCount() const
{
    return m_setups.size();
}

void FixtureSetups::setSelected(int i)
{
    m_selected = i;
    emit selectedChanged();
}

void FixtureSetups::addSetup()
{
    auto setup = std::make_shared<VukAlgorithmsSetup>(m_device, m_worker, m_progressManager, m_parameters);
    VukAlgorithmsSetup *raw = setup.get();
    // The shared_ptr in the list owns the set-up; without C++ ownership a QML engine could delete
    // it as well.
    QQmlEngine::setObjectOwnership(raw, QQmlEngine::CppOwnership);
    raw->setZ0ConversionType(m_z0ConversionType);
    raw->setUserZ0(m_userZ0);
    raw->setCorrectionMethod(m_method);

    // Either conversion signal sends both values, so the set-up never holds a conversion type
    // without its matching user Z0.
    const auto sendConversion = [this, raw] {
        raw->setZ0ConversionType(m_z0ConversionType);
        raw->setUserZ0(m_userZ0);
    };
    // Using raw as the context object drops these relays when that set-up is destroyed.
    connect(this, &FixtureSetups::z0ConversionTypeChanged, raw, sendConversion);
    connect(this, &FixtureSetups::userZ0Changed, raw, sendConversion);
    connect(this, &FixtureSetups::correctionMethodChanged, raw, [this, raw] { raw->setCorrectionMethod(m_method); });
    connect(raw, &VukAlgorithmsSetup::error, this, &FixtureSetups::error);
    connect(raw, &VukAlgorithmsSetup::selectedPortsCountChanged, this, &FixtureSetups::selectedPortsCountChanged);
    connect(raw->selectedPortsModel(), &details::Base::changed, this, &FixtureSetups::usedVnaPortsChanged);
    connect(this, &FixtureSetups::interrupted, raw, &VukAlgorithmsSetup::interrupt);
    connect(raw, &VukAlgorithmsSetup::stepsStatusChanged, this, &FixtureSetups::stepsStatusChanged);
    connect(raw, &VukAlgorithmsSetup::modelNotice, this, &FixtureSetups::modelNotice);
    connect(raw, &VukAlgorithmsSetup::portNoticesChanged, this, &FixtureSetups::portNoticesChanged);

    // The set-up is configured and wired before it is appended, so listeners of rowsInserted
    // already see its final settings.
    m_setups.appendItem(std::move(setup));
}

bool FixtureSetups::allStepsMeasured() const
{
    const auto &setups = m_setups.items();
    return std::all_of(setups.begin(), setups.end(), [](const auto &setup) { return setup->allStepsMeasured(); });
}

bool FixtureSetups::anyStepFailed() const
{
    const auto &setups = m_setups.items();
    return std::any_of(setups.begin(), setups.end(), [](const auto &setup) { return setup->anyStepFailed(); });
}

bool FixtureSetups::anyStepMeasured() const
{
    const auto &setups = m_setups.items();
    return std::any_of(setups.begin(), setups.end(), [](const auto &setup) { return setup->anyStepMeasured(); });
}

bool FixtureSetups::anyStepHasWarnings() const
{
    const auto &setups = m_setups.items();
    return std::any_of(setups.begin(), setups.end(), [](const auto &setup) { return setup->anyStepHasWarnings(); });
}

void FixtureSetups::removeSetup(int i)
{
    // A set-up whose job runs is not taken away under it.
    JobGate *gate = JobGate::of(m_worker);
    // A null ticket from an existing gate means a job is running; with no gate at all the removal
    // goes ahead.
    const JobGate::Ticket ticket = gate ? gate->admitExclusive() : nullptr;
    if (gate && !ticket) {
        emit error(JobGate::busyText());
        return;
    }
    if (i >= 0 && i < m_setups.size())
        m_setups.removeAt(i);
    // Example: with 3 set-ups and the selection at 2, removing set-up 1 sets the selection to 0.
    if (m_selected >= i) {
        m_selected = i - 1;
        emit selectedChanged();
    }
}

void FixtureSetups::setZ0ConversionType(MeasureEnums::Z0Conversion type)
{
    if (type == m_z0ConversionType)
        return;
    m_z0ConversionType = type;
    emit z0ConversionTypeChanged();
}

void FixtureSetups::setUserZ0(double value)
{
    // Exact comparison; a NaN on either side counts as a change.
    if (value == m_userZ0)
        return;
    m_userZ0 = value;
    emit userZ0Changed();
}

void FixtureSetups::setCorrectionMethod(MeasureEnums::CorrectionMethod correctionMethod)
{
    // An enum value with no calculation method is logged and ignored, so m_method always holds a
    // valid method. The signal carries the enum form that was passed in.
    const std::optional<Algorithms::CalcMethod> method = MeasureEnums::toCalcMethod(correctionMethod);
    if (!method) {
        qCWarning(lcMeasurement) << "FixtureSetups: refused the unknown correction method" << int(correctionMethod);
        return;
    }
    if (*method == m_method)
        return;
    m_method = *method;
    emit correctionMethodChanged(correctionMethod);
}

void FixtureSetups::interrupt()
{
    emit interrupted();
}

uint FixtureSetups::selectedPortsCount() const
{
    uint count = 0;
    // Ports are summed per set-up, so a port chosen in two set-ups counts twice here.
    // getUsedVnaPorts, being a set, lists it once.
    for (const auto &setup : m_setups.items())
        count += setup->selectedPortsCount();
    return count;
}

QSet<uint32_t> FixtureSetups::getUsedVnaPorts() const
{
    QSet<uint32_t> ports;
    for (const auto &setup : m_setups.items())
        for (uint port : setup->selectedPorts().items())
            ports.insert(port);
    return ports;
}

void FixtureSetups::applyDefaults()
{
    // Each setter emits only on a real change, so after preset only the settings that actually
    // differed are re-sent.
    setCorrectionMethod(MeasureEnums::CorrectionMethod::TIME_GATING);
    setZ0ConversionType(MeasureEnums::Z0Conversion::System);
    setUserZ0(50.0);
}

void FixtureSetups::preset()
{
    // The step jobs that have not started are dropped first: the set-ups
    // going next queue the tasks that delete their sides behind every job
    // that may still use them, and those must stay queued.
    if (m_worker)
        m_worker->clear();
    // Clearing the list destroys the old set-ups and their relays before the defaults are applied
    // again. A fresh first set-up is then added and selected.
    m_setups.reset();
    applyDefaults();
    addSetup();
    m_selected = 0;
    emit selectedChanged();
}
