/*
 * Turns measured open and/or short standards into one fixture model per fixture port of a reflect
 * connection. Each standard is read by its own SDataMeasurer, together with its frequency grid and
 * per-port reference impedances. A reading starts the calculation only once it completes what
 * m_state asks for: the lone standard, or the second standard of an open-and-short pair. A pair is
 * first checked for equal grids, port counts, analyser ports and impedances, and the first
 * mismatch found is emitted as an error. calculate then builds, runs and hands one ReflectProcess
 * per fixture port to the connection. Any failure empties the side's port models and sets the
 * calculating status to Failed.
 */
#include "measurement/reflectionmeasurer.h"

#include "algorithms/messages.h"
#include "algorithms/processfactory.h"
#include "device/taskprogress.h"
#include "measurement/connections.h"
#include "measurement/measuredfixtureport.h"
#include "measurement/vnafixtureconnection.h"

#include <algorithm>

namespace {

// A null progress is allowed; each step and cancel is then skipped.
void stepProgress(TaskProgress *progress, const QString &text)
{
    if (progress)
        progress->step(text);
}

void cancelProgress(TaskProgress *progress)
{
    if (progress)
        progress->cancel();
}

// Packs the shared grid, one S11 trace and its analyser port into the input that the reflect
// processes take.
Algorithms::SParametersOnePortVNA onePort(const std::vector<double> &grid, const SParameterSource::Trace &trace,
                                          uint vnaPort)
{
    Algorithms::SParametersOnePortVNA data;
    data.setFrequency(grid);
    data.setS11(trace);
    data.setVnaPort(vnaPort);
    return data;
}

// "201 points from 10 to 2000 MHz": what a refusal of two grids names.
QString gridText(const std::vector<double> &grid)
{
    // An empty grid is named as such, so front() and back() are never read on it. Frequencies are
    // in Hz and shown in MHz with up to 10 significant digits: 1.5e9 gives "1500".
    if (grid.empty())
        return ReflectionMeasurer::tr("no points");
    // Counts of whole sweeps: the plural always fits.
    return ReflectionMeasurer::tr("%1 points from %2 to %3 MHz")
        .arg(grid.size())
        .arg(QString::number(grid.front() / 1e6, 'g', 10), QString::number(grid.back() / 1e6, 'g', 10));
}

// The open and the short on two grids: from the analyser, swept with other
// settings; from files, saved so. Both are named, or said to differ only
// between their ends.
QString gridMismatch(const std::vector<double> &open, const std::vector<double> &shortStandard)
{
    const QString openText = gridText(open);
    const QString shortText = gridText(shortStandard);
    // Equal texts mean the same count and the same ends. For example, both grids have 201 points
    // from 10 to 2000 MHz, so the grids differ only in between.
    const QString grids = openText == shortText
                              ? ReflectionMeasurer::tr("both %1, at other frequencies in between").arg(openText)
                              : ReflectionMeasurer::tr("the open %1, the short %2").arg(openText, shortText);
    return ReflectionMeasurer::tr("The open and the short were measured at different frequencies (%1). Measure "
                                  "them again with one sweep")
        .arg(grids);
}

} // namespace

// Both readers start on the connection's fixture side, or with none when there is no connection;
// setConnection replaces the side later.
ReflectionMeasurer::ReflectionMeasurer(ConnectionReflect *connection, SyncedVnaDevice *device, QObject *parent)
    : BaseMeasurer(device, parent),
      m_connection(connection),
      m_openReader(new SDataMeasurer(connection ? connection->fixt() : nullptr, this)),
      m_shortReader(new SDataMeasurer(connection ? connection->fixt() : nullptr, this))
{
    qRegisterMetaType<MeasureEnums::FixturePossibleState>("MeasureEnums::FixturePossibleState");
    qRegisterMetaType<Algorithms::MaxSignalEliminationType>("Algorithms::MaxSignalEliminationType");
    // The connections are direct, so reader statuses and read errors are forwarded on the thread
    // the reading runs on, without waiting for an event loop.
    connect(m_openReader, &SDataMeasurer::statusChanged, this, &ReflectionMeasurer::openStatusChanged,
            Qt::DirectConnection);
    connect(m_shortReader, &SDataMeasurer::statusChanged, this, &ReflectionMeasurer::shortStatusChanged,
            Qt::DirectConnection);
    connect(m_openReader, &SDataMeasurer::error, this, &ReflectionMeasurer::reportReadFailure, Qt::DirectConnection);
    connect(m_shortReader, &SDataMeasurer::error, this, &ReflectionMeasurer::reportReadFailure, Qt::DirectConnection);
}

