// The command engine with a scripted line: what each reply, fault and interruption makes of
// a command, and what the stores keep.
#include "CommandEngine.h"
#include "BusFrame.h"
#include "DeviceStores.h"
#include "SimInstrument.h"
#include "Vt31linkHead.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using vt31sim::SimInstrument;

namespace {

QByteArray nativeReply(quint8 obj, quint8 mode, const QByteArray &data)
{
    return SimInstrument::encodeFrame(false, obj, mode, data);
}

TFrameRec readRequest(int obj)
{
    TFrameRec rec {};
    ReadObject(&rec, obj);
    return rec;
}

// A decoded reply record as the engine hands it to its stores.
TFrameRec decoded(quint8 obj, const QByteArray &data, quint8 mode = 4)
{
    TFrameRec rec {};
    rec.State = 0x20;
    rec.Mode = mode;
    rec.Obj = obj;
    rec.ModeDlc[0] = quint8(data.size() & 0xFF);
    rec.ModeDlc[1] = quint8(data.size() >> 8);
    std::memcpy(rec.Data, data.constData(), size_t(data.size()));
    return rec;
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override { fresh(); }

    // A new engine on fresh stores.
    void fresh()
    {
        engine = std::make_unique<TCommandEngine>();
        sent.clear();
        incoming.clear();
        busSent.clear();
        busReplies.clear();
        busy.clear();
        messages.clear();
        replied.clear();
        onStep = nullptr;
        steps = closes = 0;
        quitting = false;
        clockMs = 0;
        busyUntilMs = 0;
        blocks.clear();
        blocksEnd = false;
        ClearDeviceStores();
        DeviceObjects.resize(4);
        SensorObjects.resize(8);
        LimitSets.resize(34);
        std::memset(OnlineData, 0xEE, sizeof OnlineData);
        ReplyTimeoutTicks = DefaultReplyTimeoutTicks;
        TCommandEngine::Hooks h;
        h.sendDirect = [this](QByteArrayView bytes) {
            sent.append(bytes.toByteArray());
            if (answering)
                incoming.append(answering->feed(bytes.toByteArray()));
            return true;
        };
        // Each wait step delivers the next scripted block, or lets a timer tick pass.
        h.waitStep = [this] {
            ++steps;
            if (onStep)
                onStep();
            if (!incoming.isEmpty())
                engine->ApdComPort1TriggerAvail(incoming.takeFirst());
            else
                engine->timerTick();
            return !quitting;
        };
        h.busTransaction = [this](qint32 len) { return busTransaction(len); };
        h.busQuitting = [this] { return quitting; };
        h.clockMs = [this] { return clockMs; };
        h.busy = [this](bool on) { busy.append(on); };
        h.failure = [this](const QString &text) { messages.append(text); };
        h.closeWindow = [this] { ++closes; };
        h.replied = [this](const TFrameRec &r) { replied.append(r.Obj); };
        engine->setHooks(h);
        engine->setLoggerStore(&blocks, &blocksEnd);
    }
    void TearDown() override { ClearDeviceStores(); }

    // The station's side: each transaction takes the next scripted frame (CRC included).
    qint32 busTransaction(qint32 len)
    {
        const auto *tx = reinterpret_cast<const quint8 *>(&BusTxFrame) + BusFrameOffset;
        busSent.append(QByteArray(reinterpret_cast<const char *>(tx), len));
        clockMs += TransactionMs;
        if (onStep)
            onStep();
        if (busReplies.isEmpty())
            return 0;
        // The instrument works on the request: its station answers every poll "busy" at once.
        const bool busyPoll = busSent.size() > 1 && clockMs < busyUntilMs;
        const QByteArray frame = busyPoll ? buildBusException(1, 6)
            : busReplies.size() > 1       ? busReplies.takeFirst()
                                          : busReplies.first();
        auto *rx = reinterpret_cast<quint8 *>(&BusRxFrame) + BusFrameOffset;
        const int n = int(qMin<qsizetype>(frame.size(), BusRxCapacity));
        std::memcpy(rx, frame.constData(), size_t(n));
        return busReplyResult(rx, n);
    }

    // A bus transaction with a prompt reply takes about this long.
    static constexpr qint64 TransactionMs = 150;

    std::unique_ptr<TCommandEngine> engine;
    qint64 clockMs = 0;
    qint64 busyUntilMs = 0; // polls before this time get a busy reply
    SimInstrument *answering = nullptr; // answers every direct request when set
    QList<QByteArray> sent, incoming, busSent, busReplies;
    QList<bool> busy;
    QStringList messages;
    QList<int> replied;
    std::function<void()> onStep;
    int steps = 0;
    int closes = 0;
    bool quitting = false;
    TFrameArray blocks;
    bool blocksEnd = false;
};

TEST_F(EngineTest, DirectReplyIsStoredAndShown)
{
    SimInstrument instrument;
    answering = &instrument;
    const int result = engine->ExecuteCommand(readRequest(1));
    EXPECT_EQ(result, 0x20);
    EXPECT_EQ(busy, (QList<bool> { true, false }));
    EXPECT_EQ(replied, QList<int> { 1 });
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(DeviceObjects[0].Data), 35),
        instrument.deviceInfo());
    EXPECT_EQ(RxContext.Reply.State, 0); // reset for the next command
    EXPECT_FALSE(engine->running());
}

