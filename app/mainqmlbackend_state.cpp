// Saving and recalling a user setup: the analyser writes or loads its state
// file, and the program appends or reads its own sections in that file.

#include "app/mainqmlbackend.h"

#include "algorithms/messages.h"
#include "app/logging.h"
#include "app/rawdatafiles.h"
#include "app/setupvnatable.h"
#include "app/statesections.h"
#include "app/vnastateio.h"
#include "device/checker.h"
#include "measurement/fixturesetups.h"
#include "measurement/jobgate.h"
#include "measurement/measureenums.h"
#include "measurement/vukalgorithmssetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace {

// The enum's key name, "---" for a value without one.
template<typename Enum>
QString enumKey(Enum value)
{
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
    return key ? QString::fromLatin1(key) : QStringLiteral("---");
}

// Reads the analyser's save type, waiting in a local event loop.
std::optional<VNADevice::SaveType> readSaveType(SyncedVnaDevice *device)
{
    std::optional<VNADevice::SaveType> result;
    Checker checker;
    device->pushReadStateFileSaveType(WaitCompletion<std::optional<VNADevice::SaveType>>(checker, result));
    checker.wait();
    return result;
}

// A line break would end the analyser's command early and ';' would start
// another: the analyser is never handed such a name.
bool analyserCannotTake(const QString &path)
{
    return path.contains(QLatin1Char(';')) || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'));
}

// The analyser's sweep as a section of the setup file, for a recall to read
// back; without it a recall can only check that the load went through.
QString sweepSection(SyncedVnaDevice *device)
{
    std::optional<SweepState> sweep;
    Checker checker;
    device->pushReadSweep(WaitCompletion<std::optional<SweepState>>(checker, sweep));
    checker.wait();
    if (sweep)
        return StateSections::text(*sweep);
    qCWarning(lcApp) << "The analyser's sweep could not be read; the setup is saved without it";
    return QString();
}

// Whether the file is empty or its last byte is a line feed.
bool endsInLineFeed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    char last = '\n';
    return !file.seek(file.size() - 1) || !file.getChar(&last) || last == '\n';
}

QString cannotSave(const QString &cause)
{
    return QCoreApplication::translate("MainQmlBackend", "Cannot save setup. %1").arg(cause);
}

// Why the analyser's part of a save failed: the text and its cause; an
// empty text when the file holds the state.
struct StoreOutcome
{
    QString text;
    ActionFailure::Cause cause = ActionFailure::Cause::Other;
};

// The analyser writes its state into the staging file, its save type put
// back afterwards.
StoreOutcome storeAnalyserState(SyncedVnaDevice *device, const StagedFile &file, const QString &path,
                                VNADevice::SaveType saveType)
{
    using Cause = ActionFailure::Cause;
    // The analyser's errors from here on are this save's.
    device->pushReadErrors([](const std::optional<QStringList> &) {});
    device->setStateFileSaveType(VNADevice::SaveType::CSTate);
    device->saveStateFile(file.stagingPath());
    device->setStateFileSaveType(saveType);
    // The proxy runs its requests in order: once this answer is in, the
    // analyser has written the file and has its save type back.
    std::optional<VNADevice::SaveType> typeAfter = readSaveType(device);
    const bool linkLost = typeAfter != saveType;
    if (linkLost) {
        // The link dropped on the way: reconnect and put the save type back.
        std::optional<StateRestoreResult> putBack;
        Checker checker;
        device->pushRestoreState(StateRestore{QString(), saveType, {}, {}, 0},
                                 WaitCompletion<std::optional<StateRestoreResult>>(checker, putBack));
        checker.wait();
        typeAfter = readSaveType(device);
    }
    if (typeAfter != saveType) {
        // The user must know the analyser's save type is not what it was.
        return {cannotSave(MainQmlBackend::tr(
                               "The link to VNA was lost; its state-file save type may be left changed (it was %1)")
                               .arg(enumKey(saveType))),
                Cause::LinkLost};
    }
    if (linkLost) {
        return {cannotSave(MainQmlBackend::tr(
                    "The link to VNA was lost while VNA saved its state; its save type was put back")),
                Cause::LinkLost};
    }
    std::optional<QStringList> analyserErrors;
    {
        Checker checker;
        device->pushReadErrors(WaitCompletion<std::optional<QStringList>>(checker, analyserErrors));
        checker.wait();
    }
    if (analyserErrors && !analyserErrors->isEmpty()) {
        return {cannotSave(MainQmlBackend::tr("VNA could not write its state for %1: %2")
                               .arg(path, analyserErrors->join(QStringLiteral("; ")))),
                Cause::AnalyserRefused};
    }
    if (!(QFileInfo(file.stagingPath()).size() > 0)) {
        return {cannotSave(MainQmlBackend::tr("VNA did not write its state for %1").arg(path)), Cause::AnalyserRefused};
    }

    return {};
}

