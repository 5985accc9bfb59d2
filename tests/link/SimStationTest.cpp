/*
 * Exercises the simulated instrument line from the frame parser up to a serial port that can be
 * opened. Requests built with the bus helpers go to a station, which hands them to an instrument
 * callback and keeps the answer until a poll fetches it. The server tests then take a finished
 * reply and check how faults cut, delay or spoil it on its way out. Station tests depend on the
 * order of calls, because each request and poll changes what the next poll returns. Only the last
 * test uses a real port and real time.
 */
#include "SimStation.h"
#include "BusFrame.h"
#include "SimServer.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vt31sim;

namespace {

// Returns the request's object and data unchanged under mode 4, so the expected answer can be
// written down from the request alone. Object 99 gives no value, which stands for an instrument
// that does not answer.
std::optional<BusRecord> echo(const BusRecord &r)
{
    if (r.obj == 99)
        return std::nullopt;
    return BusRecord { r.obj, 4, r.data };
}

} // namespace

TEST(BusRequestReader, FindsFramesInAnySplitAndAfterNoise)
{
    const QByteArray request = buildBusFrame(1, 5, 1, QByteArray("\x07", 1));
    const QByteArray poll = buildBusPoll(1, QByteArray("\x07", 1));
    QByteArray corrupt = buildBusFrame(1, 6, 1, QByteArray("xy"));
    // Changed after the frame was built, so the frame no longer agrees with its own check sum and
    // must be missing from the frames found.
    corrupt[7] = 'z';
    const QByteArray stream = QByteArray::fromHex("48250048ff00") + request + corrupt + poll;

    // Step 1 feeds single bytes and the last step feeds the whole stream at once, so the reader
    // has to keep unfinished frames between calls. Each step gets a new reader, and nothing is
    // left over from the step before.
    for (int step : { 1, 2, 7, int(stream.size()) }) {
        SCOPED_TRACE(step);
        BusRequestReader reader;
        QList<QByteArray> frames;
        for (int at = 0; at < stream.size(); at += step) {
            frames << reader.feed(stream.mid(at, step));
        }
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0], request);
        EXPECT_EQ(frames[1], poll);
    }
}

TEST(SimStation, RequestPollAnswer)
{
    SimStation station(9);
    station.setInstrument(echo);
    // The first two polls after a request report busy and the third fetches the answer.
    station.setBusyPolls(2);
    const QByteArray data("\x01\x02", 2);
    const QByteArray poll = buildBusPoll(9, data);

    // Station 9 says nothing at all to a frame for address 8, which is different from an exception
    // reply. The poll that follows shows that the foreign request left no answer waiting.
    EXPECT_EQ(station.handleFrame(buildBusFrame(8, 1, 1, data)), std::nullopt);
    EXPECT_EQ(station.handleFrame(poll), buildBusException(9, BusExceptionNoReply));
    EXPECT_EQ(
        station.handleFrame(buildBusFrame(9, 1, 1, data)), buildBusException(9, StationAccepted));
    EXPECT_EQ(station.handleFrame(poll), buildBusException(9, StationBusy));
    EXPECT_EQ(station.handleFrame(poll), buildBusException(9, StationBusy));
    EXPECT_EQ(station.handleFrame(poll), buildBusFrame(9, 1, 4, data));
    // An answer is handed out once; the same poll now finds nothing, as it did before the request.
    EXPECT_EQ(station.handleFrame(poll), buildBusException(9, BusExceptionNoReply));

    // The instrument stays silent: code 4 to the request itself.
    EXPECT_EQ(station.handleFrame(buildBusFrame(9, 99, 1, data)),
        buildBusException(9, BusExceptionNoReply));
    // Object 1 was answered above, so the code 4 here comes from the switch and not from the
    // callback.
    station.setInstrumentSilent(true);
    EXPECT_EQ(station.handleFrame(buildBusFrame(9, 1, 1, data)),
        buildBusException(9, BusExceptionNoReply));
    station.setInstrumentSilent(false);

    station.setEndlessBusy(true);
    station.handleFrame(buildBusFrame(9, 1, 1, data));
    // Ten polls go well past the two busy polls set above, so the count no longer ends the busy
    // state.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(station.handleFrame(poll), buildBusException(9, StationBusy));
}

// An instrument that needs time for a command: busy replies until its time is up, counted
// from the request, whatever the number of polls.
TEST(SimStation, BusyForATimeAfterTheRequest)
{
    // The station reads this variable through the clock callback, so the test moves time by
    // assigning to it and never waits.
    qint64 now = 1000;
    SimStation station(9);
    station.setInstrument(echo);
    // With no busy polls, time is the only thing that can keep the station busy.
    station.setBusyPolls(0);
    station.setBusyFor(20000);
    station.setClock([&now] { return now; });
    const QByteArray data("\x01", 1);
    const QByteArray poll = buildBusPoll(9, data);

    EXPECT_EQ(
        station.handleFrame(buildBusFrame(9, 1, 1, data)), buildBusException(9, StationAccepted));
    // Accepted at 1000 with 20000 to run, the request is due at 21000, which makes 20999 the last
    // busy moment.
    for (const qint64 at : { 1000, 5000, 20999 }) {
        now = at;
        EXPECT_EQ(station.handleFrame(poll), buildBusException(9, StationBusy)) << at;
    }
    now = 21000;
    EXPECT_EQ(station.handleFrame(poll), buildBusFrame(9, 1, 4, data));

    // The next request starts its own time.
    EXPECT_EQ(
        station.handleFrame(buildBusFrame(9, 2, 1, data)), buildBusException(9, StationAccepted));
    // This request was accepted at 21000, so it stays busy until 41000.
    now = 40999;
    EXPECT_EQ(station.handleFrame(poll), buildBusException(9, StationBusy));
    now = 41000;
    EXPECT_EQ(station.handleFrame(poll), buildBusFrame(9, 2, 4, data));
}

