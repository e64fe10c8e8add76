// ScpiDevice against a small line-based peer running on the test's own
// thread: the device's local event loops serve the peer while they wait.
#include "device/scpidevice.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A short connect timeout keeps the failing-connect cases quick; the timing checks below allow 10
// ms of slack, so 150 becomes a lower bound of 140 ms.
constexpr int shortConnectTimeoutMs = 150;

// Accepts any number of connections and hands every received line, with the
// index of its connection, to `onLine`.
class FakePeer : public QObject
{
public:
    // One received line, tagged with the connection it came in on.
    struct Line
    {
        // Index into `connections` in accept order, so tests can tell whether two lines arrived on
        // the same connection or on a reconnect.
        int connection;
        // Raw bytes as `readLine` returns them, trailing newline included.
        QByteArray text;
    };

    // Port 0 lets the system pick a free port, which `port()` then reports.
    FakePeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // The loop drains every pending connection, because one `newConnection` signal may
            // stand for several.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The id is read before `push_back`, so it equals this socket's index in
                // `connections`.
                const int id = static_cast<int>(connections.size());
                connections.push_back(socket);
                connect(socket, &QIODevice::readyRead, this, [this, socket, id] {
                    // One `readyRead` may bring several lines or only part of one; `canReadLine`
                    // leaves a partial line buffered until its newline arrives.
                    while (socket->canReadLine()) {
                        const QByteArray text = socket->readLine();
                        // The line is recorded before `onLine` runs, so it is kept even if the
                        // handler closes the socket.
                        lines.push_back({id, text});
                        if (onLine)
                            onLine(socket, text);
                    }
                });
            }
        });
    }

    // Valid once the constructor's `listen` has succeeded.
    quint16 port() const { return server.serverPort(); }

    // Writes `bytes` after `delayMs` if the connection is still open then.
    static void replyLater(QTcpSocket *socket, QByteArray bytes, int delayMs)
    {
        // The `QPointer` turns null if the socket is deleted before the timer fires, and the state
        // check skips writes after a disconnect.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delayMs, [guard, bytes] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                guard->write(bytes);
        });
    }

    QTcpServer server;
    // Held as `QPointer` so a test can see that a socket closed by the device has gone away.
    std::vector<QPointer<QTcpSocket>> connections;
    std::vector<Line> lines;
    // Left empty, the peer records lines but never answers.
    std::function<void(QTcpSocket *, const QByteArray &)> onLine;
};

// A port on which nothing listens (taken from a server that is then closed).
quint16 closedPort()
{
    // Listening on port 0 reserves a free port; closing the server releases it, so connects to it
    // are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A literal address, because the device is expected not to resolve names.
QString host()
{
    return QStringLiteral("127.0.0.1");
}

} // namespace

// A second connect to the same host and port returns true, emits no `stateChanged`, opens no new
// connection and sends nothing.
TEST(ScpiDeviceConnect, SamePeerAgainKeepsTheConnectionUntouched)
{
    FakePeer peer;
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    EXPECT_TRUE(device.isConnected());

    QSignalSpy states(&device, &ScpiDevice::stateChanged);
    EXPECT_TRUE(device.connectToHost(host(), peer.port()));
    // Lets queued events run, so a late signal or connection would still be counted.
    QTest::qWait(20);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(peer.connections.size(), 1u);
    EXPECT_TRUE(peer.lines.empty());
}

// Changing peers takes two calls: the first drops the old connection and returns false, the second
// connects.
TEST(ScpiDeviceConnect, NewPortDropsTheOldConnectionThenConnectsOnTheNextCall)
{
    FakePeer first;
    FakePeer second;
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), first.port()));

    // It fails without ever reaching the second peer.
    EXPECT_FALSE(device.connectToHost(host(), second.port()));
    EXPECT_FALSE(device.isConnected());
    EXPECT_TRUE(second.connections.empty());

    EXPECT_TRUE(device.connectToHost(host(), second.port()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.connections.size() == 1; }, 2000));
    QTest::qWait(20);
    ASSERT_EQ(first.connections.size(), 1u);
    // The old socket is either deleted or no longer connected; the 20 ms wait gives the close time
    // to reach the peer.
    EXPECT_TRUE(first.connections[0].isNull() || first.connections[0]->state() != QAbstractSocket::ConnectedState);
}

