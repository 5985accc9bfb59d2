// The macro service: requests arrive whole and in order, bad peers cannot stall it, and a
// socket left behind by a dead program does not keep the service off.
#include "DdeServer.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// socketPathFor turns this pair into the path of the socket, so the tests that listen share one
// socket file and each must leave the path free for the next.
const QString Service = QStringLiteral("KestrovaTest");
const QString Topic = QStringLiteral("System");

// The client blocks until it is acknowledged, so it runs beside the event loop.
class ClientThread
{
public:
    // The lambda holds copies of both strings, so the caller's temporaries may go while the thread
    // runs. It also holds this, so the object must stay in place until the join.
    explicit ClientThread(const QString &macro, const QString &service = Service)
        : m_thread(
            [this, macro, service] { m_ok = DdeServer::sendMacro(service, Topic, macro, 10000); })
    {
    }
    ~ClientThread()
    {
        // An ASSERT that fails leaves the test before result() is called. Destroying a thread that
        // is still joinable would end the whole test program, so the join is made up for here.
        if (m_thread.joinable())
            m_thread.join();
    }
    bool result()
    {
        // To be called once, since a second join on the same thread throws, and after the spy has
        // waited: the server runs on the test's own event loop, which stands still during the
        // join.
        m_thread.join();
        return m_ok;
    }

private:
    // Must stay above m_thread. Members are initialised in the order of declaration, so the flag
    // exists before the thread that writes to it starts.
    std::atomic<bool> m_ok { false };
    std::thread m_thread;
};

// A socket file whose program is gone: bound, never listened on, not removed.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // An ASSERT in a helper leaves only the helper. The test that called it goes on, with a
    // failure recorded.
    ASSERT_GE(fd, 0);
    // Zeroed, so that the path copied in below is followed by a zero; the strict less-than on its
    // length keeps room for at least one.
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
}

class DdeServerTest : public ::testing::Test
{
protected:
    // Runs after a failed test too. It also clears the plain file that the stale socket test
    // leaves at this path, on which a later listen() would fail.
    void TearDown() override { QFile::remove(DdeServer::socketPathFor(Service, Topic)); }
};

TEST_F(DdeServerTest, RoundTripDeliversAllLinesInOrder)
{
    DdeServer server(Service, Topic);
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &DdeServer::executeMacro);

    // Three kinds of line end in one request: CR LF after the first line, a bare LF after the
    // second, none after the third. The blank and the quotes inside the first line must not split
    // it.
    ClientThread client(QStringLiteral("[Open(\"/tmp/A b.gdf\")]\r\nsecond\nthird"));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(client.result());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toStringList(),
        QStringList({ QStringLiteral("[Open(\"/tmp/A b.gdf\")]"), QStringLiteral("second"),
            QStringLiteral("third") }));
}

TEST_F(DdeServerTest, SocketIsForTheUserOnly)
{
    DdeServer server(Service, Topic);
    ASSERT_TRUE(server.listen());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A bit that survives the mask is a right that the group or other users have on the socket
    // file.
    EXPECT_EQ(QFileInfo(server.socketPath()).permissions() & others, QFile::Permissions());
}