TEST_F(EngineTest, DirectFaultsEndInTheirMessage)
{
    const QByteArray good = nativeReply(1, 4, QByteArray(35, 'x'));
    QByteArray badSum = good;
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x55);
    const QByteArray noise(40, char(0x17));
    struct Case
    {
        const char *name;
        QList<QByteArray> blocks; // one block per wait step
        bool endlessNoise;
        QString message;
    };
    const Case cases[] = {
        { "silent", {}, false, TCommandEngine::noReplyText(1, 1, 0) },
        // Only the first bytes arrive: the time-out ends it like silence.
        { "stops after its first bytes", { good.left(6) }, false,
            TCommandEngine::noReplyText(1, 1, 0) },
        // Noise on every step must not hold the wait open.
        { "endless noise", {}, true, TCommandEngine::noReplyText(1, 1, 0) },
        { "bad checksum", { badSum }, false, TCommandEngine::checksumErrorText(4, 1, 35) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        incoming = c.blocks;
        if (c.endlessNoise)
            onStep = [&] {
                incoming = { noise };
                engine->timerTick(); // the 200 ms ticks go on between the blocks
            };
        EXPECT_EQ(engine->ExecuteCommand(readRequest(1)), TCommandEngine::Cancelled);
        EXPECT_EQ(messages, QStringList { c.message });
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(RxContext.Reply.State, RxStateCancelled);
        EXPECT_LT(steps, 200);
        // The window is closing: nothing more is sent.
        const qsizetype before = sent.size();
        EXPECT_EQ(engine->ExecuteCommand(readRequest(1)), TCommandEngine::Cancelled);
        EXPECT_EQ(sent.size(), before);
    }
}

TEST_F(EngineTest, CancelAndQuitEndTheWaitWithoutAMessage)
{
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit ? "quit" : "close");
        fresh();
        onStep = [&] {
            if (steps == 3) {
                if (quit)
                    quitting = true;
                else
                    engine->cancel();
            }
        };
        EXPECT_EQ(engine->ExecuteCommand(readRequest(3)), TCommandEngine::Cancelled);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(steps, 3);
    }
}

TEST_F(EngineTest, ACommandInsideAnotherIsRefusedWithoutClosing)
{
    SimInstrument instrument;
    int inner = -1;
    onStep = [&] {
        if (steps == 1) {
            inner = engine->ExecuteCommand(readRequest(3));
            incoming = { instrument.feed(sent.first()) };
        }
    };
    EXPECT_EQ(engine->ExecuteCommand(readRequest(1)), 0x20);
    EXPECT_EQ(inner, TCommandEngine::Cancelled);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(engine->closing());
}

TEST_F(EngineTest, StoresKeepOnlyWhatHasASlot)
{
    engine->dispatch(decoded(5, QByteArray(19, char(40))));
    EXPECT_EQ(LimitSets.size(), 41);
    EXPECT_EQ(LimitSets[40].Data[0], 40);
    engine->dispatch(decoded(5, QByteArray(1, char(200)))); // too short for a limit set
    EXPECT_EQ(LimitSets.size(), 41);

    engine->dispatch(decoded(18, "abc")); // no slot among the 8 sensors
    engine->dispatch(decoded(17, "sensor"));
    EXPECT_EQ(SensorObjects.size(), 8);
    EXPECT_EQ(SensorObjects[7].Data[0], 's');

    auto block
        = [](int n) { return decoded(21, QByteArray(1, char(n)) + QByteArray(1, 0) + "data"); };
    engine->dispatch(block(1));
    engine->dispatch(block(2)); // one past the end: grows by one
    engine->dispatch(block(0)); // no slot
    engine->dispatch(block(5)); // a gap: no slot
    engine->dispatch(block(1)); // again: replaces
    EXPECT_EQ(blocks.size(), 2);
    EXPECT_EQ(engine->droppedBlocks(), 2);
    EXPECT_FALSE(blocksEnd);
    engine->dispatch(decoded(21, {}));
    EXPECT_TRUE(blocksEnd);

    engine->dispatch(decoded(30, QByteArray(10, char(7))));
    EXPECT_EQ(OnlineData[9], 7);
    EXPECT_EQ(OnlineData[10], 0); // nothing old beyond a short reply

    engine->dispatch(decoded(20, "opts"));
    engine->dispatch(decoded(4, "setup"));
    EXPECT_EQ(DeviceObjects[3].Data[0], 'o');
    EXPECT_EQ(DeviceObjects[1].Data[0], 's');
    EXPECT_EQ(DeviceObjects[2].Obj, 0);

    // The driver gets the count directly in front of the first record.
    qint32 count = 0;
    std::memcpy(&count, reinterpret_cast<const char *>(LimitSets.data()) - 4, 4);
    EXPECT_EQ(count, 41);
}