// Checked before the analyser is asked anything: a name it would refuse or
// one no file can take ends here with its real cause, and so does a
// connected analyser that is not ready (one that is not connected fails at
// the save type, without a wait here). An empty text: the save may start.
struct Refusal
{
    QString text;
    ActionFailure failure;
};

Refusal refusedBeforeSave(SyncedVnaDevice *device, const QString &path)
{
    using Cause = ActionFailure::Cause;
    if (analyserCannotTake(path)) {
        return {
            cannotSave(
                MainQmlBackend::tr("The file name contains a line break or ';', which VNA cannot take: %1").arg(path)),
            {Cause::BadName, {}}};
    }
    if (QFileInfo(path).isDir()) {
        const FileFailure isFolder{FileFailure::Stage::Place, EISDIR, path};
        return {cannotSave(fileFailureCause(isFolder)), ActionFailure::ofFile(isFolder)};
    }
    if (device->isConnected() && !device->callAndWait(&SyncedVnaDevice::pushSync) && device->isConnected()
        && device->isReady() == false) {
        return {cannotSave(MainQmlBackend::tr("VNA is not ready")), {Cause::NotReady, {}}};
    }
    return {};
}

} // namespace

void MainQmlBackend::saveState(const QString &filePath)
{
    storeSetup(filePath);
}

std::optional<QString> MainQmlBackend::storeSetup(const QString &filePath)
{
    const auto ticket = admitAction();
    if (!ticket)
        return JobGate::busyText();
    TaskProgress progress;
    progressManager.add(&progress, tr("Save setup"));
    progress.start();
    const int setupCount = fixtureSetups->getCount();
    progress.setRange(0, setupCount);
    auto fail = [&](const QString &text, const ActionFailure &failure) {
        progress.cancel();
        reportFailure(text, failure);
        return text;
    };
    using Cause = ActionFailure::Cause;

    const QString path = filePath.endsWith(QLatin1String(".sta")) ? filePath : filePath + QStringLiteral(".sta");
    if (const Refusal refused = refusedBeforeSave(vnaDevice, path); !refused.text.isEmpty())
        return fail(refused.text, refused.failure);

    const std::optional<VNADevice::SaveType> saveType = readSaveType(vnaDevice);
    if (!saveType)
        return fail(tr("Cannot read the type of saving state file from VNA"), {Cause::LinkLost, {}});

    // The analyser writes its state into a staging file beside the target,
    // the program appends its sections there, and only the complete file,
    // read back as written, replaces the target: a failure on the way
    // leaves an earlier setup file as it was. Making the staging file first
    // tells whether the folder takes files at all.
    StagedFile file(path, &stagingArea);
    if (!file.create())
        return fail(cannotSave(fileFailureCause(file.failure())), ActionFailure::ofFile(file.failure()));
    if (const StoreOutcome stored = storeAnalyserState(vnaDevice, file, path, *saveType); !stored.text.isEmpty()) {
        return fail(stored.text, {stored.cause, {}});
    }

    // The sections start lines of their own: a state file that ends without
    // a line feed would take the first section line for part of its last.
    QString sections = endsInLineFeed(file.stagingPath()) ? QString() : QStringLiteral("\n");

    StateSections::Settings settings;
    settings.setupCount = static_cast<uint>(setupCount);
    settings.correctionMethod = fixtureSetups->getCorrectionMethod();
    settings.lowPassCheck = setupVnaTable->lowPassCheck();
    settings.z0ConversionType = fixtureSetups->getZ0ConversionType();
    settings.userZ0 = fixtureSetups->getUserZ0();
    sections += StateSections::text(settings);
    std::vector<StateSections::Setup> setups;
    for (int n = 0; n < setupCount; ++n) {
        setups.push_back(StateSections::snapshot(*fixtureSetups->setup(n)));
        sections += StateSections::text(n, setups.back());
        progress.setValue(n + 1);
    }
    // The required ports come last: a file cut short anywhere lacks them.
    sections += sweepSection(vnaDevice);
    sections += StateSections::text(StateSections::infoOf(setups));
    // What the analyser wrote is read back with the sections: the file put
    // in place is exactly what both wrote.
    if (!file.append(sections.toUtf8()) || !file.commit())
        return fail(cannotSave(fileFailureCause(file.failure())), ActionFailure::ofFile(file.failure()));

    progress.finish();
    emit message(tr("Save setup was performed: ") + path);
    return std::nullopt;
}