TEST_F(DdeServerTest, SplitRequestCases)
{
    struct Case
    {
        QByteArray request;
        QStringList lines;
    };
    // An empty request gives no lines rather than one empty line, and a line end at the very end
    // adds none. CR LF counts as one end, so the fourth case has four lines and not five, while an
    // end at the start does give an empty first line.
    const Case cases[] = {
        { "", {} },
        { "one", { "one" } },
        { "one\n", { "one" } },
        { "one\r\ntwo\rthree\nfour", { "one", "two", "three", "four" } },
        { "\nsecond", { "", "second" } },
        { "\xc3\xa4pfel", { QString::fromUtf8("\xc3\xa4pfel") } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DdeServer::splitRequest(c.request), c.lines) << c.request.constData();
}

TEST_F(DdeServerTest, OpenFileMacroCarriesEveryCharacterOfThePath)
{
    // Each path holds something that a careless encoding would lose. The percent sign must itself
    // be escaped, for example, or 50%25 would come back as 50%.
    const QString paths[] = {
        QStringLiteral("/data/report (1).GDF"),
        QStringLiteral("/data/a[2],b.GDF"),
        QStringLiteral("/data/say \"hi\".gdf"),
        QStringLiteral("/data/[Open(\"x\")].gdf"),
        QStringLiteral("/data/  two  blanks .gdf"),
        QStringLiteral("/d\u00e4ta/\u00dcber \u20ac \U0001F4C8.gdf"),
        QStringLiteral("/data/-leading dash.gdf"),
        QStringLiteral("/data/100% 50%25 %zz.gdf"),
        QStringLiteral("/data/line\nbreak\r\n.gdf"),
        QStringLiteral("/data/back\\slash 'single' #hash ?q&a=b;c.gdf"),
        QStringLiteral("/file:///data/a.gdf"),
        QStringLiteral("/"),
    };
    for (const QString &path : paths) {
        const QString macro = DdeServer::openFileMacro(path);
        // One line, in which the frame of the macro is the only syntax.
        const QStringList lines = DdeServer::splitRequest(macro.toUtf8());
        // Line breaks in a path have to be escaped: sent as they are, "/data/line\nbreak\r\n.gdf"
        // would arrive as three lines and only the first would start with the command.
        ASSERT_EQ(lines.size(), 1) << qPrintable(macro);
        const QString inner = macro.mid(7, macro.size() - 10);
        EXPECT_TRUE(macro.startsWith(QLatin1String("[Open(\"")) && macro.endsWith("\")]"))
            << qPrintable(macro);
        for (QChar c : { u'"', u'(', u')', u'[', u']', u',' })
            EXPECT_FALSE(inner.contains(c)) << qPrintable(macro);
        // The way back must give the path unchanged, which also shows that openFileMacro and
        // openFileMacroPath agree on the escapes.
        EXPECT_EQ(DdeServer::openFileMacroPath(lines.first()), path) << qPrintable(macro);
    }
}

TEST_F(DdeServerTest, OpenFileMacroPathCases)
{
    struct Case
    {
        const char *line;
        std::optional<QString> path;
    };
    // The command and the scheme match in either case, but the frame must fit to the last
    // character: one blank after it is enough for no path. [Open(")] has 9 characters, so it
    // passes a test of its start and one of its end by using the same quote twice, and only the
    // length tells. In a%+1 the sign is no hex digit, though a lenient number parser would take
    // +1.
    const Case cases[] = {
        { "[Open(\"file:///a%20b%28.gdf\")]", QStringLiteral("/a b(.gdf") },
        { "[open(\"FILE:///x/%c3%a4.gdf\")]", QString::fromUtf8("/x/\xc3\xa4.gdf") },
        // Another sender that leaves characters as they are.
        { "[Open(\"file:///a b,(c).gdf\")]", QStringLiteral("/a b,(c).gdf") },
        // Anything else is the plain macro, for the handler to read its own way.
        { "[Open(\"/a b.gdf\")]", std::nullopt },
        { "[Open(\"file:/a.gdf\")]", std::nullopt },
        { "[Open(\"file://host/a.gdf\")]", std::nullopt },
        { "[Open(\"file:///a.gdf\")] ", std::nullopt },
        { "[Open(\"file:///a.gdf\")", std::nullopt },
        { "[Print(\"file:///a.gdf\")]", std::nullopt },
        { "[Open(\")]", std::nullopt },
        // Broken escapes, bytes that are no UTF-8, a zero byte.
        { "[Open(\"file:///a%2.gdf\")]", std::nullopt },
        { "[Open(\"file:///a%\")]", std::nullopt },
        { "[Open(\"file:///a%+1.gdf\")]", std::nullopt },
        { "[Open(\"file:///a%ff.gdf\")]", std::nullopt },
        { "[Open(\"file:///a.gdf%00.txt\")]", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DdeServer::openFileMacroPath(QString::fromUtf8(c.line)), c.path) << c.line;
}

TEST_F(DdeServerTest, SilentPeerDoesNotHoldUpOthersAndIsDropped)
{
    DdeServer server(Service, Topic);
    // Long enough that the silent peer is still connected while the other client is served.
    server.setRequestTimeout(60000);
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &DdeServer::executeMacro);

    // Served while a peer that never finishes is still connected.
    QLocalSocket silent;
    silent.connectToServer(server.socketPath());
    ASSERT_TRUE(silent.waitForConnected(2000));
    // No zero byte follows, so for the server this request has not ended.
    silent.write("[Open(\"/never/sent/whole");
    ClientThread client(QStringLiteral("[Open(\"/b.gdf\")]"));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(client.result());
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList(QStringLiteral("[Open(\"/b.gdf\")]")));

    // Set before the next peer connects, so that this one is dropped well inside the wait below.
    server.setRequestTimeout(200);
    QLocalSocket late;
    late.connectToServer(server.socketPath());
    ASSERT_TRUE(late.waitForConnected(2000));
    late.write("[Open(\"/half");
    // qWaitFor keeps the event loop turning, which both the server's timeout and the socket's
    // notice of the disconnect need.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return late.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(spy.count(), 1); // half requests are not executed
}

