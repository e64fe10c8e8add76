// Every refused save says why: a table of the failures a user meets, for
// each kind of save, and the text each one gives. A refused save leaves the
// file it would have replaced as it was and no staging file; a save that
// does not need what failed goes through.

#include "tests/app/savescene.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace SaveTests;

// The five kinds of save the table covers. actName indexes its names by this enum's value, so the
// two must keep the same order.
enum class Act { Setup, Correction, Apply, RawData, TestMode };

// Looks up the name by the enum's integer value, so the array follows the order of Act. The text
// only labels each case in the test's trace.
const char *actName(Act act)
{
    static const char *const names[] = {"setup", "correction", "apply", "raw data", "test mode"};
    return names[int(act)];
}

// Each way a save can be refused. The loop at the bottom tries every act against every failure, in
// this order.
enum class Failure {
    NoSpace,
    NoInodes,
    NameTooLong,
    ReadOnlyFolder,
    MissingFolder,
    NameTakenByAFolder,
    AnalyserNotReady,
    LinkLost,
    AnalyserCannotWrite,
    LinkLostWhileStoring
};

// Works like actName: the array follows the order of Failure, and the names label the scoped trace
// of each case.
const char *failureName(Failure failure)
{
    static const char *const names[] = {"no space",
                                        "no inodes",
                                        "name too long",
                                        "read-only folder",
                                        "missing folder",
                                        "name taken by a folder",
                                        "analyser not ready",
                                        "link lost",
                                        "analyser cannot write",
                                        "link lost while storing"};
    return names[int(failure)];
}

// A folder nobody may write to: a read-only mount as root (whom the
// permission bits do not stop), the bits otherwise. What it is to hold is
// written first.
class ReadOnlyFolder
{
public:
    // Makes the folder first. As root, a 256k tmpfs is mounted over it, fill writes while it is
    // still writable, and then it is remounted read-only. Without root the mode becomes 0555. ok
    // stays false if the remount or chmod fails. It also stays false when root's first mount
    // failed, because the chmod branch then fails its own root check.
    ReadOnlyFolder(const QString &path, const std::function<void()> &fill) : path(path)
    {
        QDir().mkpath(path);
        const QByteArray native = QFile::encodeName(path);
        mounted = ::geteuid() == 0 && ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=256k") == 0;
        fill();
        if (mounted)
            ok = ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        else
            ok = ::geteuid() != 0 && ::chmod(native.constData(), 0555) == 0;
    }
    // Undoes the constructor so the folder can be removed later. A lazy unmount (MNT_DETACH) drops
    // the tmpfs together with what fill wrote on it; otherwise the mode goes back to 0755.
    ~ReadOnlyFolder()
    {
        const QByteArray native = QFile::encodeName(path);
        if (mounted)
            ::umount2(native.constData(), MNT_DETACH);
        else
            ::chmod(native.constData(), 0755);
    }
    bool isReadOnly() const { return ok; }

private:
    QString path;
    // mounted chooses how the destructor undoes the constructor; ok is what isReadOnly reports.
    bool mounted = false;
    bool ok = false;
};

// A small disk on the folder whose file entries (inodes) are all taken
// while bytes are left; needs the right to mount. What it is to hold is
// written first.
class NoInodesFolder
{
public:
    // Mounts a 1 MiB tmpfs with 16 file entries. fill runs first so the kept file takes one entry.
    // Then up to 32 empty files are created until one cannot be opened. Since 32 exceeds the 16
    // entries, a working mount ends the loop at a failed open and sets full. If the mount fails,
    // the constructor returns at once and full stays false.
    NoInodesFolder(const QString &path, const std::function<void()> &fill) : path(path)
    {
        QDir().mkpath(path);
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=1m,nr_inodes=16") == 0;
        if (!mounted)
            return;
        fill();
        for (int k = 0; k < 32; ++k) {
            QFile filler(QDir(path).filePath(QStringLiteral("filler%1").arg(k)));
            if (!filler.open(QIODevice::WriteOnly)) {
                full = true;
                break;
            }
        }
    }
    // The lazy unmount takes the filler files and the kept file away with the tmpfs.
    ~NoInodesFolder()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    bool isFull() const { return full; }

private:
    QString path;
    bool mounted = false;
    bool full = false;
};

