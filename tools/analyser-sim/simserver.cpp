/*
 * Simulates a network analyser that clients drive over TCP with newline-terminated, SCPI-style
 * text commands. Bytes from each socket are buffered per connection, cut into lines, split on
 * semicolons and resolved against the command table into a per-connection queue. The queue runs in
 * order until a command must wait for sweep completion or for a delayed reply. Handlers share one
 * instrument state: a sweep freezes a measurement taken from the scene model, with optional
 * per-port fixture de-embedding, and commits it when the sweep timer fires. Configured faults can
 * alter replies or setter commands, and every received line is logged with its time since
 * construction.
 */
#include "analyser-sim/simserver.h"
#include "analyser-sim/simserver_p.h"
#include "analyser-sim/touchstonereader.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace AnalyserSim {

namespace {
// Cap on the error queue; once it is full, pushError overwrites the newest entry instead of
// growing.
constexpr size_t kMaxErrors = 32;
} // namespace

// A negative connection limit is clamped to 0, which onNewConnection treats as no limit.
SimServer::SimServer(const Options &options, QObject *parent)
    : QObject(parent),
      m_server(new QTcpServer(this)),
      m_sweepTimer(new QTimer(this)),
      m_maxConnections(qMax(0, options.maxConnections)),
      m_strict(options.strict)
{
    // Log timestamps are milliseconds measured from this point.
    m_clock.start();
    m_state.ready = options.ready;
    m_state.identity = options.identity;
    m_state.sweepTimeMs = qMax(0, options.sweepTimeMs);
    // Keeps the maximum at or above the minimum so the clamping ranges used by setStart and
    // setStop are never empty.
    m_state.maxFrequency = qMax(options.maxFrequency, Defaults::minFrequency);
    m_state.channels.resize(Defaults::channelCount);
    m_snapshots.resize(Defaults::channelCount);
    m_deembedNets.resize(Defaults::channelCount);
    m_scene = options.scene;
    // Must come after the channel and de-embed vectors are sized so every channel gets per-port
    // entries; preset then rebuilds each channel against the final maximum frequency and port
    // count.
    setPortCount(options.portCount);
    preset();

    // Each sweep arms the timer once; its timeout commits that sweep through finishSweep.
    m_sweepTimer->setSingleShot(true);
    connect(m_sweepTimer, &QTimer::timeout, this, &SimServer::finishSweep);
    connect(m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);

    if (!options.logFile.isEmpty()) {
        m_logFile.setFileName(options.logFile);
        // Failure only warns; appendLog checks isOpen, so the in-memory log keeps working without
        // a file.
        if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            qWarning("analyser-sim: cannot open the log file %s", qPrintable(options.logFile));
    }
}

SimServer::~SimServer()
{
    stop();
}

// Re-listening closes only the listening socket; connections already accepted stay open. The error
// text is written only on failure and only when a pointer is given.
bool SimServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->isListening())
        m_server->close();
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

void SimServer::stop()
{
    // Each connection is marked closed and cut off from this object's slots before the socket is
    // aborted, so no disconnected handler schedules a second removal. Sockets are deleted later
    // because this may run inside one of their signals.
    m_server->close();
    for (auto &[id, c] : m_connections) {
        c->closed = true;
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
    m_connections.clear();
}

bool SimServer::isListening() const
{
    return m_server->isListening();
}

quint16 SimServer::port() const
{
    return m_server->serverPort();
}

// ---------------------------------------------------------------- connections

SimServer::Connection *SimServer::find(int id)
{
    // Returns null for unknown ids and for connections already marked closed, so code holding only
    // an id can tell that a handler closed it meanwhile.
    const auto it = m_connections.find(id);
    return it == m_connections.end() || it->second->closed ? nullptr : it->second.get();
}

void SimServer::onNewConnection()
{
    // Drains every pending socket. Only connections not yet marked closed count toward the limit,
    // so ones awaiting removal do not block new clients.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const size_t open = size_t(
            std::count_if(m_connections.begin(), m_connections.end(), [](const auto &p) { return !p.second->closed; }));
        if (m_maxConnections > 0 && open >= size_t(m_maxConnections)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->id = m_nextId++;
        c->socket = socket;
        const int id = c->id;
        // The lambdas capture the id rather than the Connection, so a signal arriving after
        // removal is ignored by find.
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { onDisconnected(id); });
        m_connections.emplace(id, std::move(c));
    }
}