void ReflectionMeasurer::setState(MeasureEnums::FixturePossibleState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void ReflectionMeasurer::setSignalType(Algorithms::MaxSignalEliminationType type)
{
    if (type == m_signalType)
        return;
    m_signalType = type;
    emit signalTypeChanged(type);
}

// Only the readers are redirected to the new side; readings and results already held are kept.
void ReflectionMeasurer::setConnection(ConnectionReflect *connection)
{
    m_connection = connection;
    VNAFixtureConnection *side = connection ? connection->fixt() : nullptr;
    m_openReader->setConnection(side);
    m_shortReader->setConnection(side);
}

void ReflectionMeasurer::setCalculatingStatus(Status status)
{
    updateStatus(m_calculatingStatus, status, [this](Status s) { emit calculatingStatusChanged(s); });
}

// Does nothing without a connection or fixture side.
void ReflectionMeasurer::resetSidePorts()
{
    if (m_connection && m_connection->fixt())
        m_connection->fixt()->resetPorts();
}

// Unlike reset, this keeps the readers' traces, the grids and the impedances; it drops only the
// calculated result and the run's notices.
void ReflectionMeasurer::clearResults()
{
    setCalculatingStatus(Status::NotMeasured);
    resetSidePorts();
    clearRunNotices();
}

// Drops both readings as well as the result, so the next calculation needs both standards read
// again.
void ReflectionMeasurer::reset()
{
    m_openReader->clear();
    m_shortReader->clear();
    m_openRawData.clear();
    m_shortRawData.clear();
    m_openGrid.clear();
    m_shortGrid.clear();
    m_openZ0 = {};
    m_shortZ0 = {};
    resetSidePorts();
    clearRunNotices();
    setCalculatingStatus(Status::NotMeasured);
}

bool ReflectionMeasurer::measureOpen(const SParameterSource &source, TaskProgress *progress,
                                     const RunSettings *settings)
{
    return measure(source, progress, false, settings);
}

bool ReflectionMeasurer::measureShort(const SParameterSource &source, TaskProgress *progress,
                                      const RunSettings *settings)
{
    return measure(source, progress, true, settings);
}

// Only this standard's reading is cleared, and the other standard's reading is kept. A pair can
// therefore be completed by measuring the open and the short in separate runs.
bool ReflectionMeasurer::measure(const SParameterSource &source, TaskProgress *progress, bool isShort,
                                 const RunSettings *settings)
{
    using State = MeasureEnums::FixturePossibleState;
    BaseMeasurer::reset(source.kind() == SParameterSource::Kind::Device, settings);
    SDataMeasurer *reader = isShort ? m_shortReader : m_openReader;
    std::vector<double> &ownGrid = isShort ? m_shortGrid : m_openGrid;
    Impedances &ownZ0 = isShort ? m_shortZ0 : m_openZ0;
    reader->clear();
    ownGrid.clear();
    ownZ0 = {};

    stepProgress(progress, tr("Read s-data"));
    // A failed read returns without touching the calculating status.
    if (!reader->read(source)) {
        cancelProgress(progress);
        return false;
    }

    // Read with the traces, so that a standard measured alone can be checked
    // against the other one later.
    stepProgress(progress, tr("Read frequencies"));
    const auto grid = source.readFrequencies();
    // The reader is cleared too, so a standard without a grid never counts as Done when pairs are
    // checked.
    if (!grid) {
        reader->clear();
        reportReadFailure(Algorithms::Messages::cannotReadFrequencyGrid + source.failureDetail());
        setCalculatingStatus(Status::Failed);
        cancelProgress(progress);
        return false;
    }
    ownGrid = *grid;
    // Impedances are read for each analyser port the reader read. Failures are held rather than
    // reported here, and surface in impedanceMismatch.
    ownZ0 = readImpedances(source, reader->ports());

    const State own = isShort ? State::SHORT : State::OPEN;
    // Example: in OPEN_AND_SHORT, with the open already Done, a finished short completes the pair
    // and the code goes on to the checks. In OPEN, a short reading returns true at once and is
    // only kept. In NONE, every reading is only kept.
    const bool pairComplete = m_state == State::OPEN_AND_SHORT && m_openReader->status() == Status::Done
                              && m_shortReader->status() == Status::Done;
    if (m_state != own && !pairComplete)
        return true;

    // Only a pair is cross-checked; a lone standard goes straight to the calculation.
    const QString mismatch = pairComplete ? pairMismatch() : QString();
    if (!mismatch.isEmpty()) {
        emit error(mismatch);
        settleRunNotices(false);
        resetSidePorts();
        setCalculatingStatus(Status::Failed);
        cancelProgress(progress);
        return false;
    }

    stepProgress(progress, tr("Calculate"));
    const bool result = calculate(*grid, source);
    if (!result)
        cancelProgress(progress);
    return result;
}

// One entry per port, with nullopt where the impedance could not be read; only the first failure's
// text is kept.
ReflectionMeasurer::Impedances ReflectionMeasurer::readImpedances(const SParameterSource &source,
                                                                  const std::vector<uint> &ports)
{
    Impedances result;
    for (const uint v : ports) {
        const std::optional<double> z = source.readPortZ0(v);
        if (!z && result.failure.isEmpty())
            result.failure = Algorithms::Messages::cannotReadZ0 + source.failureDetail();
        result.z0.push_back(z);
    }
    return result;
}

// The checks run in a fixed order: grid, missing standard, analyser ports, then impedances, and
// the first non-empty text wins. Grids are compared value for value, with no tolerance.
QString ReflectionMeasurer::pairMismatch() const
{
    if (m_openGrid != m_shortGrid)
        return gridMismatch(m_openGrid, m_shortGrid);
    QString mismatch = missingStandard();
    if (mismatch.isEmpty())
        mismatch = portMismatch();
    if (mismatch.isEmpty())
        mismatch = impedanceMismatch();
    return mismatch;
}

// n is the fixture's port count. Example: with 3 ports, an open read for 2 and a short read for 3
// give "Fixture port 3 has no open". When both are short by the same count, the short is named.
QString ReflectionMeasurer::missingStandard() const
{
    const VNAFixtureConnection *side = m_connection ? m_connection->fixt() : nullptr;
    const size_t n = side && side->fixture() ? side->fixture()->portsCount() : 0;
    const size_t open = m_openReader->data().size();
    const size_t shortStandard = m_shortReader->data().size();
    if (open >= n && shortStandard >= n)
        return QString();
    // The standard read for fewer ports is the one read before the count grew.
    if (open < shortStandard) {
        return tr("Fixture port %1 has no open: the port was added after the open was measured. Measure the open "
                  "again")
            .arg(open + 1);
    }
    return tr("Fixture port %1 has no short: the port was added after the short was measured. Measure the short again")
        .arg(shortStandard + 1);
}

// Pairs are compared index by index over the shorter list. Ports are shown 1-based.
QString ReflectionMeasurer::portMismatch() const
{
    const std::vector<uint> &open = m_openReader->ports();
    const std::vector<uint> &shortStandard = m_shortReader->ports();
    const size_t n = std::min(open.size(), shortStandard.size());
    for (size_t i = 0; i < n; ++i) {
        if (open[i] == shortStandard[i])
            continue;
        return tr("The open and the short of fixture port %1 were measured at different analyser ports: the open at "
                  "analyser port %2, the short at analyser port %3. Measure them again at the analyser port the "
                  "fixture port is connected to")
            .arg(i + 1)
            .arg(open[i] + 1)
            .arg(shortStandard[i] + 1);
    }
    return QString();
}

// An unreadable impedance returns that standard's first failure text. The port is named from the
// short's reader, which matches the open's once portMismatch has passed.
QString ReflectionMeasurer::impedanceMismatch() const
{
    const size_t n = std::min(m_openZ0.z0.size(), m_shortZ0.z0.size());
    for (size_t i = 0; i < n; ++i) {
        const std::optional<double> &open = m_openZ0.z0[i];
        const std::optional<double> &shortStandard = m_shortZ0.z0[i];
        if (!open)
            return m_openZ0.failure;
        if (!shortStandard)
            return m_shortZ0.failure;
        if (!sameImpedance(*open, *shortStandard)) {
            return tr("The open and the short have different reference impedances: at analyser port %1 the open "
                      "is referred to %2 Ohm, the short to %3 Ohm. Measure them again with one reference impedance")
                .arg(m_shortReader->ports()[i] + 1)
                .arg(QString::number(*open, 'g', 12), QString::number(*shortStandard, 'g', 12));
        }
    }
    return QString();
}

// Old processes and raw data are dropped first, so a failed run leaves no mix of old and new
// ports. The interrupt is checked before each port and again after each run.
bool ReflectionMeasurer::calculate(const std::vector<double> &grid, const SParameterSource &source)
{
    auto failure = [this] {
        settleRunNotices(false);
        resetSidePorts();
        setCalculatingStatus(Status::Failed);
        return false;
    };
    VNAFixtureConnection *side = m_connection ? m_connection->fixt() : nullptr;
    const uint n = side && side->fixture() ? side->fixture()->portsCount() : 0;
    if (n == 0) {
        emit error(tr("No fixture port is connected to an analyser port"));
        return failure();
    }
    // m_connection cannot be null here: a side exists only through a connection.
    m_connection->clearProcesses();
    m_openRawData.clear();
    m_shortRawData.clear();

    for (uint i = 0; i < n; ++i) {
        if (takeInterrupt())
            return failure();
        const uint v = tracePort(i);
        std::unique_ptr<Algorithms::ReflectProcess> process =
            setupProcess(v, side->getFixturePort(static_cast<int>(i)), source);
        if (!process)
            return failure();
        process->setParameters(runParameters());
        ProcessLink linked = link(process.get());
        const bool ok = calculateOnePort(i, grid, process.get(), v);
        linked.release(ok);
        // Ownership passes to the connection even when the run failed, just before the failure
        // return.
        m_connection->addProcess(ConnectionBase::ProcessPointer(process.release()));
        const bool cancelled = takeInterrupt();
        if (!ok || cancelled)
            return failure();
    }
    settleRunNotices(true);
    setCalculatingStatus(Status::Done);
    return true;
}

// A lone short uses the short's ports, while a lone open and a pair use the open's, since a pair's
// ports were checked equal. Past the read count, the attached port is returned, and
// calculateOnePort then fails on the missing trace.
uint ReflectionMeasurer::tracePort(uint i) const
{
    // The open and the short of a pair were read at one port (checked before).
    const std::vector<uint> &ports =
        m_state == MeasureEnums::FixturePossibleState::SHORT ? m_shortReader->ports() : m_openReader->ports();
    if (i < ports.size())
        return ports[i];
    // No trace: the calculation of this port fails; the port is named as
    // connected.
    const VNAFixtureConnection *side = m_connection ? m_connection->fixt() : nullptr;
    return side ? side->getAttachedVnaPort(i) : 0u;
}

// The port's reference impedance is read again from the source. The measured port, its impedance
// and the non-low-pass mode are set before the process is made. single is true for every state
// except OPEN_AND_SHORT.
std::unique_ptr<Algorithms::ReflectProcess> ReflectionMeasurer::setupProcess(uint v, MeasuredFixturePort *port,
                                                                             const SParameterSource &source)
{
    const auto z = source.readPortZ0(v);
    if (!z) {
        reportReadFailure(Algorithms::Messages::cannotReadZ0 + source.failureDetail());
        return nullptr;
    }
    if (!port)
        return nullptr;
    port->setMeasuredPort(v);
    port->setZ0Port(*z);
    port->setInLowPasMode(false);

    const bool single = m_state != MeasureEnums::FixturePossibleState::OPEN_AND_SHORT;
    std::unique_ptr<Algorithms::IProcessMethod> created = Algorithms::ProcessFactory::createReflectByMethod(
        Algorithms::ProcessFactory::MeasureKind::Reflection, m_calcMethod, single);
    // If the cast fails, created still owns the object and frees it on return; only after a
    // successful cast is ownership released to process.
    std::unique_ptr<Algorithms::ReflectProcess> process(qobject_cast<Algorithms::ReflectProcess *>(created.get()));
    if (!process)
        return nullptr; // bisection has no reflection process
    static_cast<void>(created.release()); // owned by process from here on

    setupFixture(port->measureData(), *z);
    process->setFixturesForCalculate(port->measureData());
    process->setPortNames(MeasuredFixturePort::noticeName(v), QString());
    // The caller ties the process to this measurer for its run.
    return process;
}

// Dispatches on m_state. A lone standard needs a ReflectProcessOpenOrShort and a pair needs a
// ReflectProcessOpenAndShort; a missing trace, a process of the wrong type or NONE gives false.
// The inputs are also appended to the raw-data lists before running.
bool ReflectionMeasurer::calculateOnePort(size_t i, const std::vector<double> &grid,
                                          Algorithms::ReflectProcess *process, uint v)
{
    using State = MeasureEnums::FixturePossibleState;
    const auto &openTraces = m_openReader->data();
    const auto &shortTraces = m_shortReader->data();
    switch (m_state) {
    case State::OPEN:
    case State::SHORT: {
        const bool isShort = m_state == State::SHORT;
        const auto &traces = isShort ? shortTraces : openTraces;
        auto *single = qobject_cast<Algorithms::ReflectProcessOpenOrShort *>(process);
        if (i >= traces.size() || !single)
            return false;
        const Algorithms::SParametersOnePortVNA data = onePort(grid, traces[i], v);
        (isShort ? m_shortRawData : m_openRawData).append(data);
        single->setInputData(data);
        single->setSignalType(m_signalType);
        single->setIsShort(isShort);
        return BaseMeasurer::execute(process);
    }
    case State::OPEN_AND_SHORT: {
        auto *pair = qobject_cast<Algorithms::ReflectProcessOpenAndShort *>(process);
        if (i >= openTraces.size() || i >= shortTraces.size() || !pair)
            return false;
        const Algorithms::SParametersOnePortVNA open = onePort(grid, openTraces[i], v);
        const Algorithms::SParametersOnePortVNA shortStandard = onePort(grid, shortTraces[i], v);
        m_openRawData.append(open);
        m_shortRawData.append(shortStandard);
        pair->setOpenAndShort(open, shortStandard);
        return BaseMeasurer::execute(process);
    }
    case State::NONE:
    default:
        return false;
    }
}

// The connection's own parameters, or null when there is no connection.
Algorithms::ProcessInputParameters *ReflectionMeasurer::chosenParameters() const
{
    return m_connection ? m_connection->parameters() : nullptr;
}
