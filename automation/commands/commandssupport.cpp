/*
 * Looks up the objects the automation commands work on: the analyser device, the fixture setups
 * and the first of them, its VNA table, a side's fixture connection, a fixture port's model and a
 * step. Each lookup hands a code to fail when the object is missing or an index is out of range.
 * The guards check the busy state, the low-pass mode, the analyser and fixture port ranges and a
 * step's measure status. waitForStepWorker blocks the caller until a task pushed onto a step's
 * worker has run or been dropped.
 */
#include "automation/commands/commandssupport.h"

#include "app/setupvnatable.h"
#include "device/checker.h"
#include "device/workerthread.h"
#include "measurement/fixture.h"
#include "measurement/measuredfixtureport.h"
#include "measurement/qmlfixtureport.h"
#include "measurement/vnafixtureconnection.h"

namespace Korvel {
namespace Automation {
namespace Commands {

void checkIdle(MainQmlBackend *root)
{
    // A null root passes here; the lookups that need it report the missing root instead.
    if (root && root->isBusy())
        fail(kExecutionError);
}

SyncedVnaDevice &deviceOf(MainQmlBackend *root)
{
    SyncedVnaDevice *device = root ? root->getVnaDevice() : nullptr;
    if (!device)
        fail(kRootApplicationError);
    return *device;
}

FixtureSetups &setupsOf(MainQmlBackend *root)
{
    FixtureSetups *setups = root ? root->getFixtureSetups() : nullptr;
    if (!setups)
        fail(Code::InvalidSetupIndex);
    return *setups;
}

VukAlgorithmsSetup &firstSetupOf(MainQmlBackend *root)
{
    // Commands on results always use setup 0, the first set-up.
    VukAlgorithmsSetup *setup = setupsOf(root).setup(0);
    if (!setup)
        fail(Code::InvalidSetupIndex);
    return *setup;
}

SetupVnaTableModel &setupTableOf(MainQmlBackend *root)
{
    SetupVnaTableModel *table = root ? root->getSetupVnaTable() : nullptr;
    if (!table)
        fail(kRootApplicationError);
    return *table;
}

void checkLowPassUsable(MainQmlBackend *root)
{
    // The setup's mode is checked before the table's switch, so when both are off the answer is
    // LowPassNotEnabled.
    if (!firstSetupOf(root).isLowPassMode())
        fail(Code::LowPassNotEnabled);
    if (!setupTableOf(root).lowPassCheck())
        fail(Code::LowPassIgnored);
}

VNAFixtureConnection &guardedConnection(MainQmlBackend *root, Side side, Kind kind)
{
    VukAlgorithmsSetup &setup = firstSetupOf(root);
    const bool left = side == Side::Left;
    // The fixture's own switch comes first, so a disabled fixture reports FixtureNotEnabled even
    // when its aux connection is off too.
    if (!(left ? setup.leftFixtureEnabled() : setup.rightFixtureEnabled()))
        fail(Code::FixtureNotEnabled);
    VNAFixtureConnection *connection = nullptr;
    if (kind == Kind::Aux) {
        if (!(left ? setup.aaConnectionEnabled() : setup.bbConnectionEnabled()))
            fail(Code::ConnectionNotEnabled);
        connection = left ? setup.leftFixtureAuxConn() : setup.rightFixtureAuxConn();
    } else {
        connection = left ? setup.leftFixtureConn() : setup.rightFixtureConn();
    }
    if (!connection)
        fail(Code::FixtureNotEnabled);
    return *connection;
}

void refreshAnalyser(MainQmlBackend *root)
{
    // A first poll may meet the connection an analyser software that just
    // restarted has closed: the second makes a new one.
    SyncedVnaDevice &device = deviceOf(root);
    // The second poll runs only when the first fails; two failures give kAnalyzerNotReady.
    if (!device.callAndWait(&SyncedVnaDevice::pushSync) && !device.callAndWait(&SyncedVnaDevice::pushSync))
        fail(kAnalyzerNotReady);
    // The window may have started a job while the poll ran.
    checkIdle(root);
}

void checkAnalyserPort(MainQmlBackend *root, int port)
{
    const std::optional<uint> count = deviceOf(root).portsCount();
    // With 4 analyser ports, 0 to 3 pass and -1 or 4 fail; an unknown count fails every port.
    if (!count || port < 0 || static_cast<uint>(port) >= *count)
        fail(Code::InvalidPortIndex);
}

void checkFixturePort(const VNAFixtureConnection &connection, int index)
{
    const Fixture *fixture = connection.fixture();
    // A connection without a fixture fails every index, as an out-of-range one does.
    if (!fixture || index < 0 || static_cast<uint>(index) >= fixture->portsCount())
        fail(Code::InvalidPortIndex);
}

QmlFixturePort &fixturePortModel(const VNAFixtureConnection &connection, int index)
{
    const MeasuredFixturePort *port = connection.getFixturePort(index);
    QmlFixturePort *model = port ? port->measureData() : nullptr;
    if (!model)
        fail(Code::InvalidPortIndex);
    return *model;
}

std::shared_ptr<Step> resolveStepAt(MainQmlBackend *root, int setupIndex, int stepIndex)
{
    FixtureSetups &setups = setupsOf(root);
    // The index is bounded by getCount before setup() is asked, and a null setup is still refused.
    if (setupIndex < 0 || setupIndex >= setups.getCount())
        fail(Code::InvalidSetupIndex);
    VukAlgorithmsSetup *setup = setups.setup(setupIndex);
    if (!setup)
        fail(Code::InvalidSetupIndex);
    const auto &steps = setup->steps();
    if (stepIndex < 0 || stepIndex >= steps.size())
        fail(Code::InvalidStepIndex);
    std::shared_ptr<Step> step = steps.at(stepIndex);
    if (!step)
        fail(Code::InvalidStepIndex);
    return step;
}

bool isMeasured(const Step &step)
{
    return step.getMeasureStatus() == MeasureEnums::MeasureStatus::MEASURED;
}

void checkMeasured(const Step &step)
{
    if (!isMeasured(step))
        fail(Code::StepNotMeasured);
}

namespace {

// Completes the wait when the task goes: after it has run, or when the
// worker drops it unrun (a stopped worker), so the wait can never hang.
class CompleteOnRelease
{
public:
    explicit CompleteOnRelease(CheckerHandle handle) : handle(std::move(handle)) {}
    CompleteOnRelease(const CompleteOnRelease &) = delete;
    CompleteOnRelease &operator=(const CompleteOnRelease &) = delete;
    // Runs when the last shared owner lets go, whether or not the task ever ran.
    ~CompleteOnRelease() { handle.complete(); }

private:
    CheckerHandle handle;
};

} // namespace

void waitForStepWorker(const Step &step)
{
    WorkerThread *worker = step.worker();
    // A step without a worker has nothing queued, so there is nothing to wait for.
    if (!worker)
        return;
    Checker checker;
    auto release = std::make_shared<CompleteOnRelease>(checker.handle());
    worker->push([release]() mutable { release.reset(); });
    // Only the pushed task now holds the handle, so the checker completes once the worker runs the
    // task or discards it.
    release.reset();
    checker.wait();
}

} // namespace Commands
} // namespace Automation
} // namespace Korvel
