/*
 * Runs a thru measurement over every port index shared by the two sides of a transmission
 * connection. execute checks the connection, reads the frequency grid and requires equal, non-zero
 * port counts, then calls measurePair once per index. measurePair builds the process in
 * setupMeasureData, reads the four traces in readSParameters, keeps a raw copy, runs the
 * calculation and hands the process to the connection. Every failure path goes through fail, which
 * settles the run's notices, marks the status Failed and cancels the progress, so callers only
 * pass false up.
 */
#include "measurement/transmissionmeasurer.h"

#include "algorithms/messages.h"
#include "algorithms/processfactory.h"
#include "device/taskprogress.h"
#include "measurement/connections.h"
#include "measurement/logging.h"
#include "measurement/measuredfixtureport.h"
#include "measurement/vnafixtureconnection.h"

#include <QDebug>

namespace {

void stepProgress(TaskProgress *progress, const QString &text)
{
    if (progress)
        progress->step(text);
}

// Yields 0 when the side or its fixture is null, so a missing fixture counts as a fixture with no
// ports.
uint portsOf(const VNAFixtureConnection *side)
{
    return side && side->fixture() ? side->fixture()->portsCount() : 0;
}

} // namespace

TransmissionMeasurer::TransmissionMeasurer(ConnectionTransmisson *connection, SyncedVnaDevice *device, QObject *parent)
    : BaseMeasurer(device, parent),
      m_connection(connection)
{}

// Only the left side is counted because execute refuses any run whose two counts differ. The three
// fixed steps are the checks in execute and each pair adds three of its own, so 2 pairs give 3*2+3
// = 9 steps.
int TransmissionMeasurer::stepCount() const
{
    const uint n = m_connection ? portsOf(m_connection->left()) : 0;
    return 3 * static_cast<int>(n) + 3;
}

void TransmissionMeasurer::setStatus(Status status)
{
    updateStatus(m_status, status, [this](Status s) { emit statusChanged(s); });
}

// Always returns false, so a caller can end with return fail(progress); notices are settled before
// the Failed status is set.
bool TransmissionMeasurer::fail(TaskProgress *progress)
{
    // Not told from here: a cancelled run's models go with the sides the
    // step empties, and a failed run's kept pairs are told by the step from
    // the notices their ports carry.
    settleRunNotices(false);
    setStatus(Status::Failed);
    if (progress)
        progress->cancel();
    return false;
}

// Drops the models held by both sides' ports along with the raw traces, status and notices; either
// side may be absent.
void TransmissionMeasurer::clearResults()
{
    if (m_connection) {
        if (m_connection->left())
            m_connection->left()->resetPorts();
        if (m_connection->right())
            m_connection->right()->resetPorts();
    }
    m_rawData.clear();
    setStatus(Status::NotMeasured);
    clearRunNotices();
}

bool TransmissionMeasurer::execute(const SParameterSource &source, TaskProgress *progress)
{
    stepProgress(progress, tr("Check data"));
    // Checked before anything else touches the connection, so the later calls can use both sides
    // without null checks.
    if (!m_connection || !m_connection->left() || !m_connection->right()) {
        emit error(tr("No fixtures are connected to the analyser for this measurement"));
        return fail(progress);
    }
    VNAFixtureConnection *leftSide = m_connection->left();
    VNAFixtureConnection *rightSide = m_connection->right();

    reset(source.kind() == SParameterSource::Kind::Device);

    stepProgress(progress, tr("Read freqs"));
    const auto grid = source.readFrequencies();
    if (!grid) {
        reportReadFailure(Algorithms::Messages::cannotReadFrequencyGrid + source.failureDetail());
        return fail(progress);
    }

    const uint nL = portsOf(leftSide);
    const uint nR = portsOf(rightSide);
    stepProgress(progress, tr("Check configuration"));
    // A left count of 0 takes the first text whatever the right count is; for example 2 and 3
    // ports give "(2 and 3)".
    if (nL != nR || nL == 0) {
        emit error(nL == 0 ? tr("No fixture port is connected to an analyser port")
                           : tr("The two fixtures are connected to different numbers of analyser ports "
                                "(%1 and %2)")
                                 .arg(nL)
                                 .arg(nR));
        return fail(progress);
    }

    // The previous run's processes and raw traces are dropped only after the grid and port counts
    // have passed.
    m_connection->clearProcesses();
    m_rawData.clear();

    // Pair i always joins left port i with right port i.
    for (uint i = 0; i < nL; ++i) {
        // A cancel that arrived before this pair stops the run here.
        if (takeInterrupt())
            return fail(progress);
        // measurePair has already failed the run on any error, so only false is passed up here.
        if (!measurePair(source, *grid, {leftSide, rightSide, i}, progress))
            return false;
    }

    // Notices are settled as a finished run before Done is emitted.
    settleRunNotices(true);
    setStatus(Status::Done);
    return true;
}

