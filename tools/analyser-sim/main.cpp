// The simulated analyser as a program of its own, for end-to-end tests and
// for running the plug-in on a machine without the analyser software.
#include "analyser-sim/analysersim.h"
#include "analyser-sim/touchstonereader.h"
#include "tsan-events/tsanevents.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM end the program through a pipe: the handler only writes
// a byte (all a signal handler may safely do), and the event loop quits when
// it reads it. A signal that comes before the event loop runs stays in the
// pipe until then, instead of being lost.
int quitPipe[2] = {-1, -1};

// Called for both SIGINT and SIGTERM, so the signal number is ignored. The write result is
// discarded because a handler has no way to report a failure. Since the write end is non-blocking,
// a full pipe makes the write fail instead of hanging the handler.
void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

// Returns false when the pipe cannot be made or either handler cannot be installed, and main then
// exits with code 1. The pipe and its notifier are set up before sigaction, so an installed
// handler never writes to the initial descriptor -1.
bool quitOnSignals(QCoreApplication &app)
{
    // O_CLOEXEC keeps both pipe ends out of any program started with exec. O_NONBLOCK is what
    // keeps the handler's write from blocking.
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The notifier is parented to app, so it is deleted with it. It reports the read end as
    // readable once the handler's byte is in the pipe, including a byte written before exec()
    // started.
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // Zero-initialised so every field not set below is clear. The empty sa_mask blocks no further
    // signals while the handler runs, and SA_RESTART restarts system calls the signal interrupts
    // instead of failing them with EINTR.
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Builds the start-up scene from the command line and returns nullopt with *error set when the
// options are bad. A --scene-file takes precedence, and --scene and --scene-ports are then
// ignored. With the defaults (--scene thru, --scene-ports 1,2) the result is addThru(1, 2).
std::optional<AnalyserSim::Scene> sceneFromOptions(const QCommandLineParser &args, QString *error)
{
    using namespace AnalyserSim;
    Scene scene;
    if (args.isSet("scene-file")) {
        QString why;
        auto net = readTouchstone(args.value("scene-file"), &why);
        // Text that is not a number gives 0 here, which is passed on unchanged to addSampled.
        const unsigned first = args.value("scene-file-port").toUInt();
        // The error tells the two failures apart: when the file could not be read, the reader's
        // reason is used; when it was read but addSampled refused it, the port option is blamed.
        if (!net || !scene.addSampled(first, std::move(*net))) {
            *error = net ? QStringLiteral("bad --scene-file-port") : why;
            return std::nullopt;
        }
        return scene;
    }
    // A missing or non-numeric entry becomes 0. For example, "--scene-ports 3" gives a = 3 and b =
    // 0. The numbers are not checked here; the scene's add calls decide.
    const QStringList ports = args.value("scene-ports").split(',');
    const unsigned a = ports.value(0).toUInt(), b = ports.value(1).toUInt();
    // Lower-cased, so "OPEN" or "Dut" match as well.
    const QString kind = args.value("scene").toLower();
    bool ok = true;
    if (kind == "thru")
        ok = scene.addThru(a, b);
    else if (kind == "dut")
        ok = scene.addDut(a, b);
    else if (kind == "open" || kind == "short" || kind == "load") {
        const Termination t = kind == "open"    ? Termination::Open
                              : kind == "short" ? Termination::Short
                                                : Termination::Load;
        // With a single port listed only port a is terminated; otherwise both get the same
        // termination. The && skips port b once port a has failed.
        ok = scene.addReflect(a, t) && (ports.size() < 2 || scene.addReflect(b, t));
    } else if (kind != "none") {
        *error = QStringLiteral("unknown scene %1 (thru, open, short, load, dut, none)").arg(kind);
        return std::nullopt;
    }
    // "none" leaves the scene empty with ok still true. Only a refused thru, dut or reflect
    // reaches this branch, so the ports are named as the fault.
    if (!ok) {
        *error = QStringLiteral("bad --scene-ports %1").arg(args.value("scene-ports"));
        return std::nullopt;
    }
    return scene;
}

} // namespace

