// The commands that start the backend's file and correction actions, the
// program's own preset, and the switch that ignores the low-pass
// requirement. The actions report their failures and successes as texts to
// the window; a command whose action failed ends with the code of the
// cause, so a script learns what the window shows. While a measurement or
// another action runs they fail with 200 instead.

#include "automation/commands/commandsfunctions.h"

#include "app/setupvnatable.h"

#include <cerrno>
#include <optional>

namespace Korvel {
namespace Automation {
namespace Commands {

namespace {

Code fileFailureCode(const FileFailure &failure)
{
    switch (failure.code) {
    case ENOSPC:
        // The saving side has already told a full disk from one without free
        // file entries, with the same test the window's text is chosen by.
        return failure.noInodes ? Code::DirectoryFull : Code::MediaFull;
    case EDQUOT:
    case EFBIG:
        return Code::MediaFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return Code::MediaProtected;
    case ENOENT:
    case ENOTDIR:
        return Code::FileNameNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case EISDIR:
        return Code::FileNameError;
    default:
        return Code::MassStorageError;
    }
}

Code failureCode(const ActionFailure &failure)
{
    using Cause = ActionFailure::Cause;
    switch (failure.cause) {
    case Cause::NoData:
        return Code::StepNotMeasured;
    case Cause::NotReady:
        return Code::AnalyzerNotReady;
    case Cause::LinkLost:
        return Code::AnalyzerLinkLost;
    case Cause::PortsChanged:
        return Code::AnalyzerPortsChanged;
    case Cause::AnalyserRefused:
        return Code::AnalyzerDidNotExecute;
    case Cause::BadName:
        return Code::FileNameError;
    case Cause::File:
        return fileFailureCode(failure.file);
    case Cause::Other:
        break;
    }
    return Code::ExecutionError;
}

// Runs a backend action (GUI thread) and ends the command with the code of
// its first failure. An action that ends without its success message has
// failed, whatever it said: a failure without a cause of its own is 200.
template<typename Action>
void runReporting(MainQmlBackend *root, Action &&action)
{
    std::optional<ActionFailure> failure;
    bool succeeded = false;
    const QMetaObject::Connection failed =
        QObject::connect(root, &MainQmlBackend::actionFailed, root, [&failure](const ActionFailure &f) {
            if (!failure)
                failure = f;
        });
    const QMetaObject::Connection done =
        QObject::connect(root, &MainQmlBackend::message, root, [&succeeded] { succeeded = true; });
    action();
    QObject::disconnect(failed);
    QObject::disconnect(done);
    if (failure)
        fail(failureCode(*failure));
    if (!succeeded)
        fail(Code::ExecutionError);
}

// An empty name names no file: 257 after the root's check and before the
// analyser's, and nothing is done. Ending quietly would tell a script the
// file was saved or recalled.
void checkFileName(MainQmlBackend *root, const QByteArray &fileName)
{
    checkRoot(root);
    if (fileName.isEmpty())
        fail(Code::FileNameError);
}

// An action that leaves settings queued for the analyser ends, like every
// analyser setter, once the proxy has polled behind them.
template<typename Slot>
void fileAction(MainQmlBackend *root, const QByteArray &fileName, Slot slot, bool setsAnalyser)
{
    checkFileName(root, fileName);
    actWhenIdle(root, [root, name = QString::fromUtf8(fileName), slot, setsAnalyser] {
        runReporting(root, [&] { (root->*slot)(name); });
        if (setsAnalyser)
            waitForDeviceQueue(root);
    });
}

} // namespace

// Apply ends once the analyser has reported what it took; a failure (a lost
// link, an analyser with fewer ports, a file it did not take) is 290, 291,
// 292 or the file's code, and the analyser has been put back.
void applyCorrection(MainQmlBackend *root)
{
    actWhenIdle(root, [root] {
        runReporting(root, [root] { root->applyCorrection(); });
        waitForDeviceQueue(root);
    });
}

void saveCorrectionFiles(MainQmlBackend *root, const QByteArray &fileName)
{
    fileAction(root, fileName, &MainQmlBackend::saveCorrectionFiles, false);
}

void saveRawDataFiles(MainQmlBackend *root, const QByteArray &fileName)
{
    fileAction(root, fileName, &MainQmlBackend::saveRawDataFiles, false);
}

void saveSetup(MainQmlBackend *root, const QByteArray &fileName)
{
    fileAction(root, fileName, &MainQmlBackend::saveState, false);
}

// The window hears why a recall failed from the backend; the client gets
// the code of the cause: 257 for an empty name, 256 for a file that is not
// there (or no regular file), 272 for an analyser with too few ports, 200
// for a file that holds no setup the program can take, 290 for a link lost
// before the analyser loaded the file, 240 for an analyser not ready, 292
// for an analyser whose sweep is not the file's after the load.
void loadState(MainQmlBackend *root, const QByteArray &fileName)
{
    checkFileName(root, fileName);
    actWhenIdle(root, [root, name = QString::fromUtf8(fileName)] {
        const MainQmlBackend::RecallOutcome outcome = root->recallSetup(name);
        waitForDeviceQueue(root);
        using Outcome = MainQmlBackend::RecallOutcome;
        switch (outcome) {
        case Outcome::Performed:
            return;
        case Outcome::NoFile:
            fail(Code::FileNameNotFound);
        case Outcome::TooFewPorts:
            fail(Code::InvalidPortsNumber);
        case Outcome::LinkLost:
            fail(Code::AnalyzerLinkLost);
        case Outcome::NotReady:
            fail(Code::AnalyzerNotReady);
        case Outcome::NotLoaded:
            fail(Code::AnalyzerDidNotExecute);
        case Outcome::Busy:
        case Outcome::Refused:
            break;
        }
        fail(Code::ExecutionError);
    });
}

void programPreset(MainQmlBackend *root)
{
    actWhenIdle(root, [root] { runReporting(root, [root] { root->preset(); }); });
}

void setLowPassIgnored(MainQmlBackend *root, bool ignored)
{
    act(root, [root, ignored] { setupTableOf(root).setLowPassCheck(!ignored); });
}

void lowPassIgnored(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] { return formatFlag(!setupTableOf(root).lowPassCheck()); });
}

} // namespace Commands
} // namespace Automation
} // namespace Korvel