void SimServer::onReadyRead(int id)
{
    Connection *c = find(id);
    if (!c)
        return;
    // Bytes accumulate until a newline arrives. For example "*IDN?\r\nFR" runs "*IDN?" with the
    // carriage return chopped and keeps "FR" for the next read.
    c->buffer += c->socket->readAll();
    int end;
    while (c && (end = c->buffer.indexOf('\n')) >= 0) {
        QByteArray line = c->buffer.left(end);
        c->buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        receive(*c, QString::fromUtf8(line));
        // The lookup is repeated because a command can close the connection, making c invalid for
        // the next line.
        c = find(id); // a fault may have closed it
    }
}

void SimServer::onDisconnected(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Queued commands are dropped at once, but the map entry is erased from the event loop because
    // a caller further up may still hold the Connection.
    it->second->closed = true;
    it->second->queue.clear();
    // Removed later: the connection may be in use further up the stack.
    QTimer::singleShot(0, this, [this, id] {
        const auto it = m_connections.find(id);
        if (it == m_connections.end())
            return;
        if (it->second->socket)
            it->second->socket->deleteLater();
        m_connections.erase(it);
    });
}

void SimServer::closeConnection(int id)
{
    // An id of 0 selects every open connection. Ids are gathered first, and each is checked again
    // with find before it is closed.
    std::vector<int> ids;
    for (const auto &[cid, c] : m_connections)
        if (!c->closed && (id == 0 || cid == id))
            ids.push_back(cid);
    // Nothing more is read from or run for a closed connection; it is
    // removed when the socket reports the disconnection.
    for (int cid : ids)
        if (Connection *c = find(cid)) {
            c->closed = true;
            c->queue.clear();
            c->socket->disconnectFromHost();
        }
}

void SimServer::sendUnsolicited(int id, const QString &line)
{
    // An id of 0 broadcasts. These lines bypass reply faults and are dropped for sockets that are
    // not connected.
    for (const auto &[cid, c] : m_connections)
        if (!c->closed && (id == 0 || cid == id))
            write(*c, line);
}

std::vector<int> SimServer::connections() const
{
    std::vector<int> ids;
    for (const auto &[id, c] : m_connections)
        if (!c->closed)
            ids.push_back(id);
    return ids;
}

// ---------------------------------------------------------------- dispatch

int SimServer::lookup(const Scpi::Header &header, std::vector<Scpi::Suffix> *suffix) const
{
    // The first table entry whose pattern matches and that has a handler for the query or set form
    // wins, so table order decides overlaps. Returns the table index, or -1; suffix receives the
    // numeric suffixes parsed by the match.
    const auto &table = commandTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const auto &e = table[i];
        if ((header.query ? e.query : e.set) && Scpi::match(e.pattern, header, suffix))
            return int(i);
    }
    return -1;
}

void SimServer::receive(Connection &c, const QString &line)
{
    // Commands are resolved when the line arrives, not when they run. A blank line queues nothing
    // but is still logged; known turns false if any command on the line is unrecognised. Logging
    // happens before execution, so the log keeps arrival order even when commands are held back.
    bool known = true;
    if (!line.trimmed().isEmpty()) {
        for (const QString &text : Scpi::splitOutsideQuotes(line, QLatin1Char(';'))) {
            if (text.isEmpty())
                continue;
            Queued q;
            q.text = text;
            const auto cmd = Scpi::splitCommand(text);
            const auto header = Scpi::parseHeader(cmd.header);
            q.query = header.query;
            q.params = cmd.params;
            q.entry = lookup(header, &q.suffix);
            // A strict analyser knows only its basic command set.
            if (m_strict && q.entry >= 0) {
                const CommandEntry &e = commandTable()[size_t(q.entry)];
                if (!e.control && !(q.query ? e.basicQuery : e.basicSet))
                    q.entry = -1;
            }
            known = known && q.entry >= 0;
            c.queue.push_back(std::move(q));
        }
    }
    appendLog(c.id, line, known);
    process(c);
}