TEST_F(DdeServerTest, OnlyRequestsWithTheirEndAreExecuted)
{
    DdeServer server(Service, Topic);
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &DdeServer::executeMacro);

    // Gone before the end: the path may be cut anywhere, so nothing of it is used.
    for (const QByteArray &cut :
        { QByteArray("[Open(\"/data/a.gdf\")]"), QByteArray("[Open(\"/da") }) {
        // These blocking waits do not run the server's event loop; the kernel completes the
        // connect by itself. The server meets the cut peers only in spy.wait below, when they have
        // already gone.
        QLocalSocket early;
        early.connectToServer(server.socketPath());
        ASSERT_TRUE(early.waitForConnected(2000));
        early.write(cut);
        ASSERT_TRUE(early.waitForBytesWritten(2000));
        early.disconnectFromServer();
    }
    // Ended and then gone at once: executed. Two of them, so that the cut requests before
    // have long been dealt with when the second arrives.
    for (const char *name : { "b", "c" }) {
        QLocalSocket whole;
        whole.connectToServer(server.socketPath());
        ASSERT_TRUE(whole.waitForConnected(2000));
        // The zero byte that ends a request is added as its own QByteArray, because a zero written
        // inside the literal would end the literal there and not be sent.
        whole.write(QByteArray("[Open(\"/") + name + ".gdf\")]" + QByteArray(1, '\0'));
        ASSERT_TRUE(whole.waitForBytesWritten(2000));
        whole.disconnectFromServer();
        // Each wait needs a new signal, so the second round cannot pass on the first round's
        // macro.
        ASSERT_TRUE(spy.wait(10000));
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList(QStringLiteral("[Open(\"/b.gdf\")]")));
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList(QStringLiteral("[Open(\"/c.gdf\")]")));
}

TEST_F(DdeServerTest, OversizedRequestIsCut)
{
    DdeServer server(Service, Topic);
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &DdeServer::executeMacro);

    // A first line that fits: it is used, the rest beyond the limit is not read.
    QLocalSocket fits;
    fits.connectToServer(server.socketPath());
    ASSERT_TRUE(fits.waitForConnected(2000));
    // No zero byte is sent, yet the macro must run: reaching the limit ends the request, and the
    // first line was complete before it.
    fits.write("[Open(\"/a.gdf\")]\n" + QByteArray(DdeServer::MaxRequestSize * 2, 'x'));
    ASSERT_TRUE(spy.wait(10000));
    // value(0) gives an empty string for an empty list, so a wrong result fails here instead of
    // stopping the program.
    EXPECT_EQ(spy.at(0).at(0).toStringList().value(0), QStringLiteral("[Open(\"/a.gdf\")]"));

    // One endless line: nothing of it is used, and the peer is let go.
    QLocalSocket endless;
    endless.connectToServer(server.socketPath());
    ASSERT_TRUE(endless.waitForConnected(2000));
    // Ten bytes over the limit without a line break, so there is no complete line to use.
    endless.write(QByteArray(DdeServer::MaxRequestSize + 10, 'y'));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return endless.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DdeServerTest, StaleSocketIsReplacedButNothingElse)
{
    const QString path = DdeServer::socketPathFor(Service, Topic);
    leaveStaleSocket(path);
    {
        DdeServer server(Service, Topic);
        EXPECT_TRUE(server.listen());
    }

    // The path has to be free, so that the open below creates a plain file.
    QFile::remove(path);
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a socket");
    plain.close();
    DdeServer server(Service, Topic);
    EXPECT_FALSE(server.listen());
    // The 12 bytes of "not a socket" are still there, so the failed listen() neither removed nor
    // emptied the file.
    EXPECT_EQ(QFileInfo(path).size(), 12);
}

TEST_F(DdeServerTest, SecondServerYieldsToTheRunningOne)
{
    DdeServer first(Service, Topic);
    ASSERT_TRUE(first.listen());
    DdeServer second(Service, Topic);
    // Had the second server taken the first one's file for a stale one and removed it, the client
    // below could no longer reach the first.
    EXPECT_FALSE(second.listen());

    QSignalSpy spy(&first, &DdeServer::executeMacro);
    ClientThread client(QStringLiteral("still here"));
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(client.result());
}

TEST_F(DdeServerTest, NobodyAnswering)
{
    // Called on the test's own thread: with no server there is no event loop that has to keep
    // running meanwhile.
    EXPECT_FALSE(DdeServer::sendMacro(Service, Topic, QStringLiteral("[Open(\"/x\")]"), 2000));
}

} // namespace
