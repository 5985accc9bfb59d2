// One read through the docking station as the command engine runs it: the driver builds the
// request, the bus module carries it and its polls, the driver decodes the answer.
#include "BusFrame.h"
#include "FrameRec.h"
#include "ModBus.h"
#include "SimInstrument.h"
#include "SimServer.h"
#include "Vt31linkHead.h"

#include "TestMain.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace vt31sim;

TEST(BusWithDriver, ReadObjectThroughTheStation)
{
    constexpr quint8 station = 17;
    SimInstrument instrument;
    SimServer sim;
    // Passes the station's records on to the instrument. An empty result means that the instrument
    // does not answer, which the station reports as a no-reply exception; object 99 below takes
    // that way.
    sim.setRecordHandler([&instrument](const BusRecord &r) -> std::optional<BusRecord> {
        const auto reply = instrument.handleRequest(r.obj, quint8(r.mode), r.data);
        if (!reply)
            return std::nullopt;
        return BusRecord { reply->obj, reply->mode, reply->data };
    });
    SimLineOptions o;
    o.busAddress = station;
    // Two polls are answered with busy and the third brings the record.
    o.busyPolls = 2;
    QString error;
    ASSERT_TRUE(sim.start(o, &error)) << error.toStdString();

    TFrameRec txFrame {};
    TFrameRec rxFrame {};
    TMBModul bus;
    // The bus frame lies inside the record: its first byte, the address, falls on NativeHeader[1].
    // The module keeps working on these two records, so they must outlive its transactions.
    bus.SetBuffers(reinterpret_cast<quint8 *>(&txFrame) + BusFrameOffset,
        reinterpret_cast<quint8 *>(&rxFrame) + BusFrameOffset, BusRxCapacity);
    ASSERT_TRUE(bus.OpenBusPort(sim.path()));

    for (const int obj : { 1, 4, 99 }) {
        SCOPED_TRACE(obj);
        TFrameRec req {};
        ReadObject(&req, obj);
        // Taken before any poll is built, because a poll clears the length field while its size
        // still depends on this value.
        const int dlc = requestDlc(req);
        txFrame = req;
        // The station bytes go in after the copy above, which would otherwise overwrite them.
        txFrame.NativeHeader[1] = station; // record bytes 3, 4, 5
        txFrame.NativeHeader[2] = BusFunction;
        txFrame.NativeHeader[3] = BusSubFunction;
        const quint8 *rx = reinterpret_cast<const quint8 *>(&rxFrame) + BusFrameOffset;

        // Six bytes stand before the data: address, two function bytes, object and two for mode
        // and length. The CRC is not counted, since the transaction adds it.
        int n = bus.BusTransaction(dlc + 6);
        ASSERT_GT(n, 0);
        if (obj == 99) { // nothing answers an unknown object: the station says so at once
            EXPECT_TRUE(decodeBusReply(rx, n).isNoReplyException());
            continue;
        }
        int polls = 0;
        do {
            // Clears the whole six-byte bus header, so object, mode and length become 0 as a poll
            // needs. The request's data stays behind it and goes out again with the poll.
            std::memset(txFrame.NativeHeader + 1, 0, 6);
            txFrame.NativeHeader[1] = station;
            txFrame.NativeHeader[2] = BusFunction;
            txFrame.NativeHeader[3] = BusSubFunction;
            n = bus.BusTransaction(dlc + 6);
            ASSERT_GT(n, 0);
            ++polls;
        } while (rx[1] & BusExceptionFlag);
        EXPECT_EQ(polls, 3);

        FillBuffer(&rxFrame);
        // The received length is still in wire order, high byte first; the mask takes off the
        // three mode bits.
        const int replyDlc = (rxFrame.ModeDlc[0] << 8 | rxFrame.ModeDlc[1]) & 0x1FFF;
        TRxContext ctx {};
        const quint8 *native = reinterpret_cast<const quint8 *>(&rxFrame) + 2;
        // The native frame starts one byte before the bus address, so it is one byte longer than
        // the bus frame's dlc + 8. The bytes go in singly, so the decoder has to keep its state in
        // ctx between calls.
        for (int i = 0; i < replyDlc + 9; ++i)
            CharsToBuffer(&ctx, native + i, 1);
        ASSERT_TRUE(rxStateGood(ctx.Reply.State)) << int(ctx.Reply.State);
        EXPECT_EQ(ctx.Reply.Obj, obj);
        const QByteArray expected = obj == 1 ? instrument.deviceInfo() : instrument.setUp();
        // recordDlc reads the low byte first, unlike the wire order used above, so it fits the
        // decoded record and not rxFrame as received.
        EXPECT_EQ(recordDlc(ctx.Reply), expected.size());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ctx.Reply.Data), recordDlc(ctx.Reply)),
            expected);
    }
}

TEST(BusWithDriver, TheProgramAnswersOnItsTerminalAndHangsUp)
{
    QProcess sim;
    sim.start(testenv::binFile(QStringLiteral("vt31sim")),
        { QStringLiteral("--bus"), QStringLiteral("1"), QStringLiteral("--hangup"),
            QStringLiteral("3") });
    ASSERT_TRUE(sim.waitForStarted(10000));
    // The program prints the path of its terminal as its first line; reading before the line is
    // complete could give a cut path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, 10000));
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();

    TFrameRec txFrame {};
    TFrameRec rxFrame {};
    TMBModul bus;
    bus.SetBuffers(reinterpret_cast<quint8 *>(&txFrame) + BusFrameOffset,
        reinterpret_cast<quint8 *>(&rxFrame) + BusFrameOffset, BusRxCapacity);
    ASSERT_TRUE(bus.OpenBusPort(path)) << bus.lastOpenError().toStdString();
    const quint8 *rx = reinterpret_cast<const quint8 *>(&rxFrame) + BusFrameOffset;
    // Leaves the last two bytes out of both the copy and the length, because the transaction works
    // out the CRC itself.
    auto send = [&](const QByteArray &frame) {
        std::memcpy(&txFrame.NativeHeader[1], frame.constData(), size_t(frame.size() - 2));
        return bus.BusTransaction(int(frame.size()) - 2);
    };

    ASSERT_EQ(send(buildBusFrame(1, 1, 1, {})), 5);
    EXPECT_EQ(decodeBusReply(rx, 5).exceptionCode, StationAccepted);
    ASSERT_EQ(send(buildBusPoll(1, {})), 5);
    EXPECT_EQ(decodeBusReply(rx, 5).exceptionCode, StationBusy);
    // The third frame closes the terminal instead of an answer; the program then ends.
    EXPECT_EQ(send(buildBusPoll(1, {})), 0);
    EXPECT_FALSE(bus.isPortOpen());
    // It may already have ended while the transaction waited; waitForFinished is false then.
    if (sim.state() != QProcess::NotRunning) {
        ASSERT_TRUE(sim.waitForFinished(10000));
    }
    // Checked before the exit code, which means nothing after a crash.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}