void SimServer::process(Connection &c)
{
    // Runs queued commands first in, first out. A pending wait stops the loop, so later commands
    // and their replies stay behind the blocked one; the delay timer or answerOpcWaiters resumes
    // it.
    while (!c.closed && c.wait == Connection::Wait::None && !c.queue.empty()) {
        Queued q = std::move(c.queue.front());
        c.queue.pop_front();
        run(c, q);
    }
}

// An unknown command pushes error -113, and a query still gets an empty reply line so a client
// reading one line per query does not stall.
void SimServer::run(Connection &c, const Queued &q)
{
    if (q.entry < 0) {
        pushError(-113, QStringLiteral("Undefined header"));
        if (q.query)
            sendReply(c, q, QString());
        return;
    }
    const CommandEntry &e = commandTable()[size_t(q.entry)];
    if (!q.query && !e.control) {
        // Setter faults apply only to non-control set commands. Disconnect closes before the
        // handler runs, so the setting is never applied.
        if (const auto fault = takeSetterFault(q)) {
            if (fault->kind == FaultKind::Disconnect) {
                closeConnection(c.id);
                return;
            }
            // WriteFail: a store command leaves an empty file behind.
            if (e.set == &SimServer::sStoreState || e.set == &SimServer::sStoreCalibration) {
                QFile empty(Scpi::unquote(q.params.trimmed()));
                empty.open(QIODevice::WriteOnly | QIODevice::Truncate);
                pushError(-257, QStringLiteral("File name error; no space left on device"));
                return;
            }
        }
    }
    // Parameters are split on commas outside quotes; empty parameters leave args empty.
    Request r{c, q.suffix, q.params, {}, q.query, std::nullopt, false};
    if (!q.params.isEmpty())
        r.args = Scpi::splitOutsideQuotes(q.params, QLatin1Char(','));
    (this->*(q.query ? e.query : e.set))(r);
    // Set commands never produce a reply line.
    if (!q.query)
        return;
    // The query is kept and the connection blocked; answering waiters straight away replies at
    // once when no sweep is running and completion is not stalled.
    if (r.waitOpc) {
        c.wait = Connection::Wait::Opc;
        c.opc = q;
        answerOpcWaiters(false);
        return;
    }
    // A handler that sets no reply still sends an empty line.
    sendReply(c, q, r.reply.value_or(QString()));
}