// Validates the options into Options, creates the Simulator, and applies any start sweep and
// calibrations through its public calls. It then listens and runs the event loop until a signal
// quits it. The exit code is 1 when signals cannot be handled, 2 for a bad option or a failed
// listen, and otherwise the event loop's result.
int main(int argc, char **argv)
{
    // Publishes Qt's event hand-overs to the thread checker of the sanitizer
    // builds; a plain QCoreApplication otherwise.
    PublishingApplication<QCoreApplication> app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("analyser-sim"));
    if (!quitOnSignals(app)) {
        QTextStream(stderr) << "analyser-sim: cannot handle SIGINT and SIGTERM\n";
        return 1;
    }

    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("Simulated analyser: answers the analyser's SCPI commands over TCP.\n"
                       "Scenes: thru (2x-thru of two fixtures), open, short, load (fixtures terminated),\n"
                       "dut (a DUT between two fixtures), none; or a Touchstone file.\n"
                       "\n"
                       "Control commands, sent as SCPI lines over TCP like any other (for example\n"
                       "printf 'SIM:CALibrate1 SOLT2,1,2\\n' > /dev/tcp/127.0.0.1/5025):\n"
                       "  SIM:SCENe:CLEar\n"
                       "  SIM:SCENe:THRU a,b[,z0,delay,loss,shuntC,shuntG]\n"
                       "  SIM:SCENe:REFLect port,OPEN|SHORt|LOAD[,z0,delay,loss,shuntC,shuntG]\n"
                       "  SIM:SCENe:DUT a,b[,fixture A: 5 values[,fixture B: 5 values[,DUT:\n"
                       "                z0,delay,loss,seriesR,seriesL,shuntG,shuntC]]]\n"
                       "  SIM:SCENe:FILE firstPort,path      Touchstone file, its port k on port firstPort+k-1\n"
                       "  SIM:SCENe:DATA? to,from            exact scene S at the active channel's grid\n"
                       "  SIM:SWEep:TIME ms | SIM:SWEep:TIME?\n"
                       "  SIM:READy 0|1\n"
                       "  SIM:CHANnel:ACTive n\n"
                       "  SIM:PORT:COUNt n\n"
                       "  SIM:FREQuency:MAXimum hz\n"
                       "  SIM:IDENtity manufacturer,model,serial,version\n"
                       "  SIM:CALibrate<ch> type,port,...    calibrates at the current grid (type: SOLT1..SOLT4,\n"
                       "                                     RESPO, RESPS, RESPT, 1PATH)\n"
                       "  SIM:CALibrate<ch>:CLEar\n"
                       "  SIM:CORRection<ch> ON|OFF\n"
                       "  SIM:FAULt:DELay count,header,ms    SIM:FAULt:DROP count,header\n"
                       "  SIM:FAULt:GARBage count,header,text\n"
                       "  SIM:FAULt:CLOSe count,header       SIM:FAULt:UNSolicited count,header,text\n"
                       "  SIM:FAULt:TRUNcate count,header    (half the reply, without its line end)\n"
                       "  SIM:FAULt:DISConnect count,header  SIM:FAULt:WRITe count,header\n"
                       "                                     (setters: close the link instead of running one;\n"
                       "                                     a store writes an empty file)\n"
                       "  SIM:FAULt:CLEar                    SIM:FAULt:OPC:STALl 0|1\n"
                       "  SIM:CONNection:MAXimum n           (0: unlimited)\n"
                       "  SIM:CONNection<id>:CLOSe           SIM:CONNection<id>:SEND text\n"
                       "  SIM:LOG:CLEar                      SIM:LOG:COUNt?\n"
                       "  (fault count < 0: until cleared; an empty header matches every query)"));
    args.addHelpOption();
    args.addOptions({
        {"listen", "Address to listen on.", "address", "127.0.0.1"},
        {"port", "TCP port; 0 picks a free one and prints it.", "port", "5025"},
        {"ports", "Number of analyser ports (1..64).", "count", "2"},
        {"scene", "Scene: thru, open, short, load, dut or none.", "kind", "thru"},
        {"scene-ports", "Analyser ports of the scene.", "a,b", "1,2"},
        {"scene-file", "Scene from a Touchstone file instead.", "file"},
        {"scene-file-port", "Analyser port of the file's port 1.", "port", "1"},
        {"sweep-time", "Duration of one sweep in ms.", "ms", QString::number(AnalyserSim::Defaults::sweepTimeMs)},
        {"max-frequency", "Maximum frequency in Hz.", "hz", QString::number(AnalyserSim::Defaults::maxFrequency)},
        {"sweep",
         "Start with channel 1 sweeping linearly from start to stop in this many points (Hz), e.g. "
         "10e6,20e9,2000 (start = step, the low-pass grid); a later preset returns to the defaults.",
         "start,stop,points"},
        {"calibration", "Calibrate channel 1 at start (RESPO, SOLT2, ...) on ports 1, 2, ...", "type"},
        {"calibrated-ports",
         "Start with channel 1 fully calibrated (SOLT with as many ports as listed) on these ports, "
         "at the start sweep, e.g. 1,2.",
         "a,b,..."},
        {"max-connections", "Accept at most this many connections (0: any).", "count", "0"},
        {"log", "Append every received command to this file.", "file"},
        {"strict", "Answer only the analyser's basic command set (the commands the program relies on); every other "
                   "analyser command is an unknown header (-113, a query answers an empty line)."},
    });
    // Standard QCommandLineParser behaviour: --help, an unknown option or a missing option value
    // ends the program here.
    args.process(app);

    QTextStream err(stderr);
    // Returns 2 so each check can end main with "return fail(...)".
    auto fail = [&err](const QString &text) {
        err << "analyser-sim: " << text << '\n';
        return 2;
    };

    bool ok = false;
    AnalyserSim::Options options;
    // toUInt sets ok to false for non-numeric text. The range check then limits the count to
    // 1..64.
    options.portCount = args.value("ports").toUInt(&ok);
    if (!ok || options.portCount < 1 || options.portCount > AnalyserSim::Defaults::maxPortCount)
        return fail(QStringLiteral("bad --ports %1").arg(args.value("ports")));
    options.sweepTimeMs = args.value("sweep-time").toInt(&ok);
    if (!ok || options.sweepTimeMs < 0)
        return fail(QStringLiteral("bad --sweep-time %1").arg(args.value("sweep-time")));
    options.maxFrequency = args.value("max-frequency").toDouble(&ok);
    // The maximum must lie above the fixed minimum of 100 kHz, so that a start..stop range can
    // exist.
    if (!ok || options.maxFrequency <= AnalyserSim::Defaults::minFrequency)
        return fail(QStringLiteral("bad --max-frequency %1").arg(args.value("max-frequency")));
    options.maxConnections = args.value("max-connections").toInt(&ok);
    if (!ok || options.maxConnections < 0)
        return fail(QStringLiteral("bad --max-connections %1").arg(args.value("max-connections")));
    // Read as an unsigned int and bounded by 65535 before the narrowing to quint16 in the start
    // call.
    const uint port = args.value("port").toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("bad --port %1").arg(args.value("port")));
    options.logFile = args.value("log");
    options.strict = args.isSet("strict");
    QString error;
    // Built before the Simulator because Options carries the scene.
    const auto scene = sceneFromOptions(args, &error);
    if (!scene)
        return fail(error);
    options.scene = *scene;

    AnalyserSim::Simulator sim(options);
    if (args.isSet("sweep")) {
        // Set as the program would set it, so that the limits apply alike;
        // before any calibration, which is made at this grid.
        const QStringList values = args.value("sweep").split(',');
        // The example "10e6,20e9,2000" passes: 10e6 is at least 100e3, 20e9 does not exceed the
        // default maximum of 20e9, and 2000 lies within 2..100001.
        bool startOk = false, stopOk = false, pointsOk = false;
        const double start = values.value(0).toDouble(&startOk);
        const double stop = values.value(1).toDouble(&stopOk);
        const unsigned points = values.value(2).toUInt(&pointsOk);
        if (values.size() != 3 || !startOk || !stopOk || !pointsOk || !(start < stop)
            || start < AnalyserSim::Defaults::minFrequency || stop > options.maxFrequency || points < 2
            || points > AnalyserSim::Defaults::maxPoints)
            return fail(QStringLiteral("bad --sweep %1 (start,stop,points: %2 Hz <= start < stop <= %3 Hz, 2 to %4 "
                                       "points)")
                            .arg(args.value("sweep"))
                            .arg(AnalyserSim::Defaults::minFrequency)
                            .arg(options.maxFrequency)
                            .arg(AnalyserSim::Defaults::maxPoints));
        // The stop first: it lies above the preset start, and the start
        // then below the stop.
        sim.execute(QStringLiteral("SENSe1:FREQuency:STOP %1;SENSe1:FREQuency:STARt %2;SENSe1:SWEep:POINts %3")
                        .arg(stop, 0, 'g', 17)
                        .arg(start, 0, 'g', 17)
                        .arg(points));
        // The 17-digit 'g' text reads back to the same double, so any difference here means the
        // simulator clamped or adjusted a value.
        const AnalyserSim::ChannelState channel = sim.channel(1);
        if (channel.start != start || channel.stop != stop || channel.points != points)
            return fail(QStringLiteral("bad --sweep %1: the analyser took %2,%3,%4")
                            .arg(args.value("sweep"))
                            .arg(channel.start, 0, 'g', 17)
                            .arg(channel.stop, 0, 'g', 17)
                            .arg(channel.points));
    }
    if (args.isSet("calibration")) {
        const QString type = args.value("calibration").toUpper();
        // The port count comes from the type. "SOLT3" gives ports 1, 2, 3; RESPT and 1PATH give 1,
        // 2; any other type gives port 1 alone. "SOLT" with no number yields 0 and an empty list,
        // which calibrate judges.
        const size_t n = type.startsWith("SOLT") ? type.mid(4).toUInt() : (type == "RESPT" || type == "1PATH") ? 2 : 1;
        std::vector<unsigned> ports;
        for (unsigned p = 1; p <= n; ++p)
            ports.push_back(p);
        if (!sim.calibrate(1, type, ports))
            return fail(QStringLiteral("bad --calibration %1").arg(type));
    }
    if (args.isSet("calibrated-ports")) {
        // A full N-port calibration of exactly the listed ports, as a user
        // makes one before measuring fixtures on them.
        std::vector<unsigned> ports;
        // Runs after --calibration, so when both options are given this call is the later one.
        for (const QString &text : args.value("calibrated-ports").split(',')) {
            const unsigned p = text.trimmed().toUInt(&ok);
            // Rejects 0, ports above --ports and repeats, so "1,1" fails. The ok flag from the
            // earlier parses is reused.
            if (!ok || p < 1 || p > options.portCount || std::find(ports.begin(), ports.end(), p) != ports.end())
                return fail(QStringLiteral("bad --calibrated-ports %1").arg(args.value("calibrated-ports")));
            ports.push_back(p);
        }
        // The list length picks the type: "1,3" gives SOLT2 on ports 1 and 3. More than 4 ports
        // fails before calibrate is called.
        if (ports.size() > 4 || !sim.calibrate(1, QStringLiteral("SOLT%1").arg(ports.size()), ports))
            return fail(QStringLiteral("bad --calibrated-ports %1 (1 to 4 ports)").arg(args.value("calibrated-ports")));
    }
    if (!sim.start(args.value("listen"), quint16(port)))
        return fail(
            QStringLiteral("cannot listen on %1:%2: %3").arg(args.value("listen")).arg(port).arg(sim.errorString()));
    // With port 0 the chosen port is printed alone on stdout and flushed at once, so a process
    // reading the pipe gets just the number. The readable status line goes to stderr.
    if (port == 0) {
        std::printf("%u\n", unsigned(sim.port()));
        std::fflush(stdout);
    }
    err << "analyser-sim: listening on " << args.value("listen") << ':' << sim.port() << '\n';
    err.flush();
    // Returns once the quit pipe's notifier calls quit().
    return app.exec();
}