// Adds nothing to MeasuredThru. The members used unqualified below, such as writeLimit, sim,
// settings and workDir, come from that fixture or from SaveTests.
class SaveCauses : public MeasuredThru
{};

TEST_F(SaveCauses, EachFailureOfEachSaveNamesItsCause)
{
    // 2^40 bytes (1 TiB) puts the write limit out of reach. The NoSpace case lowers it to 0, and
    // every case sets it back to this value before the next one.
    writeLimit = std::make_shared<WriteLimit>(qint64(1) << 40);
    MainQmlBackend *b = measuredBackend();
    ASSERT_NE(b, nullptr);
    const QString folder = workDir.filePath(QStringLiteral("out"));
    const QString readOnly = workDir.filePath(QStringLiteral("read-only"));
    const QString missing = workDir.filePath(QStringLiteral("missing"));
    // Apply writes into the program's own temporary folder, not into a folder the test chooses.
    const QString tmp = b->temporaryFolder();

    // The folder each save writes to and the file of it that a refused save
    // must leave as it was.
    const auto folderOf = [&](Act act, Failure failure) {
        // Apply always uses tmp, whatever the failure. The read-only and missing cases get folders
        // of their own, so "out" stays an ordinary folder.
        if (act == Act::Apply)
            return tmp;
        if (failure == Failure::ReadOnlyFolder)
            return readOnly;
        return failure == Failure::MissingFolder ? missing : folder;
    };
    // The file name a save starts from; a name too long for the disk has
    // 240 bytes where the ending makes it too long, 252 elsewhere.
    const auto baseName = [](Act act, Failure failure) {
        if (failure != Failure::NameTooLong)
            return QStringLiteral("run");
        return QString(act == Act::RawData || act == Act::TestMode ? 240 : 252, QLatin1Char('n'));
    };
    // The file each save writes when started from the base name "run". Apply's name is chosen by
    // the program.
    const auto targetName = [](Act act) {
        switch (act) {
        case Act::Setup:
            return QStringLiteral("run.sta");
        case Act::Correction:
            return QStringLiteral("run1.s2p");
        case Act::Apply:
            return QStringLiteral("deembed-1.s2p");
        case Act::RawData:
            return QStringLiteral("run_Transmission_Step1.s2p");
        case Act::TestMode:
            return QStringLiteral("run_ParametersTestMode.ini");
        }
        return QString();
    };
    // The name of the file a save writes, from its own file name.
    const auto fileName = [&](Act act, Failure failure) {
        const QString name = targetName(act);
        // mid(3) drops the leading "run", and the base name takes its place. For example, setup
        // with a name too long gives 252 'n' plus ".sta", which is 256 bytes. Raw data gives 240
        // plus the 23 bytes of "_Transmission_Step1.s2p", which is 263 bytes.
        return act == Act::Apply ? name : baseName(act, failure) + name.mid(3);
    };
    // The opening of the message a successful save leaves. A refused save must leave no message
    // that starts this way.
    const auto performed = [](Act act) {
        switch (act) {
        case Act::Setup:
            return QStringLiteral("Save setup was performed: ");
        case Act::Correction:
            return QStringLiteral("Save correction files was performed: ");
        case Act::Apply:
            return QStringLiteral("Correction was applied");
        case Act::RawData:
            return QStringLiteral("Save the raw data files was performed: ");
        case Act::TestMode:
            return QStringLiteral("Save test mode parameters was performed: ");
        }
        return QString();
    };

    // The expected text of each failure of each save; empty: the save does
    // not need what failed and goes through.
    const auto expected = [&](Act act, Failure failure) -> std::optional<QString> {
        const QString dir = folderOf(act, failure);
        const QString target = QDir(dir).filePath(fileName(act, failure));
        const QString lead =
            act == Act::Setup ? QStringLiteral("Cannot save setup. ") : QStringLiteral("File cannot be created. ");
        // Raw data never replace a file: theirs goes to the numbered name.
        const QString written =
            act == Act::RawData ? QDir(dir).filePath(QStringLiteral("run_Transmission_Step1(1).s2p")) : target;
        // std::nullopt skips the pair entirely. QString() means the save must go through. Any
        // other text is the single error the save must report.
        switch (failure) {
        case Failure::NoSpace:
            // Disk-full and no-entries errors name the file actually written, which for raw data
            // is the numbered one. The name and folder errors name the target or the folder
            // instead.
            return lead + QStringLiteral("The disk is full: ") + written;
        case Failure::NoInodes:
            if (act == Act::Apply)
                return std::nullopt; // the program's own folder
            return lead + QStringLiteral("The disk takes no more files (its file entries are used up): ") + written;
        case Failure::NameTooLong:
            if (act == Act::Apply)
                return std::nullopt; // the program names its files
            return lead + QStringLiteral("The file name is too long: ") + target;
        case Failure::ReadOnlyFolder:
            return lead + QStringLiteral("The folder is not writable: ") + dir;
        case Failure::MissingFolder:
            if (act == Act::Apply)
                return std::nullopt; // the program makes its own folder
            return lead + QStringLiteral("The folder does not exist: ") + dir;
        case Failure::NameTakenByAFolder:
            // A folder at the plain name does not stop raw data, because they write to the
            // numbered name.
            if (act == Act::RawData)
                return QString();
            return lead + QStringLiteral("A folder of that name exists: ") + target;
        case Failure::AnalyserNotReady:
            // Only setup, correction and apply read from the analyser before writing. Raw data and
            // test mode go through while it is not ready. The correction texts carry no lead.
            if (act == Act::Setup)
                return lead + QStringLiteral("VNA is not ready");
            if (act == Act::Correction || act == Act::Apply)
                return QStringLiteral("Cannot read the frequency grid from VNA: VNA is not ready");
            return QString();
        case Failure::LinkLost:
            if (act == Act::Setup)
                return QStringLiteral("Cannot read the type of saving state file from VNA");
            if (act == Act::Correction || act == Act::Apply)
                return QStringLiteral("Cannot read the frequency grid from VNA");
            return QString();
        case Failure::AnalyserCannotWrite:
            // These two faults are checked for setup only; every other act skips them.
            if (act != Act::Setup)
                return std::nullopt;
            return lead + QStringLiteral("VNA could not write its state for ") + target
                   + QStringLiteral(": -257, File name error; no space left on device");
        case Failure::LinkLostWhileStoring:
            if (act != Act::Setup)
                return std::nullopt;
            return lead
                   + QStringLiteral("The link to VNA was lost while VNA saved its state; its save type was put back");
        }
        return std::nullopt;
    };

    // What the kept file holds before a save. It must read the same after a refused save.
    const QByteArray existing = "existing\n";
    // run's lambda captures this by reference, so each case sets it before the save starts.
    QString currentFolder;
    // Empties a folder by removing it and making it again.
    const auto clear = [](const QString &dir) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    };
    // Starts the save the act names through runAction, which returns the report of messages and
    // errors. Apply takes no file name.
    const auto run = [&](Act act, Failure failure) {
        const QString base = act == Act::Apply ? QString() : baseName(act, failure);
        return runAction(*b, [&] {
            switch (act) {
            case Act::Setup:
                b->saveState(QDir(currentFolder).filePath(base));
                break;
            case Act::Correction:
                b->saveCorrectionFiles(QDir(currentFolder).filePath(base));
                break;
            case Act::Apply:
                b->applyCorrection();
                break;
            case Act::RawData:
                b->saveRawDataFiles(QDir(currentFolder).filePath(base));
                break;
            case Act::TestMode:
                b->saveTestModeFiles(QDir(currentFolder).filePath(base));
                break;
            }
        });
    };

    // Pairs whose expected text is nullopt are skipped before any preparation, so nothing is set
    // up for them.
    for (Failure failure : {Failure::NoSpace, Failure::NoInodes, Failure::NameTooLong, Failure::ReadOnlyFolder,
                            Failure::MissingFolder, Failure::NameTakenByAFolder, Failure::AnalyserNotReady,
                            Failure::LinkLost, Failure::AnalyserCannotWrite, Failure::LinkLostWhileStoring}) {
        for (Act act : {Act::Setup, Act::Correction, Act::Apply, Act::RawData, Act::TestMode}) {
            const std::optional<QString> text = expected(act, failure);
            if (!text)
                continue;
            // Tags every assertion with its act and failure, since all the cases share one test.
            SCOPED_TRACE(std::string(actName(act)) + ", " + failureName(failure));
            currentFolder = folderOf(act, failure);
            const QString target = QDir(currentFolder).filePath(fileName(act, failure));
            // The missing folder must not be created, and tmp belongs to the program, so only the
            // other folders are emptied beforehand.
            if (currentFolder != missing && currentFolder != tmp)
                clear(currentFolder);
            // When the folder is absent, the target is a folder, or the name is too long, no file
            // can stand at the target. So none is written there, and none is checked afterwards.
            const bool keepsTarget = failure != Failure::MissingFolder && failure != Failure::NameTakenByAFolder
                                     && failure != Failure::NameTooLong;
            const auto writeTarget = [&] {
                if (keepsTarget)
                    writeBytes(target, existing);
            };

            std::unique_ptr<ReadOnlyFolder> locked;
            std::unique_ptr<NoInodesFolder> noInodes;
            switch (failure) {
            case Failure::NoSpace:
                writeTarget();
                // The kept file is written first, and only then are writes cut to 0 bytes.
                writeLimit->set(0);
                break;
            case Failure::NoInodes:
                // Without root, the small disk cannot be mounted. continue moves on to the next
                // act, which meets the same check.
                if (::geteuid() != 0) {
                    std::printf("no inodes: skipped, a small disk needs the right to mount\n");
                    continue;
                }
                // writeTarget runs inside the constructor, before the file entries are used up.
                noInodes = std::make_unique<NoInodesFolder>(currentFolder, writeTarget);
                ASSERT_TRUE(noInodes->isFull()) << "cannot use up the file entries of a small disk";
                break;
            case Failure::NameTooLong:
                // Nothing to prepare: the long base name alone causes the failure.
                break;
            case Failure::ReadOnlyFolder:
                locked = std::make_unique<ReadOnlyFolder>(currentFolder, writeTarget);
                ASSERT_TRUE(locked->isReadOnly()) << "cannot make a read-only folder";
                break;
            case Failure::MissingFolder:
                // Removed rather than emptied, so the save finds no folder at all.
                QDir(missing).removeRecursively();
                break;
            case Failure::NameTakenByAFolder:
                // Makes a folder, with an entry inside it, at the target's path, so the save meets
                // a directory there.
                ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
                break;
            case Failure::AnalyserNotReady:
                writeTarget();
                // The wait makes the backend's device report not-ready before the save starts, so
                // the save meets that state rather than racing it.
                sim->setReady(false);
                ASSERT_TRUE(TestSupport::waitUntil("the analyser to report not ready",
                                                   [&] { return b->getVnaDevice()->isReady() == false; }));
                break;
            case Failure::LinkLost:
                writeTarget();
                // The simulator stops. The wait makes sure the backend has seen the link drop
                // before the save.
                sim->stop();
                ASSERT_TRUE(
                    TestSupport::waitUntil("the link to drop", [&] { return !b->getVnaDevice()->isConnected(); }));
                break;
            case Failure::AnalyserCannotWrite:
            case Failure::LinkLostWhileStoring: {
                writeTarget();
                // Armed on the MMEM:STOR:STAT command: WriteFail for the analyser-cannot-write
                // case, Disconnect for the link lost while storing.
                AnalyserSim::Fault fault;
                fault.kind = failure == Failure::AnalyserCannotWrite ? AnalyserSim::FaultKind::WriteFail
                                                                     : AnalyserSim::FaultKind::Disconnect;
                fault.header = QStringLiteral("MMEM:STOR:STAT");
                ASSERT_TRUE(sim->addFault(fault));
                break;
            }
            }

            // A failed ASSERT above ends the whole test body, not just this case.
            const ActionReport report = run(act, failure);
            // The save went through: no errors, and its last message is the success text.
            if (text->isEmpty()) {
                EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join('\n').toStdString();
                ASSERT_FALSE(report.messages.isEmpty());
                EXPECT_TRUE(report.messages.last().startsWith(performed(act))) << report.messages.last().toStdString();
            } else {
                // The save was refused: exactly the one expected error, and no message of success.
                EXPECT_EQ(report.errors, QStringList{*text});
                for (const QString &message : report.messages)
                    EXPECT_FALSE(message.startsWith(performed(act))) << message.toStdString();
            }
            // Only a refused save that had a kept file must leave that file unchanged.
            if (keepsTarget && !text->isEmpty()) {
                EXPECT_EQ(readBytes(target), existing) << "the existing file changed";
            }
            // No entry ending in ".part" may be left in the folder the save wrote to, hidden
            // entries included.
            for (const QString &name :
                 QDir(currentFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                EXPECT_FALSE(name.endsWith(QStringLiteral(".part")))
                    << "a staging file was left: " << name.toStdString();

            // Back to a working analyser and disk.
            locked.reset();
            // Unmounting the small disk here, like releasing the lock just above, must come before
            // the folder is removed at the end of the case.
            noInodes.reset();
            writeLimit->set(qint64(1) << 40);
            // Drops the faults armed for AnalyserCannotWrite and LinkLostWhileStoring.
            sim->clearFaults();
            if (failure == Failure::AnalyserNotReady) {
                sim->setReady(true);
                ASSERT_TRUE(TestSupport::waitUntil("the analyser to be ready",
                                                   [&] { return b->getVnaDevice()->isReady() == true; }));
            }
            // Restarts the simulator on the port taken from the settings. The next case needs the
            // link back and the analyser ready.
            if (failure == Failure::LinkLost) {
                ASSERT_TRUE(sim->start(QStringLiteral("127.0.0.1"), quint16(settings->port.value())));
                ASSERT_TRUE(TestSupport::waitUntil("the link to come back", [&] {
                    return b->getVnaDevice()->isConnected() && b->getVnaDevice()->isReady() == true;
                }));
            }
            // Here the simulator kept running and only its link dropped, so waiting for the
            // connection is enough.
            if (failure == Failure::LinkLostWhileStoring) {
                ASSERT_TRUE(
                    TestSupport::waitUntil("the link to come back", [&] { return b->getVnaDevice()->isConnected(); }));
            }
            // In tmp, only the deembed-* entries an Apply save may leave are removed, files and
            // folders alike. Any other folder is removed whole.
            if (currentFolder == tmp) {
                for (const QString &name : QDir(tmp).entryList({QStringLiteral("deembed-*")}, QDir::AllEntries)) {
                    const QString path = QDir(tmp).filePath(name);
                    if (QFileInfo(path).isDir())
                        QDir(path).removeRecursively();
                    else
                        QFile::remove(path);
                }
            } else {
                QDir(currentFolder).removeRecursively();
            }
        }
    }
}

} // namespace