// In collect mode, used by execute, replies go to the list and bypass faults and the socket.
void SimServer::sendReply(Connection &c, const Queued &q, const QString &text)
{
    if (c.collect) {
        *c.collect << text;
        return;
    }
    // Matches only reply faults. A negative entry matches any command, and suffixes are compared
    // only where the fault gave one, up to the shorter suffix list.
    auto applies = [&q](const ActiveFault &a) {
        if (a.fault.kind == FaultKind::Disconnect || a.fault.kind == FaultKind::WriteFail)
            return false;
        if (a.entry >= 0 && a.entry != q.entry)
            return false;
        for (size_t i = 0; i < a.suffix.size() && i < q.suffix.size(); ++i)
            if (a.suffix[i].given && a.suffix[i].value != q.suffix[i].value)
                return false;
        return true;
    };
    // Control commands are never faulted, and only the first matching fault in the list is used.
    const bool faultable = q.entry >= 0 && !commandTable()[size_t(q.entry)].control;
    const auto it = faultable ? std::find_if(m_faults.begin(), m_faults.end(), applies) : m_faults.end();
    if (it == m_faults.end()) {
        write(c, text);
        return;
    }
    // Skip lets that many matching replies through untouched before the fault starts acting.
    if (it->fault.skip > 0) {
        --it->fault.skip;
        write(c, text);
        return;
    }
    // The fault is copied before erase invalidates the iterator. A positive count is used up and
    // the fault removed at zero; a negative count is never decremented, so it stays active. For
    // example skip 1, count 2: one normal reply, two faulted, then removal.
    const Fault f = it->fault;
    if (it->fault.count > 0 && --it->fault.count == 0)
        m_faults.erase(it);
    switch (f.kind) {
    case FaultKind::Delay: {
        // The connection stays blocked until the late reply is written, then its queue resumes,
        // keeping reply order.
        c.wait = Connection::Wait::Delay;
        const int id = c.id;
        QTimer::singleShot(qMax(0, f.delayMs), this, [this, id, text] {
            Connection *c = find(id);
            if (!c)
                return;
            write(*c, text);
            c->wait = Connection::Wait::None;
            process(*c);
        });
        break;
    }
    case FaultKind::Drop:
        // The reply is lost, so the client receives nothing for this query.
        break;
    case FaultKind::Garbage:
        // The fault text replaces the reply.
        write(c, f.text);
        break;
    case FaultKind::Close:
        closeConnection(c.id);
        break;
    case FaultKind::Unsolicited:
        write(c, text);
        write(c, f.text);
        break;
    case FaultKind::Truncate:
        if (!c.closed && c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
            c.socket->write(text.toUtf8().left(qMax(1, text.toUtf8().size() / 2)));
        break;
    case FaultKind::Disconnect:
    case FaultKind::WriteFail:
        break;
    }
}

void SimServer::write(Connection &c, const QString &line)
{
    // Lines for closed or unconnected sockets are silently discarded.
    if (c.closed || !c.socket || c.socket->state() != QAbstractSocket::ConnectedState)
        return;
    c.socket->write(line.toUtf8() + '\n');
}

// Does nothing while a sweep runs or completion is stalled, unless forced. Waiters are answered
// "1" through sendReply, so reply faults apply, and their queues then resume. find is checked
// again because either step can close the connection.
void SimServer::answerOpcWaiters(bool force)
{
    if (!force && (m_state.sweeping || m_opcStalled))
        return;
    std::vector<int> ids;
    for (const auto &[id, c] : m_connections)
        if (!c->closed && c->wait == Connection::Wait::Opc)
            ids.push_back(id);
    for (int id : ids) {
        Connection *c = find(id);
        if (!c || c->wait != Connection::Wait::Opc)
            continue;
        c->wait = Connection::Wait::None;
        sendReply(*c, c->opc, QStringLiteral("1"));
        if ((c = find(id)))
            process(*c);
    }
}

void SimServer::setOpcStalled(bool stalled)
{
    // Clearing the stall releases waiters at once when no sweep is running.
    m_opcStalled = stalled;
    answerOpcWaiters(false);
}

QStringList SimServer::execute(const QString &line)
{
    QStringList replies;
    // A socketless connection with id 0 that exists only for this call and is not in the
    // connection map; replies are collected in order.
    Connection c;
    c.id = 0;
    c.collect = &replies;
    receive(c, line);
    return replies;
}

bool SimServer::addFault(const Fault &fault)
{
    ActiveFault a;
    a.fault = fault;
    // A count of 0 is accepted but never stored.
    if (fault.count == 0)
        return true;
    // Setter kinds are matched against the set form of the header, all other kinds against the
    // query form.
    const bool setter = fault.kind == FaultKind::Disconnect || fault.kind == FaultKind::WriteFail;
    if (!fault.header.trimmed().isEmpty()) {
        auto header = Scpi::parseHeader(fault.header);
        header.query = !setter;
        a.entry = lookup(header, &a.suffix);
        // Unknown or control headers are rejected; an empty header leaves the entry unset.
        if (a.entry < 0 || commandTable()[size_t(a.entry)].control)
            return false;
    }
    m_faults.push_back(a);
    return true;
}

// Applies the same matching as reply faults, limited to Disconnect and WriteFail. The first
// matching fault decides: while it still has skips, one is consumed and no fault is returned, even
// if later faults would match.
std::optional<Fault> SimServer::takeSetterFault(const Queued &q)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->fault.kind != FaultKind::Disconnect && it->fault.kind != FaultKind::WriteFail)
            continue;
        if (it->entry >= 0 && it->entry != q.entry)
            continue;
        bool suffixMatches = true;
        for (size_t i = 0; i < it->suffix.size() && i < q.suffix.size(); ++i)
            suffixMatches = suffixMatches && !(it->suffix[i].given && it->suffix[i].value != q.suffix[i].value);
        if (!suffixMatches)
            continue;
        if (it->fault.skip > 0) {
            --it->fault.skip;
            return std::nullopt;
        }
        const Fault f = it->fault;
        if (it->fault.count > 0 && --it->fault.count == 0)
            m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