// One port pair: sets up its process, reads its four S-parameters and runs
// the calculation; the process is kept by the connection once it has run.
// Every failure has failed the run (status and progress) before it returns.
bool TransmissionMeasurer::measurePair(const SParameterSource &source, const std::vector<double> &grid,
                                       const PortPair &pair, TaskProgress *progress)
{
    // a and b are the analyser ports wired to fixture port index on each side; they select the
    // traces and name the ports.
    const uint a = pair.left->getAttachedVnaPort(pair.index);
    const uint b = pair.right->getAttachedVnaPort(pair.index);
    MeasuredFixturePort *left = pair.left->getFixturePort(static_cast<int>(pair.index));
    MeasuredFixturePort *right = pair.right->getFixturePort(static_cast<int>(pair.index));

    stepProgress(progress, tr("Setup measure data"));
    // Null covers an unread Z0, a missing fixture port, a factory exception or a process of
    // another type.
    std::unique_ptr<Algorithms::TransmissionProcess> process = setupMeasureData(a, b, left, right, source);
    if (!process)
        return fail(progress);
    ProcessLink linked = link(process.get());

    qCDebug(lcMeasurement) << "Increment progressValue with text";
    stepProgress(progress, tr("Read SParameters"));
    const auto twoPort = readSParameters(source, grid, a, b);
    if (!twoPort) {
        // The status fails first, as the text's listeners expect.
        fail(progress);
        reportReadFailure(Algorithms::Messages::cannotReadSParameters + source.failureDetail());
        return false;
    }

    // The two-port part is copied in through its base class, then tagged with its analyser ports;
    // it is stored even when the calculation below fails.
    Algorithms::SParametersTwoPortVNA raw;
    static_cast<Algorithms::SParametersTwoPort &>(raw) = *twoPort;
    raw.setVnaPort1(a);
    raw.setVnaPort2(b);
    m_rawData.append(raw);

    // The process gets the untagged two-port, while the tagged copy serves rawData.
    process->setInputData(*twoPort);
    process->setParameters(runParameters());

    stepProgress(progress, tr("Execute algorithm"));
    const bool ok = BaseMeasurer::execute(process.get());
    linked.release(ok);

    // The connection takes ownership whatever the result, so a failed or cancelled pair still
    // leaves its process there.
    m_connection->addProcess(ConnectionBase::ProcessPointer(process.release()));

    // Checked after the calculation, so a cancel that arrives during it fails the run even though
    // the process has already been kept.
    const bool cancelled = takeInterrupt();
    if (!ok || cancelled)
        return fail(progress);
    return true;
}

std::unique_ptr<Algorithms::TransmissionProcess> TransmissionMeasurer::setupMeasureData(uint a, uint b,
                                                                                        MeasuredFixturePort *left,
                                                                                        MeasuredFixturePort *right,
                                                                                        const SParameterSource &source)
{
    // Both impedances are read before the result of either is checked, and one failure text covers
    // both.
    const auto za = source.readPortZ0(a);
    const auto zb = source.readPortZ0(b);
    if (!za || !zb) {
        reportReadFailure(Algorithms::Messages::cannotReadZ0 + source.failureDetail());
        return nullptr;
    }
    // Missing fixture ports end the pair with no error text from here.
    if (!left || !right)
        return nullptr;

    std::unique_ptr<Algorithms::IProcessMethod> created;
    try {
        created = Algorithms::ProcessFactory::createByMethod(false, m_calcMethod);
    } catch (const std::exception &e) {
        emit error(tr("Error ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
    // If the created method is not a TransmissionProcess, process is null and created still owns
    // the object and deletes it on return.
    std::unique_ptr<Algorithms::TransmissionProcess> process(
        qobject_cast<Algorithms::TransmissionProcess *>(created.get()));
    if (!process)
        return nullptr;
    // Ownership moves only after the cast has succeeded, so the object has exactly one owner at
    // any time.
    static_cast<void>(created.release()); // owned by process from here on

    // Each port records its analyser port and Z0 with low-pass mode off before its measure data is
    // prepared with that Z0.
    left->setMeasuredPort(a);
    left->setZ0Port(*za);
    left->setInLowPasMode(false);
    setupFixture(left->measureData(), *za);

    right->setMeasuredPort(b);
    right->setZ0Port(*zb);
    right->setInLowPasMode(false);
    setupFixture(right->measureData(), *zb);

    process->setFixturesForCalculate(left->measureData(), right->measureData());
    process->setPortNames(MeasuredFixturePort::noticeName(a), MeasuredFixturePort::noticeName(b));
    qCDebug(lcMeasurement) << "Z0 For attached ports" << a << b << *za << *zb;
    // The caller ties the process to this measurer for its run.
    return process;
}

std::optional<Algorithms::SParametersTwoPort>
TransmissionMeasurer::readSParameters(const SParameterSource &source, const std::vector<double> &grid, uint a, uint b)
{
    // The request order fixes the mapping: (a,a) is S11, (a,b) S12, (b,a) S21 and (b,b) S22; any
    // count other than four is a failed read.
    const auto traces = source.readSParameters({{a, a}, {a, b}, {b, a}, {b, b}});
    if (!traces || traces->size() != 4)
        return std::nullopt;
    Algorithms::SParametersTwoPort twoPort;
    twoPort.setFrequency(grid);
    twoPort.setS11((*traces)[0]);
    twoPort.setS12((*traces)[1]);
    twoPort.setS21((*traces)[2]);
    twoPort.setS22((*traces)[3]);
    return twoPort;
}

Algorithms::ProcessInputParameters *TransmissionMeasurer::chosenParameters() const
{
    return m_connection ? m_connection->parameters() : nullptr;
}
