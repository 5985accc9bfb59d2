// The command engine of the device window: one request to the instrument, sent directly on
// the window's own line or as a bus frame through the docking station, its reply collected
// while the program goes on processing events, checked, and stored by its object number.
// No widgets: the window hands in the line, the bus transaction and what it shows.
#pragma once

#include "DeviceStores.h"
#include "FrameRec.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>

class QEventLoop;

class TCommandEngine : public QObject
{
    Q_OBJECT

public:
    // The result of a command that was cancelled or failed; callers stop their sequence on it.
    static constexpr int Cancelled = 255;
    // How long a bus command may go on polling a busy station before it counts as no reply:
    // an instrument may take its time over a command (erasing its datalogger, say).
    static constexpr qint64 PollTimeLimitMs = 30000;

    // What the engine needs of the outside world. Every member may be left empty.
    struct Hooks
    {
        // Direct line: sends the native frame; false when it could not go out.
        std::function<bool(QByteArrayView bytes)> sendDirect;
        // Bus: one transaction of len bytes from BusTxFrame (byte 3 on), the reply in
        // BusRxFrame; as TMBModul::BusTransaction answers.
        std::function<qint32(qint32 len)> busTransaction;
        // One wait step of a direct command: returns after something happened (bytes, a
        // tick, a cancel). False when the program is quitting. Empty: a nested event loop.
        std::function<bool()> waitStep;
        // Whether the bus transaction that just returned saw the program quitting.
        std::function<bool()> busQuitting;
        // A monotonic clock in milliseconds that times the bus polls. Empty: a steady clock.
        std::function<qint64()> clockMs;
        // The busy indicator: on when a command starts, off when it completes.
        std::function<void(bool on)> busy;
        // A failed command: the message to show (the window stops its timer first).
        std::function<void(const QString &text)> failure;
        // After a failure: the window closes.
        std::function<void()> closeWindow;
        // A good reply after it was stored: the pages show it.
        std::function<void(const TFrameRec &reply)> replied;
    };

    explicit TCommandEngine(QObject *parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    Hooks &hooks() { return m_hooks; }

    // Bus mode through the docking station with this address, or the direct line.
    void setBusMode(bool bus, quint8 station);
    bool busMode() const { return m_bus; }

    // The datalogger blocks of the window (object 21) and its end mark.
    void setLoggerStore(TFrameArray *blocks, bool *end);
    // Blocks that had no slot (number 0, or more than one past the end) since the last reset.
    int droppedBlocks() const { return m_droppedBlocks; }
    void resetDroppedBlocks() { m_droppedBlocks = 0; }

    // Sends Req (left unchanged) and waits for the reply. Cancelled (255) when the command
    // was cancelled or failed (the failure has been reported and the window asked to close),
    // when the window is closing, or when another command still runs; otherwise the final
    // reply state.
    int ExecuteCommand(const TFrameRec &Req);

    // A command runs (the busy indicator is on).
    bool running() const { return m_running; }
    // The window closes: a running wait ends at once with 255 and no message, and every
    // later command is refused.
    void cancel();
    bool closing() const { return m_closing; }

    // Bytes from the direct line (the port's receive handler).
    void ApdComPort1TriggerAvail(QByteArrayView bytes);
    // The 200 ms timer: counts the reply time-out down.
    void timerTick();
    qint32 RxTimeout = 0;

    // The texts of the two failures.
    static QString noReplyText(int mode, int obj, int dlc);
    static QString checksumErrorText(int mode, int obj, int dlc);

    // Stores a good reply by its object number (bounds-checked; what has no slot is dropped).
    void dispatch(const TFrameRec &reply);

private:
    void runDirect(const TFrameRec &req, int dlc);
    void runBus(const TFrameRec &req, int dlc);
    bool busAborted();
    qint64 nowMs() const;
    bool waitStep();
    void wake();
    int fail(const QString &text);
    void resetReply();
    void setBusy(bool on);

    Hooks m_hooks;
    bool m_bus = false;
    quint8 m_station = 1;
    bool m_running = false;
    bool m_closing = false;
    bool m_quitting = false;
    QEventLoop *m_loop = nullptr;
    TFrameArray *m_dlData = nullptr;
    bool *m_dlEnd = nullptr;
    int m_droppedBlocks = 0;
};