TEST_F(EngineTest, AcknowledgementStoresNothing)
{
    DeviceObjects[0].Obj = 0;
    incoming = { nativeReply(1, 5, {}) };
    EXPECT_EQ(engine->ExecuteCommand(readRequest(1)), 0x20);
    EXPECT_EQ(DeviceObjects[0].Obj, 0);
    EXPECT_TRUE(replied.isEmpty());
}

QByteArray exceptionReply(quint8 code)
{
    return buildBusException(1, code);
}

TEST_F(EngineTest, BusRepliesAndFaults)
{
    const QByteArray answer = buildBusFrame(1, 1, 4, QByteArray(35, 'y'));
    QByteArray longer = answer; // the length field says less than the frame holds
    longer.insert(6, 'z');
    longer.chop(2);
    appendBusCrc(longer);
    QByteArray huge = buildBusFrame(1, 1, 4, QByteArray(292, 'h')); // beyond a record
    huge.truncate(BusRxCapacity);
    huge.chop(2);
    appendBusCrc(huge);
    struct Case
    {
        const char *name;
        QList<QByteArray> replies; // the last one repeats
        int result;
        QString message;
        int transactions;
    };
    const QString noReply = TCommandEngine::noReplyText(1, 1, 0);
    const Case cases[] = {
        { "answer after busy polls",
            { exceptionReply(5), exceptionReply(6), exceptionReply(6), answer }, 0x20, {}, 4 },
        { "answer without an exception still polls", { answer, answer }, 0x20, {}, 2 },
        { "no reply from the instrument", { exceptionReply(4) }, 255, noReply, 1 },
        { "silent station", {}, 255, noReply, 1 },
        { "endless busy polls", { exceptionReply(5), exceptionReply(6) }, 255, noReply,
            int(TCommandEngine::PollTimeLimitMs / TransactionMs) },
        { "length field disagrees", { exceptionReply(5), longer }, 255,
            TCommandEngine::checksumErrorText(4, 1, 35), 2 },
        { "oversize reply", { exceptionReply(5), huge }, 255,
            TCommandEngine::checksumErrorText(4, 1, 292), 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        engine->setBusMode(true, 1);
        busReplies = c.replies;
        EXPECT_EQ(engine->ExecuteCommand(readRequest(1)), c.result);
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList { c.message });
        EXPECT_EQ(busSent.size(), c.transactions);
        if (c.result != 255) {
            EXPECT_EQ(DeviceObjects[0].Data[34], 'y');
        }
        // Every frame is addressed to the station; polls carry object 0 and length 0.
        for (qsizetype i = 0; i < busSent.size(); ++i) {
            EXPECT_EQ(quint8(busSent[i][0]), 1);
            EXPECT_EQ(quint8(busSent[i][1]), 0x48);
            if (i > 0) {
                EXPECT_EQ(busSent[i].mid(3, 3), QByteArray(3, 0));
            }
        }
    }
}

// An instrument that takes its time over a command: its station answers "busy" at once, again
// and again. The polls go on for about 30 s, however many they are.
TEST_F(EngineTest, BusPollsAreBoundedByTime)
{
    const QByteArray answer = buildBusFrame(1, 1, 4, QByteArray(35, 'y'));
    for (const qint64 busyMs : { 20000, 40000 }) {
        SCOPED_TRACE(busyMs);
        fresh();
        engine->setBusMode(true, 1);
        busyUntilMs = busyMs;
        busReplies = { exceptionReply(5), answer };
        const int result = engine->ExecuteCommand(readRequest(1));
        if (busyMs < TCommandEngine::PollTimeLimitMs) {
            EXPECT_EQ(result, 0x20);
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(DeviceObjects[0].Data[34], 'y');
            EXPECT_LT(clockMs, busyMs + 2 * TransactionMs);
        } else {
            EXPECT_EQ(result, TCommandEngine::Cancelled);
            EXPECT_EQ(messages, QStringList { TCommandEngine::noReplyText(1, 1, 0) });
            EXPECT_GE(clockMs, TCommandEngine::PollTimeLimitMs);
            EXPECT_LT(clockMs, TCommandEngine::PollTimeLimitMs + TransactionMs);
        }
    }
}

TEST_F(EngineTest, BusCloseOrQuitStopsAfterTheRunningTransaction)
{
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit ? "quit" : "close");
        fresh();
        engine->setBusMode(true, 1);
        busReplies = { exceptionReply(5), exceptionReply(6) };
        onStep = [&] {
            if (busSent.size() == 3) {
                if (quit)
                    quitting = true;
                else
                    engine->cancel();
            }
        };
        EXPECT_EQ(engine->ExecuteCommand(readRequest(1)), TCommandEngine::Cancelled);
        EXPECT_EQ(busSent.size(), 3);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(closes, 0);
    }
}

} // namespace