// A host name, a malformed address and a refused port each fail only after the full connect
// timeout, without an `error` signal.
TEST(ScpiDeviceConnect, HostNamesAndRefusedPortsFailAfterTheTimeout)
{
    FakePeer peer;
    struct Case
    {
        QString host;
        quint16 port;
    };
    // The first two cases point at the live peer, so a connection made despite the bad host would
    // show up in `peer.connections`.
    const std::vector<Case> cases = {
        {QStringLiteral("localhost"), peer.port()}, // names are never resolved
        {QStringLiteral("not an address"), peer.port()},
        {host(), closedPort()},
    };
    for (const Case &c : cases) {
        ScpiDevice device(nullptr, shortConnectTimeoutMs);
        QSignalSpy errors(&device, &ScpiDevice::error);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(device.connectToHost(c.host, c.port)) << c.host.toStdString();
        // 150 − 10 = 140 ms at least.
        EXPECT_GE(clock.elapsed(), shortConnectTimeoutMs - 10) << c.host.toStdString();
        EXPECT_EQ(device.state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(errors.count(), 0);
    }
    EXPECT_TRUE(peer.connections.empty());
}

// With the default timeout the failure takes between 2990 and 6000 ms, which places the default at
// about three seconds.
TEST(ScpiDeviceConnect, HostNameCostsTheDefaultThreeSecondWait)
{
    FakePeer peer;
    ScpiDevice device;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.connectToHost(QStringLiteral("localhost"), peer.port()));
    EXPECT_GE(clock.elapsed(), 2990);
    EXPECT_LT(clock.elapsed(), 6000);
}

// The application proxy points at a closed port, so the connect can only succeed if the device
// bypasses it.
TEST(ScpiDeviceConnect, ApplicationProxyIsNeverUsed)
{
    FakePeer peer;
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), closedPort()));
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    const bool connected = device.connectToHost(host(), peer.port());
    // The previous proxy is restored before any expectation, so later tests are unaffected
    // whatever the outcome.
    QNetworkProxy::setApplicationProxy(previous);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.connections.size() == 1; }, 2000));
}

// A command that cannot go out is never lost silently: the caller gets false
// and the error names the command.
TEST(ScpiDeviceSend, NotConnectedIsReported)
{
    // Never connected: every exchange below must fail and report.
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    QSignalSpy errors(&device, &ScpiDevice::error);
    EXPECT_FALSE(device.send(QStringLiteral("*RST\n")));
    // Each of the three calls adds one error, in call order; the text is `scpiExchangeErrorText`,
    // a space, then the command verbatim.
    EXPECT_FALSE(device.query(QStringLiteral("*IDN?\n"), 100).has_value());
    EXPECT_FALSE(device.query(QStringLiteral("*OPC?\n")).has_value());
    ASSERT_EQ(errors.count(), 3);
    EXPECT_EQ(errors.at(0).at(0).toString(), scpiExchangeErrorText + QStringLiteral(" *RST\n"));
    EXPECT_EQ(errors.at(2).at(0).toString(), scpiExchangeErrorText + QStringLiteral(" *OPC?\n"));
}

// The peer must receive both commands byte for byte, with nothing added or changed.
TEST(ScpiDeviceSend, CommandGoesOutExactlyAsPassed)
{
    FakePeer peer;
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    EXPECT_TRUE(device.send(QStringLiteral("SENSe1:SWEep:POINts 201\n")));
    EXPECT_TRUE(device.send(QStringLiteral("OUTPut 1\n")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.lines.size() == 2; }, 2000));
    EXPECT_EQ(peer.lines[0].text, QByteArray("SENSe1:SWEep:POINts 201\n"));
    EXPECT_EQ(peer.lines[1].text, QByteArray("OUTPut 1\n"));
}

// Replies are trimmed and inner whitespace runs collapse to one space; an empty line still yields
// a value, namely an empty string.
TEST(ScpiDeviceQuery, ReplyLinesAreSimplified)
{
    struct Case
    {
        QByteArray reply;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"  1 \n", QStringLiteral("1")},
        {"\n", QString()}, // present but empty
        {"a \t  b\r\n", QStringLiteral("a b")},
        {"1,2, 3\n", QStringLiteral("1,2, 3")},
        {"\xc3\xa9t\xc3\xa9\n", QStringLiteral("\u00e9t\u00e9")}, // UTF-8
    };
    FakePeer peer;
    size_t next = 0;
    // Each query line is answered with the next case, so `next` relies on exactly one line per
    // query, in order.
    peer.onLine = [&](QTcpSocket *socket, const QByteArray &) { socket->write(cases[next++].reply); };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto reply = device.query(QStringLiteral("Q%1?\n").arg(i), 2000);
        ASSERT_TRUE(reply.has_value()) << i;
        EXPECT_EQ(*reply, cases[i].expected) << i;
        // Latin-1 conversion is exact here because the queries are plain ASCII.
        EXPECT_EQ(peer.lines[i].text, QStringLiteral("Q%1?\n").arg(i).toLatin1());
    }
    // Successful queries never reconnect.
    EXPECT_EQ(peer.connections.size(), 1u);
}