void SimServer::pushError(int code, const QString &text)
{
    // With 32 errors queued, a 33rd replaces the 32nd with -350, and every later error overwrites
    // that same slot.
    if (m_errors.size() >= kMaxErrors) {
        m_errors.back() = {-350, QStringLiteral("Queue overflow")};
        return;
    }
    m_errors.emplace_back(code, text);
}

// ---------------------------------------------------------------- log

void SimServer::appendLog(int connection, const QString &text, bool known)
{
    // Only the in-memory log is guarded by the mutex, since log and clearLog may be called from
    // another thread. File lines are time, tab, connection, tab, then "unknown" and a tab if any
    // command was unrecognised, then the text.
    LogEntry e{connection, m_clock.elapsed(), text, known};
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.push_back(e);
    }
    if (m_logFile.isOpen()) {
        QTextStream out(&m_logFile);
        out << e.timeMs << '\t' << e.connection << '\t' << (known ? "" : "unknown\t") << e.text << '\n';
        out.flush();
    }
}

std::vector<LogEntry> SimServer::log() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_log;
}

void SimServer::clearLog()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log.clear();
}

// ---------------------------------------------------------------- model

void SimServer::resetChannel(ChannelState &ch)
{
    // The completed-sweep counter survives resets; stop starts at the maximum frequency and every
    // other field takes the ChannelState defaults.
    ChannelState fresh;
    fresh.stop = m_state.maxFrequency;
    fresh.deembedPorts.resize(m_state.portCount);
    fresh.completedSweeps = ch.completedSweeps;
    ch = fresh;
}

void SimServer::preset()
{
    // Aborting first keeps a pending sweep from committing into the reset channels, and releases
    // any waiters.
    abortSweep();
    for (unsigned i = 0; i < m_state.channels.size(); ++i) {
        resetChannel(m_state.channels[i]);
        m_snapshots[i].reset();
        for (auto &net : m_deembedNets[i])
            net.reset();
    }
    m_state.activeChannel = 1;
    m_state.triggerSource = QStringLiteral("INTernal");
    m_state.outputEnabled = true;
    std::fill(m_state.impedance.begin(), m_state.impedance.end(), Defaults::impedance);
}

void SimServer::setActiveChannel(unsigned channel)
{
    // Out-of-range channels are ignored without an error.
    if (channel >= 1 && channel <= Defaults::channelCount)
        m_state.activeChannel = channel;
}

void SimServer::setPortCount(unsigned count)
{
    // Newly added ports get the default impedance while existing ones keep theirs; shrinking drops
    // de-embed entries and loaded networks for removed ports.
    count = qBound(1u, count, Defaults::maxPortCount);
    m_state.portCount = count;
    m_state.impedance.resize(count, Defaults::impedance);
    for (auto &ch : m_state.channels)
        ch.deembedPorts.resize(count);
    for (auto &nets : m_deembedNets)
        nets.resize(count);
}

void SimServer::setMaxFrequency(double hz)
{
    // Non-finite values are ignored.
    if (!std::isfinite(hz))
        return;
    m_state.maxFrequency = qMax(hz, m_state.minFrequency);
    // Each channel span shrinks to fit: with a 6 GHz maximum, 1 to 8 GHz becomes 1 to 6 GHz, and 7
    // to 8 GHz becomes 6 to 6 GHz.
    for (auto &ch : m_state.channels) {
        ch.stop = qMin(ch.stop, m_state.maxFrequency);
        ch.start = qMin(ch.start, ch.stop);
    }
}

// Clamps into the instrument range and pushes stop up so that start never exceeds stop. Returns
// false when clamping changed the value, so the caller can report it.
bool SimServer::setStart(ChannelState &ch, double f)
{
    const double v = qBound(m_state.minFrequency, f, m_state.maxFrequency);
    ch.start = v;
    ch.stop = qMax(ch.stop, v);
    return v == f;
}

bool SimServer::setStop(ChannelState &ch, double f)
{
    const double v = qBound(m_state.minFrequency, f, m_state.maxFrequency);
    ch.stop = v;
    ch.start = qMin(ch.start, v);
    return v == f;
}

