// The docking station of the bus: it takes bus frames from the line, hands requests to the
// instrument, answers them with an exception reply while the instrument works, and hands out
// the instrument's answer to a later poll.
#pragma once

#include "SimBusFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <optional>

namespace vt31sim {

// One instrument record as the station passes it: object, mode (0-7), data.
struct BusRecord
{
    quint8 obj = 0;
    int mode = 0;
    QByteArray data;
};

// The instrument behind the station: a reply record, or none when it stays silent.
using BusRecordHandler = std::function<std::optional<BusRecord>(const BusRecord &request)>;

// Splits the station's input into bus frames. A poll says nothing of its own length (object
// and mode/length are 0) but carries the data of the request it follows, so its length is
// taken from that request. Noise before a frame is skipped byte by byte until a header with
// a length and CRC that agree is found.
class BusRequestReader
{
public:
    // Complete frames with a correct CRC, in order; the rest stays for the next call.
    QList<QByteArray> feed(QByteArrayView bytes);
    // Forgets a partial frame (a pause on the line ends every frame).
    void reset() { m_buf.clear(); }
    bool hasPartial() const { return !m_buf.isEmpty(); }

private:
    QByteArray m_buf;
    int m_pollDlc = 0;
};

class SimStation
{
public:
    explicit SimStation(quint8 address)
        : m_address(address)
    {
    }

    void setInstrument(BusRecordHandler handler) { m_instrument = std::move(handler); }
    void setBusyPolls(int polls) { m_busyPolls = polls; }
    // Polls are also answered busy until this long after the request (an instrument that
    // needs time for a command, such as erasing its datalogger).
    void setBusyFor(int ms) { m_busyForMs = ms; }
    // The station's monotonic clock in milliseconds; a steady clock unless a test sets one.
    void setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }
    void setEndlessBusy(bool on) { m_endlessBusy = on; }
    void setInstrumentSilent(bool on) { m_instrumentSilent = on; }

    // The station's answer to one complete frame (none for a frame of another station).
    std::optional<QByteArray> handleFrame(const QByteArray &frame);

    quint8 address() const { return m_address; }

private:
    qint64 nowMs() const;

    quint8 m_address;
    BusRecordHandler m_instrument;
    int m_busyPolls = 1;
    int m_busyForMs = 0;
    std::function<qint64()> m_clock;
    qint64 m_acceptedAt = 0;
    bool m_endlessBusy = false;
    bool m_instrumentSilent = false;
    std::optional<BusRecord> m_answer; // waiting for a poll
    int m_busyLeft = 0;
};

} // namespace vt31sim