void MainQmlBackend::loadState(const QString &filePath)
{
    recallSetup(filePath);
}

MainQmlBackend::RecallOutcome MainQmlBackend::recallSetup(const QString &filePath)
{
    const auto ticket = admitAction();
    if (!ticket)
        return RecallOutcome::Busy;
    auto *progress = new TaskProgress;
    progressManager.add(progress, tr("Recall setup"));
    progress->start();
    return recallState(filePath, progress);
}

// The checked contents of a setup file put in place once the analyser has
// loaded its state: the settings and every set-up take theirs (set-ups the
// file lacks take the defaults).
void MainQmlBackend::applyRecalledState(const StateSections::Settings &settings,
                                        const std::vector<StateSections::Setup> &recalled, TaskProgress &progress)
{
    const int count = static_cast<int>(settings.setupCount);

    fixtureSetups->setCorrectionMethod(settings.correctionMethod);
    setupVnaTable->setLowPassCheck(settings.lowPassCheck);
    fixtureSetups->setZ0ConversionType(settings.z0ConversionType);
    fixtureSetups->setUserZ0(settings.userZ0);

    for (int i = 0; i < count; ++i) {
        if (i == fixtureSetups->getCount())
            fixtureSetups->addSetup();
    }

    const StateSections::Setup defaults;
    const int setupCount = fixtureSetups->getCount();
    progress.setRange(0, 10 * setupCount);
    for (int n = 0; n < setupCount; ++n) {
        const StateSections::Setup &values = n < static_cast<int>(recalled.size()) ? recalled[size_t(n)] : defaults;
        StateSections::apply(*fixtureSetups->setup(n), values, progress);
        progress.setValue(10 * (n + 1));
        QThread::sleep(1);
    }
}

