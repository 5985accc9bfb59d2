// The simulator as a whole: the line (SimPort), the docking station in bus mode, the faults,
// and the instrument behind them. Runs in the event loop of the thread that owns it, so a
// test drives it from its own waits without sleeps.
#pragma once

#include "SimLineOptions.h"
#include "SimPort.h"
#include "SimStation.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vt31sim {

// The instrument in direct mode: request bytes in, reply bytes out (empty: no reply yet).
using SimStreamHandler = std::function<QByteArray(QByteArrayView bytes)>;

class SimServer : public QObject
{
    Q_OBJECT

public:
    explicit SimServer(QObject *parent = nullptr);
    ~SimServer() override;

    void setRecordHandler(BusRecordHandler handler); // bus mode
    void setStreamHandler(SimStreamHandler handler); // direct mode

    // Opens the pseudo-terminal or device of options and starts listening.
    bool start(const SimLineOptions &options, QString *error);
    QString path() const { return m_port.path(); }

    // The docking station's monotonic clock in milliseconds (its busy time); a steady clock
    // unless set.
    void setStationClock(std::function<qint64()> nowMs);

    // Faults can change between exchanges; the reply count of `from` goes on.
    void setFaults(const SimFaults &faults);
    const SimLineOptions &options() const { return m_options; }

    SimPort *port() { return &m_port; }
    int requestCount() const { return m_requests; }
    int replyCount() const { return m_replies; }

    // How a reply goes out under faults (pure; the noise is the same on every run).
    static QList<SimSegment> planReply(QByteArray reply, const SimFaults &faults, bool bus);

signals:
    void requestReceived(int number); // a frame (bus) or a block of bytes (direct) arrived
    void replyQueued(const QByteArray &reply);

private:
    void onReceived(const QByteArray &bytes);
    void sendReply(const QByteArray &reply);
    bool faultsActive() const;

    SimLineOptions m_options;
    SimPort m_port;
    std::unique_ptr<SimStation> m_station;
    BusRequestReader m_reader;
    BusRecordHandler m_recordHandler;
    SimStreamHandler m_streamHandler;
    std::function<qint64()> m_stationClock;
    QElapsedTimer m_lastInput;
    int m_requests = 0;
    int m_replies = 0;
};

} // namespace vt31sim
