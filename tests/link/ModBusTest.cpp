// The bus module against the simulated docking station on a pseudo-terminal.
#include "ModBus.h"
#include "BusFrame.h"
#include "Chksum.h"
#include "FrameRec.h"
#include "SimServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/ioctl.h>

using namespace vt31sim;

namespace {

constexpr quint8 Station = 1;

// Joins a simulated station and the bus module over a pseudo-terminal, with both buffers inside
// records of the fixture. Several tests hook the station's requestReceived signal and count on
// BusTransaction handling events while it waits, so that their slots run in the middle of a
// transaction.
class BusTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_answerSize is read at the time of each request, so a test can change it between
        // exchanges. From 0 up it sets the size of the answer; below 0 the answer is the request's
        // data with "!" behind it.
        m_sim.setRecordHandler([this](const BusRecord &r) -> std::optional<BusRecord> {
            if (m_answerSize >= 0)
                return BusRecord { r.obj, 4, QByteArray(m_answerSize, 'a') };
            return BusRecord { r.obj, 4, r.data + "!" };
        });
        SimLineOptions o;
        o.busAddress = Station;
        // Without busy replies the first poll already brings the answer, so an exchange is one
        // request and one poll.
        o.busyPolls = 0;
        QString error;
        ASSERT_TRUE(m_sim.start(o, &error)) << error.toStdString();
        m_bus.SetBuffers(tx(), rx(), BusRxCapacity);
        ASSERT_TRUE(m_bus.OpenBusPort(m_sim.path())) << m_bus.lastOpenError().toStdString();
    }

    quint8 *tx() { return reinterpret_cast<quint8 *>(&m_txRec) + BusFrameOffset; }
    quint8 *rx() { return reinterpret_cast<quint8 *>(&m_rxRec) + BusFrameOffset; }
    // Copies the bytes, so the result stays as it is when the next transaction writes to the
    // buffer.
    QByteArray reply(int count) { return QByteArray(reinterpret_cast<char *>(rx()), count); }

    // A frame without CRC into the request record, then one transaction.
    int transact(const QByteArray &frameWithCrc)
    {
        // The CRC is cut off so that the one on the line is the module's own work. It is written
        // behind these len bytes, so the buffer needs room for two more.
        const int len = int(frameWithCrc.size()) - 2;
        std::memcpy(tx(), frameWithCrc.constData(), size_t(len));
        return m_bus.BusTransaction(len);
    }
    int request(const QByteArray &data) { return transact(buildBusFrame(Station, 4, 1, data)); }
    int poll(const QByteArray &data) { return transact(buildBusPoll(Station, data)); }

    // Faults for the station's next reply and every one after it.
    void faultNext(SimFaults f)
    {
        // Counting from the replies already sent keeps the faults off those and starts them at the
        // next one.
        f.from = m_sim.replyCount() + 1;
        m_sim.setFaults(f);
    }

    // Until the station has sent everything and the port has taken it off the line.
    void settleLine()
    {
        // Asks the system how many bytes wait unread on the line. A failed call gives -1, which
        // does not pass for an empty line, so the wait below then runs into its time limit.
        const int fd = m_bus.busPort()->handle();
        auto pending = [fd] {
            int n = 0;
            return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
        };
        // Both conditions are needed: the line can be empty for a moment while the station still
        // has a delayed part to send. A failure here leaves this helper but not the test that
        // called it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !m_sim.port()->isSending() && pending() == 0; }, 5000));
        QCoreApplication::processEvents();
    }

    // A whole exchange without faults must come through clean.
    void expectCleanExchange()
    {
        // Faults stay set for later replies, so they must be cleared before the request goes out.
        m_sim.setFaults({});
        const QByteArray data("clean");
        ASSERT_EQ(request(data), 5);
        EXPECT_EQ(decodeBusReply(rx(), 5).exceptionCode, StationAccepted);
        const QByteArray answer = buildBusFrame(Station, 4, 4, data + "!");
        // "clean" and "!" make 6 data bytes, so a frame of 14 bytes is expected; comparing it
        // whole covers header and CRC too.
        ASSERT_EQ(poll(data), answer.size());
        EXPECT_EQ(reply(int(answer.size())), answer);
    }

    SimServer m_sim;
    TMBModul m_bus;
    TFrameRec m_txRec {};
    TFrameRec m_rxRec {};
    int m_answerSize = -1;
};

TEST_F(BusTransactionTest, RequestAndPollBringTheAnswer)
{
    const QByteArray data("\x05\x06", 2);
    const QByteArray sent = buildBusFrame(Station, 4, 1, data);
    ASSERT_EQ(request(data), 5);
    // The CRC went behind the request, low byte first, and closes the frame.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(tx()), int(sent.size())), sent);
    EXPECT_EQ(BlockChecksum(tx(), int(sent.size())), 0);
    EXPECT_EQ(m_bus.GetBusy(), 0);

    const QByteArray answer = buildBusFrame(Station, 4, 4, data + "!");
    ASSERT_EQ(poll(data), answer.size());
    EXPECT_EQ(reply(int(answer.size())), answer);
    EXPECT_EQ(decodeBusReply(rx(), int(answer.size())).kind, BusReply::Answer);
}