MainQmlBackend::RecallOutcome MainQmlBackend::loadAnalyserState(const QString &filePath,
                                                                const std::optional<SweepState> &recorded)
{
    // The analyser's errors from here on are this load's.
    vnaDevice->pushReadErrors([](const std::optional<QStringList> &) {});
    std::optional<StateLoadResult> load;
    {
        Checker checker;
        vnaDevice->pushLoadState(filePath, WaitCompletion<std::optional<StateLoadResult>>(checker, load));
        checker.wait();
    }
    const QString cannotRecall = Algorithms::Messages::cannotRecallStateFile + filePath + QStringLiteral(". ");
    if (!load || !load->loaded) {
        emit error(cannotRecall + tr("The link to VNA was lost before VNA loaded the file; the set-ups are unchanged"));
        return RecallOutcome::LinkLost;
    }
    // An analyser that could not read the file says so only in its error
    // queue: its sweep may still be the file's.
    std::optional<QStringList> analyserErrors;
    {
        Checker checker;
        vnaDevice->pushReadErrors(WaitCompletion<std::optional<QStringList>>(checker, analyserErrors));
        checker.wait();
    }
    if (analyserErrors && !analyserErrors->isEmpty()) {
        emit error(cannotRecall
                   + tr("VNA could not load its state from the file: %1; the set-ups are unchanged")
                         .arg(analyserErrors->join(QStringLiteral("; "))));
        return RecallOutcome::NotLoaded;
    }
    if (!recorded)
        return RecallOutcome::Performed;
    if (!load->sweep) {
        emit error(cannotRecall + tr("VNA did not report its sweep after loading the file; the set-ups are unchanged"));
        return RecallOutcome::LinkLost;
    }
    const QStringList differences = StateSections::sweepDifferences(*recorded, *load->sweep);
    if (!differences.isEmpty()) {
        emit error(cannotRecall
                   + tr("VNA did not take the sweep of the file: %1; the set-ups are unchanged")
                         .arg(differences.join(QStringLiteral(", "))));
        return RecallOutcome::NotLoaded;
    }
    return RecallOutcome::Performed;
}

namespace {

// The text that says why a file's sections cannot be recalled.
QString invalidText(const StateSections::Reader::Invalid &invalid)
{
    using Problem = StateSections::Reader::Problem;
    // A corrupt value or line may be any length; the start of it says
    // enough.
    const bool line = invalid.problem == Problem::StrayLine || invalid.problem == Problem::CutLine
                      || invalid.problem == Problem::RepeatedKey;
    const int shown = line ? 64 : 24;
    const QString text = invalid.text.size() > shown ? invalid.text.left(shown) + QStringLiteral("...") : invalid.text;
    switch (invalid.problem) {
    case Problem::MissingKey:
        return MainQmlBackend::tr("Missing key %1 in section [%2]").arg(invalid.key, invalid.section);
    case Problem::MissingSection:
        return MainQmlBackend::tr("Missing section [%1]").arg(invalid.section);
    case Problem::CutLine:
        return MainQmlBackend::tr("The file ends inside line %1 of section [%2]: %3")
            .arg(invalid.key, invalid.section, text);
    case Problem::StrayLine:
        return MainQmlBackend::tr("Line %1 in section [%2] holds no key=value: %3")
            .arg(invalid.key, invalid.section, text);
    case Problem::Inconsistent:
        return MainQmlBackend::tr("Section [%1]: %2").arg(invalid.section, invalid.text);
    case Problem::RepeatedKey:
        return MainQmlBackend::tr("Line %1 in section [%2] sets a key of line %3 again, to another value: %4")
            .arg(invalid.key, invalid.section, QString::number(invalid.firstLine), text);
    case Problem::UnreadKey:
        return MainQmlBackend::tr("Line %1 in section [%2] holds %3, which this program does not recall")
            .arg(invalid.key, invalid.section, text);
    case Problem::InvalidValue:
        break;
    }
    return MainQmlBackend::tr("Invalid value %1=%2 in section [%3]").arg(invalid.key, text, invalid.section);
}

// Polls the analyser before a recall counts its ports: its software may
// have come back with fewer since the last poll. An empty text when it
// answered; else why it did not, and the outcome.
std::pair<QString, MainQmlBackend::RecallOutcome> unpolledAnalyser(SyncedVnaDevice *device)
{
    using Outcome = MainQmlBackend::RecallOutcome;
    // A first poll may meet the connection an analyser software that just
    // restarted has closed: the second makes a new one.
    if (device->callAndWait(&SyncedVnaDevice::pushSync) || device->callAndWait(&SyncedVnaDevice::pushSync))
        return {QString(), Outcome::Performed};
    if (device->isConnected() && device->isReady() == false)
        return {MainQmlBackend::tr("VNA is not ready; nothing was loaded and the set-ups are unchanged"),
                Outcome::NotReady};
    return {MainQmlBackend::tr("VNA cannot be reached; nothing was loaded and the set-ups are unchanged"),
            Outcome::LinkLost};
}

} // namespace