// Linear or geometric spacing over points; a single point avoids dividing by zero. Linear 1 to 2
// GHz with 3 points gives 1, 1.5 and 2 GHz; LOG 1 MHz to 100 MHz gives 1, 10 and 100 MHz.
RealVector SimServer::gridOf(const ChannelState &ch) const
{
    const unsigned n = ch.points;
    RealVector f(n);
    if (n == 1) {
        f[0] = ch.start;
        return f;
    }
    const bool log = ch.sweepType == QLatin1String("LOG");
    for (unsigned i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        f[i] = log ? ch.start * std::pow(ch.stop / ch.start, t) : ch.start + (ch.stop - ch.start) * t;
    }
    // Forcing the last point to stop removes rounding error from the pow or multiply.
    f[n - 1] = ch.stop;
    return f;
}

RealVector SimServer::frequencyGrid(unsigned channel) const
{
    // Channels are 1-based; an out-of-range channel yields an empty grid.
    if (channel < 1 || channel > m_state.channels.size())
        return {};
    return gridOf(m_state.channels[channel - 1]);
}

ComplexVector SimServer::sceneS(unsigned to, unsigned from, const RealVector &frequency) const
{
    return m_scene.s(to, from, frequency, m_state.impedance);
}

bool SimServer::calibrate(unsigned channel, const QString &type, const std::vector<unsigned> &ports, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (channel < 1 || channel > Defaults::channelCount)
        return fail(QStringLiteral("channel out of range"));
    // The type is matched case-insensitively.
    const int kind = calibrationTypes().indexOf(type.toUpper());
    if (kind < 0)
        return fail(QStringLiteral("unknown calibration type"));
    if (ports.size() != calibrationPortCount(calibrationTypes()[kind]))
        return fail(QStringLiteral("wrong number of ports for %1").arg(type));
    // Ports must lie within 1 to portCount and be distinct, so 1,1 is rejected.
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] < 1 || ports[i] > m_state.portCount || std::count(ports.begin(), ports.end(), ports[i]) > 1)
            return fail(QStringLiteral("port out of range or repeated"));
    ChannelState &ch = m_state.channels[channel - 1];
    // The current grid is stored with the calibration so correctionStatus can compare it with
    // later grids.
    ch.calibration = Calibration{calibrationTypes()[kind], ports, gridOf(ch)};
    return true;
}

void SimServer::clearCalibration(unsigned channel)
{
    if (channel >= 1 && channel <= Defaults::channelCount)
        m_state.channels[channel - 1].calibration.reset();
}

void SimServer::setCorrection(unsigned channel, bool on)
{
    if (channel >= 1 && channel <= Defaults::channelCount)
        m_state.channels[channel - 1].correction = on;
}

// The channel must be in range, since it is not checked here. The result is the bare prefix (RC
// for RESP types, otherwise C) for a grid equal within a relative 1e-9 tolerance (absolute below
// 1), with "!" if any point lies outside the calibrated range, else "?". A 1 to 2 GHz calibration
// gives "C?" for 1 to 2 GHz at another point count and "C!" for 0.5 to 2 GHz.
QString SimServer::correctionStatus(unsigned channel) const
{
    const ChannelState &ch = m_state.channels[channel - 1];
    if (!ch.calibration || !ch.correction)
        return QStringLiteral("NONE");
    const QString prefix = ch.calibration->type.startsWith(QLatin1String("RESP")) ? "RC" : "C";
    const RealVector grid = gridOf(ch);
    const RealVector &cal = ch.calibration->frequency;
    auto close = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), 1.0); };
    if (grid.size() == cal.size() && std::equal(grid.begin(), grid.end(), cal.begin(), close))
        return prefix;
    const auto [lo, hi] = std::minmax_element(cal.begin(), cal.end());
    for (double f : grid)
        if ((f < *lo && !close(f, *lo)) || (f > *hi && !close(f, *hi)))
            return prefix + QLatin1Char('!');
    return prefix + QLatin1Char('?');
}

bool SimServer::deembeddingActive(unsigned channel) const
{
    const ChannelState &ch = m_state.channels[channel - 1];
    // Requires both the fixture simulator and de-embedding switches, plus at least one enabled
    // port with a loaded network.
    if (!ch.fixtureSimulator || !ch.deembedding)
        return false;
    for (unsigned p = 0; p < m_state.portCount; ++p)
        if (ch.deembedPorts[p].enabled && m_deembedNets[channel - 1][p])
            return true;
    return false;
}