// The reply arrives in three pieces, at 0, 40 and 80 ms; the query must wait for the newline and
// join the pieces.
TEST(ScpiDeviceQuery, ReplyArrivingInPiecesIsJoined)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &) {
        socket->write("1.5e9,");
        socket->flush();
        FakePeer::replyLater(socket, "2.5e9", 40);
        FakePeer::replyLater(socket, "\n", 80);
    };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    const auto reply = device.query(QStringLiteral("SENSe1:FREQuency:DATA?\n"), 2000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, QStringLiteral("1.5e9,2.5e9"));
}

// Lines already sitting on the connection before a query must be discarded; only the reply sent 30
// ms after the query counts.
TEST(ScpiDeviceQuery, BytesReceivedBeforeTheQueryDoNotAnswerIt)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &) { FakePeer::replyLater(socket, "fresh\n", 30); };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connections.size() == 1; }, 2000));
    peer.connections[0]->write("stale\nstale too\n");
    QTest::qWait(100);
    const auto reply = device.query(QStringLiteral("*IDN?\n"), 2000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, QStringLiteral("fresh"));
}

// A peer on a thread of its own that resets the connection on its first
// line, while the device's thread does not look: the device learns of it
// only when it writes its next command.
TEST(ScpiDeviceQuery, AQueryOnAConnectionResetBeforeItsWriteEndsAtOnce)
{
    // A plain POSIX listener bound to port 0; `getsockname` writes the chosen port back into
    // `address`.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // Reads up to the first newline, then closes with `SO_LINGER` set to zero so the peer sends a
    // reset.
    std::thread peer([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char byte = 0;
        // If `accept` failed, the read is skipped.
        while (connection >= 0 && ::read(connection, &byte, 1) == 1 && byte != '\n') {}
        // Closed with a reset, not a plain close.
        const linger reset = {1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(connection);
    });

    ScpiDevice device(nullptr, 2000);
    const bool connected = device.connectToHost(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
    const bool sent = connected && device.send(QStringLiteral("MMEM:LOAD 'state'\n"));
    // Joined before the asserts, because a returning `ASSERT` would destroy a still-joinable
    // `std::thread` and terminate the process.
    peer.join();
    ::close(listener);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(sent);
    // The reset has arrived; no event of this thread has seen it yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // The query allows 8000 ms but must end under 4000, so the dead connection has to be noticed
    // on the write rather than by the timeout.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.query(QStringLiteral("*OPC?\n"), 8000).has_value());
    EXPECT_LT(clock.elapsed(), 4000) << "the query waited for its time-out on a dead connection";
}

// A 200 ms query with no answer ends after at least 190 ms, returns no value and emits no error.
TEST(ScpiDeviceQuery, TimeOutGivesAnEmptyResultWithoutError)
{
    FakePeer peer; // never answers
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    QSignalSpy errors(&device, &ScpiDevice::error);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.query(QStringLiteral("SYST:READy?\n"), 200).has_value());
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_LT(clock.elapsed(), 10000); // the peer never answers
    EXPECT_EQ(errors.count(), 0);
    // Given up while connected: a fresh connection to the same peer.
    EXPECT_TRUE(device.isConnected());
    // After giving up, the device opens a second connection to the same peer while still reporting
    // itself connected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.connections.size() == 2; }, 2000));
    EXPECT_TRUE(device.connectToHost(host(), peer.port()));
}

// SLOW?'s reply comes at 300 ms, after its 100 ms timeout; NEXT? must go out on a new connection
// and get its own reply at 500 ms.
TEST(ScpiDeviceQuery, LateReplyAfterATimeOutNeverAnswersTheNextQuery)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &line) {
        if (line == "SLOW?\n")
            FakePeer::replyLater(socket, "late\n", 300);
        else
            FakePeer::replyLater(socket, "next\n", 500);
    };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    EXPECT_FALSE(device.query(QStringLiteral("SLOW?\n"), 100).has_value());
    const auto reply = device.query(QStringLiteral("NEXT?\n"), 3000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, QStringLiteral("next"));
    ASSERT_EQ(peer.lines.size(), 2u);
    EXPECT_NE(peer.lines[0].connection, peer.lines[1].connection);
}

