#include "CommandEngine.h"

#include "BusFrame.h"
#include "Datalogger.h"
#include "Vt31linkHead.h"
#include "WaitLoop.h"

#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr quint8 AckMode = 5;
// The checksum-error state the engine gives a bus reply that cannot be a whole record.
constexpr quint8 DamagedReplyState = 0x31;
constexpr int LimitSetMinDlc = 19;

struct RunningFlag
{
    explicit RunningFlag(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~RunningFlag() { m_flag = false; }
    bool &m_flag;
};

} // namespace

TCommandEngine::TCommandEngine(QObject *parent)
    : QObject(parent)
{
}

void TCommandEngine::setBusMode(bool bus, quint8 station)
{
    m_bus = bus;
    m_station = station;
}

void TCommandEngine::setLoggerStore(TFrameArray *blocks, bool *end)
{
    m_dlData = blocks;
    m_dlEnd = end;
}

QString TCommandEngine::noReplyText(int mode, int obj, int dlc)
{
    return QStringLiteral("No reply from Vt31!\nMode: %1\nObj : %2\nDlc : %3\nCancel Command!")
        .arg(mode)
        .arg(obj)
        .arg(dlc);
}

QString TCommandEngine::checksumErrorText(int mode, int obj, int dlc)
{
    return QStringLiteral("Checksum Error!\nMode: %1\nObj : %2\nDlc : %3\nCancel Command!")
        .arg(mode)
        .arg(obj)
        .arg(dlc);
}

int TCommandEngine::ExecuteCommand(const TFrameRec &Req)
{
    if (m_closing)
        return Cancelled;
    if (m_running) {
        // Its reply would be taken for the running command's: the caller must wait its turn.
        qWarning("TCommandEngine: command refused while another one runs");
        return Cancelled;
    }
    RunningFlag running(m_running);
    m_quitting = false;

    const TFrameRec req = Req;
    setBusy(true);
    // A short or damaged reply must not show what an earlier reply left behind.
    std::memset(&RxContext.Reply, 0, sizeof RxContext.Reply);
    RxContext.RecvCounter = 0;
    const int dlc = std::min(requestDlc(req), FrameDataMax);

    if (m_bus)
        runBus(req, dlc);
    else
        runDirect(req, dlc);

    TFrameRec &reply = RxContext.Reply;
    const quint8 state = reply.State;
    if (m_closing || m_quitting || state == RxStateCancelled)
        return Cancelled;
    if (rxStateChecksumError(state)) {
        const int modeDlc = reply.ModeDlc[0] << 8 | reply.ModeDlc[1];
        reply.Mode = static_cast<quint8>(modeDlc >> 13);
        return fail(checksumErrorText(modeDlc >> 13, reply.Obj, modeDlc & 0x1FFF));
    }
    if (!rxStateGood(state))
        return fail(noReplyText(requestMode(req), req.Obj, requestDlc(req)));

    if (reply.Mode != AckMode) {
        const TFrameRec good = reply;
        dispatch(good);
        if (m_hooks.replied)
            m_hooks.replied(good);
        RxTimeout = 0;
    }
    resetReply();
    setBusy(false);
    return state;
}

void TCommandEngine::runDirect(const TFrameRec &req, int dlc)
{
    const QByteArrayView frame(reinterpret_cast<const char *>(&req) + 2, dlc + 9);
    if (!m_hooks.sendDirect || !m_hooks.sendDirect(frame)) {
        RxContext.Reply.State = RxStateNoReply;
        return;
    }
    RxTimeout = ReplyTimeoutTicks;
    while (RxContext.Reply.State < RxStateComplete) {
        if (!waitStep()) {
            m_quitting = true;
            return;
        }
        if (m_closing)
            return;
        // A reply that stopped after its first bytes ends like one that never began.
        if (RxTimeout <= 0 && RxContext.Reply.State < RxStateComplete)
            RxContext.Reply.State = RxStateNoReply;
    }
}