void SimServer::loadDeembedFile(unsigned channel, unsigned port)
{
    DeembedPort &dp = m_state.channels[channel - 1].deembedPorts[port - 1];
    auto &net = m_deembedNets[channel - 1][port - 1];
    // The old network is cleared first, so a failed or empty-name load leaves the port unloaded.
    net.reset();
    dp.loaded = false;
    if (dp.file.isEmpty())
        return;
    QString error;
    auto data = readTouchstone(dp.file, &error);
    // Only two-port files are accepted; anything else pushes -256.
    if (!data || data->portCount != 2) {
        pushError(-256, QStringLiteral("File name not found or not a two-port file; %1").arg(dp.file));
        return;
    }
    net = std::make_shared<const SampledNetwork>(std::move(*data));
    dp.loaded = true;
}

namespace {
// The S-parameter or receiver a trace measures, 1-based ports.
struct TraceTarget
{
    // The first character of the trace parameter.
    QChar kind; // 'S', 'T', 'R', 'V'
    unsigned to = 0, from = 0;
};
} // namespace

// "12_3" gives (12,3) explicitly. Without an underscore, splits are tried left to right, skipping
// parts with leading zeros, and the first in-range pair wins: with 12 ports "112" gives (1,12),
// and with 4 ports "21" gives (2,1).
std::optional<std::pair<unsigned, unsigned>> parseSParameter(const QString &digits, unsigned portCount)
{
    if (digits.contains(QLatin1Char('_'))) {
        const QStringList parts = digits.split(QLatin1Char('_'));
        if (parts.size() != 2)
            return std::nullopt;
        const auto a = Scpi::toUnsigned(parts[0]), b = Scpi::toUnsigned(parts[1]);
        if (!a || !b || *a < 1 || *b < 1 || *a > portCount || *b > portCount)
            return std::nullopt;
        return std::make_pair(*a, *b);
    }
    for (int i = 1; i < digits.size(); ++i) {
        const QString a = digits.left(i), b = digits.mid(i);
        if (a.startsWith(QLatin1Char('0')) || b.startsWith(QLatin1Char('0')))
            continue;
        bool okA = false, okB = false;
        const unsigned to = a.toUInt(&okA), from = b.toUInt(&okB);
        if (okA && okB && to >= 1 && from >= 1 && to <= portCount && from <= portCount)
            return std::make_pair(to, from);
    }
    return std::nullopt;
}