MainQmlBackend::RecallOutcome MainQmlBackend::recallState(const QString &filePath, TaskProgress *progress)
{
    // The record goes on every path out of here.
    struct Release
    {
        TaskProgress *progress;
        ~Release() { progress->deleteLater(); }
    } release{progress};
    auto refuse = [&](const QString &text, RecallOutcome outcome) {
        progress->cancel();
        emit error(text);
        return outcome;
    };
    const QString cannotRecall = Algorithms::Messages::cannotRecallStateFile + filePath;

    progress->setValue(0, tr("Open file"));
    // Only a regular file: opening a FIFO or a device would block the GUI
    // and every remote client.
    VnaStateIO io(filePath);
    if (!QFileInfo(filePath).isFile() || !io.open(QIODevice::ReadOnly))
        return refuse(cannotRecall, RecallOutcome::NoFile);
    // The analyser would never load its part: the set-ups alone would come
    // back under a message that the whole setup was recalled.
    if (analyserCannotTake(filePath)) {
        return refuse(cannotRecall + QStringLiteral(". ")
                          + tr("The file name contains a line break or ';', which VNA cannot take"),
                      RecallOutcome::Refused);
    }
    // A file the program did not save (any other text file, or the
    // analyser's own state alone) would reset the set-ups to defaults.
    StateSections::Reader reader(io);
    if (!StateSections::hasSettings(reader))
        return refuse(cannotRecall + QStringLiteral(". ") + tr("The file holds no setup sections"),
                      RecallOutcome::Refused);

    // Everything is read and checked before the analyser or a set-up is
    // touched.
    reader.checkLines();
    const StateSections::Info info = StateSections::readInfo(reader);
    if (reader.failed())
        return refuse(cannotRecall + QStringLiteral(". ") + invalidText(reader.firstInvalid()), RecallOutcome::Refused);
    if (const auto [text, outcome] = unpolledAnalyser(vnaDevice); !text.isEmpty())
        return refuse(cannotRecall + QStringLiteral(". ") + text, outcome);
    const uint ports = vnaDevice->portsCount().value_or(0);
    if (ports < info.minimumRequiredPortCount)
        return refuse(Algorithms::Messages::notEnoughPorts, RecallOutcome::TooFewPorts);

    const StateSections::Settings settings = StateSections::readSettings(reader);
    const int count = static_cast<int>(settings.setupCount);
    // The set-ups beyond count take their sections when the file has them
    // (normally it does not, and they take the defaults).
    std::vector<StateSections::Setup> recalled;
    for (int n = 0; n < std::max(count, fixtureSetups->getCount()) && !reader.failed(); ++n) {
        if (n >= count && !reader.hasSection(StateSections::setupSection(n)))
            break;
        recalled.push_back(StateSections::readSetup(reader, n));
        StateSections::checkSetup(reader, settings, n, recalled.back());
    }
    // Ports the set-ups use that the analyser does not have.
    if (!reader.failed() && ports < StateSections::infoOf(recalled).minimumRequiredPortCount)
        return refuse(Algorithms::Messages::notEnoughPorts, RecallOutcome::TooFewPorts);
    const std::optional<SweepState> recordedSweep = StateSections::readSweep(reader);
    reader.checkUnread();
    if (reader.failed())
        return refuse(cannotRecall + QStringLiteral(". ") + invalidText(reader.firstInvalid()), RecallOutcome::Refused);

    // The set-ups follow the analyser only once it has loaded the file.
    if (const RecallOutcome loaded = loadAnalyserState(filePath, recordedSweep); loaded != RecallOutcome::Performed) {
        progress->cancel();
        return loaded;
    }
    applyRecalledState(settings, recalled, *progress);

    progress->finish();
    emit message(tr("Recall setup was performed: ") + filePath);
    return RecallOutcome::Performed;
}