TEST(SimServer, PlanReplyUnderFaults)
{
    const QByteArray reply = buildBusFrame(1, 1, 4, QByteArray(10, 'a')); // 18 bytes
    // Puts the segments together in order and ignores their delays.
    auto joined = [](const QList<SimSegment> &plan) {
        QByteArray all;
        for (const SimSegment &s : plan)
            all += s.bytes;
        return all;
    };

    SimFaults none;
    EXPECT_EQ(joined(SimServer::planReply(reply, none, true)), reply);

    SimFaults f;
    f.badCrc = true;
    const QByteArray bad = joined(SimServer::planReply(reply, f, true));
    EXPECT_EQ(bad.size(), reply.size());
    // The length is still the full 18 bytes, so the result -1 is due to the content and not to
    // missing bytes.
    EXPECT_EQ(busReplyResult(reinterpret_cast<const quint8 *>(bad.constData()), 18), -1);

    f = {};
    f.truncateTo = 3;
    EXPECT_EQ(joined(SimServer::planReply(reply, f, true)), reply.left(3));

    f = {};
    f.chunkSize = 5;
    f.chunkGapMs = 20;
    f.lateMs = 2000;
    const QList<SimSegment> chunks = SimServer::planReply(reply, f, true);
    // 18 bytes in chunks of 5 make 5, 5, 5 and 3.
    ASSERT_EQ(chunks.size(), 4);
    // The late delay stands alone before the first chunk; the chunk gap applies between chunks and
    // is not added here.
    EXPECT_EQ(chunks[0].delayMs, 2000);
    EXPECT_EQ(chunks[1].delayMs, 20);
    EXPECT_EQ(joined(chunks), reply);

    f = {};
    f.gapMs = 500;
    f.garbageBefore = 7;
    f.garbageAfter = 3;
    const QList<SimSegment> gap = SimServer::planReply(reply, f, true);
    ASSERT_EQ(gap.size(), 4);
    EXPECT_EQ(gap[0].bytes.size(), 7);
    // The place where the reply is split is left open; the two parts only have to give the whole
    // reply again, with the pause before the second.
    EXPECT_EQ(gap[1].bytes + gap[2].bytes, reply);
    EXPECT_EQ(gap[2].delayMs, 500);
    EXPECT_EQ(gap[3].bytes.size(), 3);
    // The noise is the same on every run, so a failing test can be replayed.
    EXPECT_EQ(SimServer::planReply(reply, f, true)[0].bytes, gap[0].bytes);
}

TEST(SimLineOptions, ParsesFaultsAndLeavesTheRestToTheInstrument)
{
    SimLineOptions o;
    QString error;
    ASSERT_TRUE(parseLineOptions({ "--bus", "12", "--baud", "19200", "--late", "2000", "--sessions",
                                     "3", "--hangup", "2", "--bad-crc", "--busy-for", "40000" },
        &o, &error))
        << error.toStdString();
    EXPECT_EQ(o.busAddress, 12);
    EXPECT_EQ(o.baud, 19200);
    EXPECT_EQ(o.faults.lateMs, 2000);
    EXPECT_EQ(o.faults.hangupAt, 2);
    EXPECT_TRUE(o.faults.badCrc);
    EXPECT_EQ(o.faults.busyForMs, 40000);
    // An option the line does not know is passed on together with its value and in its order.
    EXPECT_EQ(o.instrumentArgs, QStringList({ "--sessions", "3" }));

    for (const QStringList &bad :
        { QStringList { "--bus" }, QStringList { "--bus", "0" }, QStringList { "--bus", "256" },
            QStringList { "--late", "x" }, QStringList { "--device" } }) {
        EXPECT_FALSE(parseLineOptions(bad, &o, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(SimServer, DirectModePacedAndHangUp)
{
    SimServer sim;
    sim.setStreamHandler(
        [](QByteArrayView bytes) { return QByteArray(96, 'r') + bytes.toByteArray(); });
    SimLineOptions o;
    o.baud = 9600;
    QString error;
    ASSERT_TRUE(sim.start(o, &error)) << error.toStdString();

    QSerialPort port(sim.path());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    QByteArray got;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { got += port.readAll(); });
    QElapsedTimer clock;
    clock.start();
    port.write("ping");
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 100; }, 5000));
    EXPECT_EQ(got, QByteArray(96, 'r') + "ping");
    // 100 characters of 10 bits at 9600 baud cannot come faster than about 104 ms.
    EXPECT_GE(clock.elapsed(), 90);

    // Created before the write, so the signal cannot be missed.
    QSignalSpy hungUp(sim.port(), &SimPort::hungUp);
    SimFaults f;
    // Counted from the requests seen so far, so the hang-up falls on the next one however many
    // "ping" was counted as.
    f.hangupAt = sim.requestCount() + 1;
    sim.setFaults(f);
    port.write("x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return hungUp.count() >= 1; }, 5000));
    EXPECT_EQ(hungUp.count(), 1);
    EXPECT_FALSE(sim.port()->isOpen());
    port.close();
}