// A query without a timeout ends through `interrupt` fired by a timer 50 ms in; the reply at 3000
// ms would otherwise end it.
TEST(ScpiDeviceQuery, InterruptEndsAnUntimedQueryAndIsClearedAfterwards)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &line) {
        if (line == "*OPC?\n")
            FakePeer::replyLater(socket, "1\n", 3000); // arrives long after the interrupt
        else
            socket->write("answer\n");
    };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    QSignalSpy errors(&device, &ScpiDevice::error);

    // The timer fires inside the query's local event loop, because this thread is blocked in
    // `query`.
    QTimer::singleShot(50, &device, &ScpiDevice::interrupt);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.query(QStringLiteral("*OPC?\n")).has_value());
    EXPECT_LT(clock.elapsed(), 2500) << "ended by the reply, not by the interrupt";

    // The interrupt must not carry over: the next query succeeds.
    const auto reply = device.query(QStringLiteral("NEXT?\n"), 2000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, QStringLiteral("answer"));
    // Waits until 3300 ms after the start, so the abandoned "1" has arrived; `qMax` keeps the wait
    // from going negative.
    QTest::qWait(int(qMax<qint64>(0, 3300 - clock.elapsed()))); // the abandoned "1" has arrived by now
    const auto again = device.query(QStringLiteral("AGAIN?\n"), 2000);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, QStringLiteral("answer"));
    EXPECT_EQ(errors.count(), 0);
}

// An interrupt with no query running is not remembered, so the later untimed query still gets its
// reply after 30 ms.
TEST(ScpiDeviceQuery, InterruptBetweenQueriesDoesNotCancelTheNextOne)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &) { FakePeer::replyLater(socket, "1\n", 30); };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    device.interrupt();
    const auto reply = device.query(QStringLiteral("*OPC?\n"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, QStringLiteral("1"));
}

// Queued to the device's thread, which is this one, and delivered inside the waiting query's event
// loop.
TEST(ScpiDeviceQuery, QueuedInterruptFromAnotherThreadReachesAWaitingQuery)
{
    FakePeer peer; // never answers
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    std::thread other([&device] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Invoked by name, so `interrupt` must be reachable through the meta-object system.
        QMetaObject::invokeMethod(&device, "interrupt", Qt::QueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    const auto reply = device.query(QStringLiteral("*OPC?\n"));
    other.join();
    EXPECT_FALSE(reply.has_value());
    EXPECT_LT(clock.elapsed(), 10000); // the peer never answers
}

// The peer disconnects on receiving the query: the wait ends with no value, one `disconnected`
// signal and no error.
TEST(ScpiDeviceQuery, DroppedConnectionEndsTheWait)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &) { socket->disconnectFromHost(); };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    QSignalSpy errors(&device, &ScpiDevice::error);
    QSignalSpy dropped(&device, &ScpiDevice::disconnected);
    EXPECT_FALSE(device.query(QStringLiteral("*OPC?\n")).has_value());
    EXPECT_FALSE(device.isConnected());
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_EQ(errors.count(), 0);
    // The device does not reconnect on its own; its owner does.
    EXPECT_EQ(peer.connections.size(), 1u);
    // Reconnecting is left to the caller and works on the same peer.
    EXPECT_TRUE(device.connectToHost(host(), peer.port()));
}

// A reply written just before the close must still be read and returned, rather than lost to the
// disconnect.
TEST(ScpiDeviceQuery, ReplyWrittenJustBeforeTheCloseStillAnswers)
{
    FakePeer peer;
    peer.onLine = [](QTcpSocket *socket, const QByteArray &) {
        socket->write("bye\n");
        socket->disconnectFromHost();
    };
    ScpiDevice device(nullptr, shortConnectTimeoutMs);
    ASSERT_TRUE(device.connectToHost(host(), peer.port()));
    const auto reply = device.query(QStringLiteral("BYE?\n"), 2000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, QStringLiteral("bye"));
}