TEST_F(BusTransactionTest, RepliesUnderLineFaults)
{
    struct Case
    {
        const char *name;
        SimFaults faults;
        int answerSize; // data bytes of the instrument's answer
        int result; // of the poll that fetches it; 999: the whole answer frame
        int stored; // reply bytes kept, -1: as many as the result
    };
    // Lets a row of the table name just the faults it sets; the other fields keep their defaults.
    auto faults = [](auto set) {
        SimFaults f;
        set(f);
        return f;
    };
    // Ten data bytes make a frame of 18, so 9 bytes of noise give 27 stored, and a pause in the
    // middle leaves 9. An answer of 300 would be 308 bytes; cut to the buffer's 298 it no longer
    // ends in its CRC, hence -1.
    const Case cases[] = {
        { "blocks with short gaps",
            faults([](SimFaults &f) { f.chunkSize = 3, f.chunkGapMs = 10; }), 40, 999, -1 },
        { "three bytes", faults([](SimFaults &f) { f.truncateTo = 3; }), 10, 0, 3 },
        { "bad crc", faults([](SimFaults &f) { f.badCrc = true; }), 10, -1, 18 },
        { "noise before the reply", faults([](SimFaults &f) { f.garbageBefore = 9; }), 10, -1, 27 },
        // A pause of more than 2 ticks ends the reply; the rest arrives between transactions.
        { "gap in mid-reply", faults([](SimFaults &f) { f.gapMs = 600; }), 10, -1, 9 },
        // A full record and noise behind it: the first 298 bytes are the reply.
        { "longer than the buffer", faults([](SimFaults &f) { f.garbageAfter = 20; }), 290, 298,
            298 },
        { "answer too long for a record", {}, 300, -1, 298 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_answerSize = c.answerSize;
        // Sent before the faults are set, so the station's acceptance arrives whole and the fault
        // hits the reply to the poll.
        ASSERT_EQ(request("q"), 5);
        faultNext(c.faults);
        const int expected = c.result == 999
            ? int(buildBusFrame(Station, 4, 4, QByteArray(c.answerSize, 'a')).size())
            : c.result;
        EXPECT_EQ(poll("q"), expected);
        // The count of stored bytes is separate from the result: a reply of three bytes gives 0
        // and a wrong CRC -1, yet their bytes are still counted.
        EXPECT_EQ(m_bus.rxCount(), c.stored < 0 ? expected : c.stored);
        EXPECT_EQ(m_bus.GetBusy(), 0);
        // The rest of a split or overlong reply may still be on its way and would otherwise run
        // into the next exchange.
        settleLine();
        m_answerSize = -1;
        expectCleanExchange();
    }
}

TEST_F(BusTransactionTest, SilenceAndLateReplyGiveNoReply)
{
    for (const bool late : { false, true }) {
        SCOPED_TRACE(late ? "late" : "silent");
        SimFaults f;
        f.silent = !late;
        // The wait lasts 28 ticks of 55 ms, 1540 ms, so a reply held back for 1800 ms misses it.
        f.lateMs = late ? 1800 : 0;
        faultNext(f);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(request("q"), 0);
        // 28 ticks of 55 ms; only the lower bound is certain on a loaded machine.
        EXPECT_GE(clock.elapsed(), 1400);
        EXPECT_EQ(m_bus.rxCount(), 0);
        settleLine(); // the late reply lands between transactions and is dropped
        EXPECT_EQ(m_bus.busPort()->bytesAvailable(), 0);
        expectCleanExchange();
    }
}

TEST_F(BusTransactionTest, BytesBetweenTransactionsAreDropped)
{
    ASSERT_EQ(request("q"), 5);
    settleLine();
    // An unfinished frame and a complete busy reply with a right CRC. If they stayed, the next
    // poll could take the busy reply for its own or find them in front of its answer.
    m_sim.port()->send(QByteArray::fromHex("0148250400010203") + buildBusException(Station, 6));
    settleLine();
    // settleLine looks at the system's queue; this shows that the port's own buffer was emptied as
    // well.
    EXPECT_EQ(m_bus.busPort()->bytesAvailable(), 0);
    const QByteArray answer = buildBusFrame(Station, 4, 4, "q!");
    ASSERT_EQ(poll("q"), answer.size());
    EXPECT_EQ(reply(int(answer.size())), answer);
}

TEST_F(BusTransactionTest, HangUpEndsTheWaitAndClosesThePortOnce)
{
    QSignalSpy closes(m_bus.busPort(), &QIODevice::aboutToClose);
    QSignalSpy errors(m_bus.busPort(), &QSerialPort::errorOccurred);
    SimFaults f;
    // Requests count from 1, so this is the very next one.
    f.hangupAt = m_sim.requestCount() + 1;
    m_sim.setFaults(f);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(request("q"), 0);
    EXPECT_FALSE(m_bus.isPortOpen());
    EXPECT_EQ(m_bus.GetBusy(), 0);
    // Let any queued work run: the port must stay closed, closed once, without more errors.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes.count(), 1);
    int lineErrors = 0;
    // The signal also carries other codes, so just the two that a lost line can raise are counted.
    // The upper bound below catches a port that goes on reporting the same hang-up.
    for (const QList<QVariant> &e : errors) {
        const auto code = e.at(0).value<QSerialPort::SerialPortError>();
        lineErrors += code == QSerialPort::ReadError || code == QSerialPort::ResourceError;
    }
    EXPECT_GE(lineErrors, 1);
    EXPECT_LE(lineErrors, 3);

    // A transaction on the closed port sends nothing and counts as no reply.
    EXPECT_EQ(request("q"), 0);
    m_bus.CloseBusPort();
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(BusTransactionTest, CloseDuringTheWaitEndsIt)
{
    // Runs inside the transaction's wait, as soon as the station has the request.
    QObject::connect(&m_sim, &SimServer::requestReceived, &m_bus, [this] { m_bus.CloseBusPort(); });
    SimFaults f;
    f.silent = true;
    faultNext(f);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(request("q"), 0);
    // A wait that ran its full length would take about 1540 ms, so a shorter time shows that the
    // close ended it.
    EXPECT_LT(clock.elapsed(), 1400);
    EXPECT_FALSE(m_bus.isPortOpen());
    EXPECT_EQ(m_bus.GetBusy(), 0);
}

TEST_F(BusTransactionTest, NestedTransactionIsRefused)
{
    // 99 is neither a refusal nor a reply size, so the test fails if the slot does not run.
    int nested = 99;
    // The poll at the end raises this signal too; the number keeps the slot from starting another
    // one then. The inner poll copies its frame into the request buffer before it is refused, but
    // by that time the station already has the outer request.
    QObject::connect(&m_sim, &SimServer::requestReceived, &m_bus, [this, &nested](int number) {
        if (number == 1)
            nested = poll("q");
    });
    EXPECT_EQ(request("q"), 5);
    EXPECT_EQ(nested, 0);
    const QByteArray answer = buildBusFrame(Station, 4, 4, "q!");
    EXPECT_EQ(poll("q"), answer.size());
}

TEST_F(BusTransactionTest, BusyHookIsOnForEveryTransactionAlsoWhenItEndsEarly)
{
    QList<bool> calls;
    m_bus.setBusyHook([&calls](bool on) { calls.append(on); });
    QList<bool> duringWait;
    // Keeps a copy of the calls made so far, which shows that the hook went on before the reply
    // and had not yet gone off.
    QObject::connect(&m_sim, &SimServer::requestReceived, &m_bus, [&] { duringWait = calls; });
    EXPECT_EQ(request("q"), 5);
    EXPECT_EQ(duringWait, QList<bool>({ true }));
    EXPECT_EQ(calls, QList<bool>({ true, false }));

    m_bus.CloseBusPort();
    EXPECT_EQ(request("q"), 0);
    // With the port closed and no request buffer the transaction ends at once, but still adds its
    // own true and false to the list.
    m_bus.SetBuffers(nullptr, rx(), BusRxCapacity);
    EXPECT_EQ(m_bus.BusTransaction(6), 0);
    EXPECT_EQ(calls, QList<bool>({ true, false, true, false, true, false }));
}

TEST_F(BusTransactionTest, WithoutRequestBufferNothingIsSent)
{
    m_bus.SetBuffers(nullptr, rx(), BusRxCapacity);
    EXPECT_EQ(m_bus.BusTransaction(6), 0);
    EXPECT_EQ(m_sim.requestCount(), 0);

    // Busy is set by hand, without a transaction, to show that closing the port clears it.
    m_bus.SetBusy(1);
    m_bus.CloseBusPort();
    EXPECT_EQ(m_bus.GetBusy(), 0);
    m_bus.CloseBusPort(); // closed: only clears Busy
    EXPECT_EQ(m_bus.GetBusy(), 0);
}

} // namespace

TEST(TMBModul, OpenFailureReportsCodeAndText)
{
    TMBModul bus;
    QSignalSpy messages(&bus, &TMBModul::messageRequested);
    EXPECT_FALSE(bus.OpenBusPort(QStringLiteral("/nonexistent/ttyKestrova")));
    EXPECT_FALSE(bus.isPortOpen());
    ASSERT_EQ(messages.count(), 1);
    const QString text = messages.at(0).at(0).toString();
    // The code must not start with 0, so a message reporting "no error" would not match, and some
    // text has to follow the comma.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ERR: [1-9][0-9]*, .+")).match(text).hasMatch())
        << text.toStdString();
}