// Builds one complex vector per trace over the channel grid. Targets that cannot be parsed keep
// ports 0, so their traces come out as zeros.
SimServer::Snapshot SimServer::measure(unsigned channel) const
{
    const ChannelState &ch = m_state.channels[channel - 1];
    Snapshot snap;
    snap.grid = gridOf(ch);
    const size_t n = snap.grid.size();
    const unsigned ports = m_state.portCount;

    std::vector<TraceTarget> targets;
    for (const TraceState &t : ch.traces) {
        TraceTarget target{t.parameter.at(0), 0, 0};
        if (target.kind == QLatin1Char('S')) {
            if (const auto p = parseSParameter(t.parameter.mid(1), ports))
                std::tie(target.to, target.from) = *p;
        } else {
            // An unparsable receiver number becomes 0 and yields a zero trace.
            target.to = t.parameter.mid(1).toUInt();
            target.from = t.sourcePort;
        }
        targets.push_back(target);
    }
    auto valid = [ports](unsigned p) { return p >= 1 && p <= ports; };

    // The full matrix is needed only when de-embedding mixes its entries.
    std::vector<ComplexVector> full;
    if (deembeddingActive(channel)) {
        // full[i] holds the ports by ports matrix at point i in row-major order.
        full = m_scene.matrix(snap.grid, ports, m_state.impedance);
        using Matrix = Eigen::MatrixXcd;
        for (size_t i = 0; i < n; ++i) {
            // Ports without a network keep F11 = F22 = 0 and F12 = F21 = 1, which is a through.
            Eigen::VectorXcd f11 = Eigen::VectorXcd::Zero(ports), f22 = f11;
            Eigen::VectorXcd f12 = Eigen::VectorXcd::Ones(ports), f21 = f12;
            for (unsigned p = 0; p < ports; ++p) {
                const auto &net = m_deembedNets[channel - 1][p];
                if (!ch.deembedPorts[p].enabled || !net)
                    continue;
                // Row-major 2 x 2: S11, S12, S21, S22; port 1 faces the analyser.
                f11(p) = sampleAt(*net, 0, snap.grid[i]);
                f12(p) = sampleAt(*net, 1, snap.grid[i]);
                f21(p) = sampleAt(*net, 2, snap.grid[i]);
                f22(p) = sampleAt(*net, 3, snap.grid[i]);
            }
            Matrix sm(ports, ports);
            for (unsigned r = 0; r < ports; ++r)
                for (unsigned c = 0; c < ports; ++c)
                    sm(r, c) = full[i][size_t(r) * ports + c];
            // Sm = F11 + F12 Sd (I - F22 Sd)^-1 F21 with diagonal F: solve for Sd.
            const Matrix x =
                f12.cwiseInverse().asDiagonal() * (sm - Matrix(f11.asDiagonal())) * f21.cwiseInverse().asDiagonal();
            // From x = Sd (I - F22 Sd)^-1 it follows that x = (I + x F22) Sd, so Sd = (I + x
            // F22)^-1 x.
            const Matrix sd = (Matrix::Identity(ports, ports) + x * f22.asDiagonal()).partialPivLu().solve(x);
            for (unsigned r = 0; r < ports; ++r)
                for (unsigned c = 0; c < ports; ++c)
                    full[i][size_t(r) * ports + c] = sd(r, c);
        }
    }
    auto entry = [&](unsigned to, unsigned from) {
        if (!valid(to) || !valid(from))
            return ComplexVector(n);
        if (full.empty())
            return m_scene.s(to, from, snap.grid, m_state.impedance);
        ComplexVector v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = full[i][size_t(to - 1) * ports + (from - 1)];
        return v;
    };
    // The source wave in sqrt(mW).
    const double a = std::sqrt(std::pow(10.0, ch.power / 10.0));
    for (const TraceTarget &t : targets) {
        if (t.kind == QLatin1Char('S')) {
            snap.traces.push_back(entry(t.to, t.from));
        } else if (t.kind == QLatin1Char('R')) {
            // A reference receiver sees the source wave only when its port is the source port; all
            // other reference traces are zero.
            snap.traces.push_back(ComplexVector(n, t.to == t.from && valid(t.to) ? a : 0.0));
        } else {
            ComplexVector v = entry(t.to, t.from);
            for (auto &x : v)
                x *= a;
            snap.traces.push_back(std::move(v));
        }
    }
    return snap;
}

// Measurements are taken at trigger time, so settings changed during the sweep time do not affect
// them. A retrigger discards uncommitted data, and a sweep time of 0 commits at once.
void SimServer::triggerSweep(std::vector<unsigned> channels)
{
    m_sweepData.clear();
    for (unsigned ch : channels)
        m_sweepData.emplace_back(ch, measure(ch));
    m_state.sweeping = true;
    if (m_state.sweepTimeMs == 0)
        finishSweep();
    else
        m_sweepTimer->start(m_state.sweepTimeMs);
}

void SimServer::finishSweep()
{
    // The timer is stopped in case this was called directly rather than by its timeout.
    m_sweepTimer->stop();
    for (auto &[ch, snap] : m_sweepData) {
        m_snapshots[ch - 1] = std::move(snap);
        m_state.channels[ch - 1].armed = false;
        ++m_state.channels[ch - 1].completedSweeps;
    }
    m_sweepData.clear();
    m_state.sweeping = false;
    // Waiters are released here only if completion is not stalled.
    answerOpcWaiters(false);
}

void SimServer::abortSweep()
{
    m_sweepTimer->stop();
    // Pending data is discarded without committing or counting a sweep; waiters are answered even
    // when completion is stalled.
    m_sweepData.clear();
    m_state.sweeping = false;
    for (auto &ch : m_state.channels)
        ch.armed = false;
    answerOpcWaiters(true);
}

} // namespace AnalyserSim