qint64 TCommandEngine::nowMs() const
{
    if (m_hooks.clockMs)
        return m_hooks.clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TCommandEngine::busAborted()
{
    if (m_closing)
        return true;
    const bool quitting = m_hooks.busQuitting ? m_hooks.busQuitting() : programQuitting();
    if (quitting)
        m_quitting = true;
    return quitting;
}

void TCommandEngine::runBus(const TFrameRec &req, int dlc)
{
    auto *tx = reinterpret_cast<quint8 *>(&BusTxFrame);
    const quint8 *rx = reinterpret_cast<const quint8 *>(&BusRxFrame) + BusFrameOffset;
    BusTxFrame = req;
    std::memset(&BusRxFrame, 0, sizeof BusRxFrame);
    tx[3] = m_station;
    tx[4] = BusFunction;
    tx[5] = BusSubFunction;
    auto transact = [&] { return m_hooks.busTransaction ? m_hooks.busTransaction(dlc + 6) : 0; };

    // The station answers "busy" at once, so a count of polls would say little about how long
    // the instrument has had: the polls are bounded by the time since the request went out.
    const qint64 started = nowMs();
    qint32 n = transact();
    if (busAborted())
        return;
    if (n <= 0 || ((rx[1] & BusExceptionFlag) && rx[2] == BusExceptionNoReply)) {
        RxContext.Reply.State = RxStateNoReply;
        return;
    }
    // Even a first reply without an exception is followed by a poll: the instrument's answer
    // is the first poll reply that is not an exception.
    for (;;) {
        tx[3] = m_station;
        tx[4] = BusFunction;
        tx[5] = BusSubFunction;
        tx[6] = tx[7] = tx[8] = 0;
        n = transact();
        if (busAborted())
            return;
        if (n <= 0) {
            RxContext.Reply.State = RxStateNoReply;
            return;
        }
        if (!(rx[1] & BusExceptionFlag))
            break;
        if (nowMs() - started >= PollTimeLimitMs) {
            RxContext.Reply.State = RxStateNoReply;
            return;
        }
    }

    // A length the record cannot hold, or one that disagrees with the bytes received, is a
    // damaged reply: it must not size what is fed to the driver.
    const int replyDlc = (rx[4] << 8 | rx[5]) & 0x1FFF;
    auto damaged = [&] {
        RxContext.Reply.Obj = rx[3];
        RxContext.Reply.ModeDlc[0] = rx[4];
        RxContext.Reply.ModeDlc[1] = rx[5];
        RxContext.Reply.State = DamagedReplyState;
    };
    if (replyDlc > FrameDataMax || replyDlc + BusFrameOverhead != n) {
        damaged();
        return;
    }
    FillBuffer(&BusRxFrame);
    const auto *native = reinterpret_cast<const quint8 *>(&BusRxFrame) + 2;
    for (int i = 0; i < replyDlc + 9; ++i)
        CharsToBuffer(&RxContext, native + i, 1);
    if (RxContext.Reply.State < RxStateComplete)
        damaged();
}

void TCommandEngine::cancel()
{
    m_closing = true;
    RxContext.Reply.State = RxStateCancelled;
    wake();
}

void TCommandEngine::ApdComPort1TriggerAvail(QByteArrayView bytes)
{
    // Bytes outside a command belong to no request.
    if (!m_running || m_bus || bytes.isEmpty())
        return;
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        CharsToBuffer(&RxContext, &b, 1);
    }
    // Each block of a reply restarts the time-out; noise that starts no frame does not.
    if (RxContext.Reply.State != RxStateIdle)
        RxTimeout = ReplyTimeoutTicks;
    wake();
}

void TCommandEngine::timerTick()
{
    if (RxTimeout > 0)
        --RxTimeout;
    if (m_running)
        wake();
}

bool TCommandEngine::waitStep()
{
    if (m_hooks.waitStep)
        return m_hooks.waitStep();
    QEventLoop loop;
    m_loop = &loop;
    const bool ok = runNestedWait(loop);
    m_loop = nullptr;
    return ok;
}

void TCommandEngine::wake()
{
    if (m_loop)
        m_loop->quit();
}

int TCommandEngine::fail(const QString &text)
{
    setBusy(false);
    if (m_hooks.failure)
        m_hooks.failure(text);
    RxContext.Reply.State = RxStateCancelled;
    if (!m_closing) {
        m_closing = true;
        if (m_hooks.closeWindow)
            m_hooks.closeWindow();
    }
    return Cancelled;
}

void TCommandEngine::resetReply()
{
    RxContext.Reply.Mode = 0;
    RxContext.Reply.ModeDlc[0] = 0;
    RxContext.Reply.ModeDlc[1] = 0;
    RxContext.RecvCounter = 0;
    RxContext.Reply.State = RxStateIdle;
}

void TCommandEngine::setBusy(bool on)
{
    if (m_hooks.busy)
        m_hooks.busy(on);
}

void TCommandEngine::dispatch(const TFrameRec &reply)
{
    const int dlc = recordDlc(reply);
    const int obj = reply.Obj;
    switch (obj) {
    case 1:
        if (DeviceObjects.contains(0))
            DeviceObjects[0] = reply;
        break;
    case 4:
        if (DeviceObjects.contains(1))
            DeviceObjects[1] = reply;
        break;
    case 5:
        // A set is read at fixed offsets up to byte 18.
        if (dlc >= LimitSetMinDlc) {
            const int k = reply.Data[0];
            if (LimitSets.size() < k + 1)
                LimitSets.resize(k + 1);
            LimitSets[k] = reply;
        }
        break;
    case 20:
        if (DeviceObjects.contains(3))
            DeviceObjects[3] = reply;
        break;
    case 21:
        if (m_dlData && m_dlEnd && FileDlBlock(*m_dlData, *m_dlEnd, reply) == TDlFiled::NoSlot)
            ++m_droppedBlocks;
        break;
    case 30:
        std::memset(OnlineData, 0, sizeof OnlineData);
        std::memcpy(OnlineData, reply.Data, size_t(std::min(dlc, OnlineDataSize)));
        break;
    default:
        if (obj >= 10 && obj <= 19 && SensorObjects.contains(obj - 10))
            SensorObjects[obj - 10] = reply;
        break;
    }
}
