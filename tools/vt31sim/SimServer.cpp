/*
 * Turns bytes arriving on the port into replies and sends them, spoiled by the configured faults
 * once enough replies have gone out. start() picks the mode: with a bus address it creates
 * m_station, and onReceived cuts the input into frames for it; otherwise m_station stays null and
 * each block goes straight to the stream handler. Both ways meet in sendReply, which counts the
 * replies and lets planReply shape the faulty ones.
 */
#include "SimServer.h"

namespace vt31sim {

namespace {

    // A pause this long ends a partial bus frame, as the station's receiver would take it.
    constexpr qint64 FramePauseMs = 100;

    QByteArray noise(int count, quint32 seed)
    {
        QByteArray bytes(count, '\0');
        quint32 x = seed * 2654435761u + 12345u;
        for (int i = 0; i < count; ++i) {
            x = x * 1103515245u + 12345u;
            bytes[i] = static_cast<char>(x >> 23);
        }
        return bytes;
    }

} // namespace

SimServer::SimServer(QObject *parent)
    : QObject(parent)
    , m_port(this)
{
    connect(&m_port, &SimPort::received, this, &SimServer::onReceived);
}

SimServer::~SimServer() = default;

void SimServer::setRecordHandler(BusRecordHandler handler)
{
    // Kept here as well, because start() builds a new station and has to give it the handler
    // again.
    m_recordHandler = std::move(handler);
    if (m_station)
        m_station->setInstrument(m_recordHandler);
}

void SimServer::setStreamHandler(SimStreamHandler handler)
{
    m_streamHandler = std::move(handler);
}

bool SimServer::start(const SimLineOptions &options, QString *error)
{
    m_options = options;
    const bool bus = options.busAddress > 0;
    const bool ok = options.device.isEmpty()
        ? m_port.openPty(error)
        : m_port.openDevice(
            options.device, options.baud > 0 ? options.baud : (bus ? 19200 : 0), bus, error);
    if (!ok)
        return false;
    // A device is paced by its own line; a pseudo-terminal only when asked. A bus character
    // has a parity bit: 11 bits, else 10.
    if (options.device.isEmpty())
        m_port.setPacing(options.baud, bus ? 11 : 10);
    // A null m_station means direct mode to onReceived, so a station left from an earlier start
    // has to go.
    m_station.reset();
    if (bus) {
        m_station = std::make_unique<SimStation>(static_cast<quint8>(options.busAddress));
        m_station->setInstrument(m_recordHandler);
        m_station->setBusyPolls(options.busyPolls);
        m_station->setClock(m_stationClock);
    }
    setFaults(options.faults);
    return true;
}

void SimServer::setStationClock(std::function<qint64()> nowMs)
{
    m_stationClock = std::move(nowMs);
    if (m_station)
        m_station->setClock(m_stationClock);
}

void SimServer::setFaults(const SimFaults &faults)
{
    m_options.faults = faults;
    if (m_station) {
        m_station->setEndlessBusy(false);
        m_station->setBusyFor(0);
        m_station->setInstrumentSilent(false);
    }
}

bool SimServer::faultsActive() const
{
    // m_replies + 1 is the number of the reply about to go out: with from = 3, replies 1 and 2 are
    // clean and the third is the first faulty one.
    return m_replies + 1 >= m_options.faults.from;
}

void SimServer::onReceived(const QByteArray &bytes)
{
    if (!m_station) {
        ++m_requests;
        emit requestReceived(m_requests);
        if (m_options.faults.hangupAt > 0 && m_requests >= m_options.faults.hangupAt) {
            m_port.hangUp();
            return;
        }
        if (m_streamHandler) {
            const QByteArray reply = m_streamHandler(bytes);
            if (!reply.isEmpty())
                sendReply(reply);
        }
        return;
    }

    // Has to come before feed(), or the new bytes would be joined to a stale partial frame.
    if (m_reader.hasPartial() && m_lastInput.isValid() && m_lastInput.elapsed() > FramePauseMs)
        m_reader.reset();
    m_lastInput.start();
    const QList<QByteArray> frames = m_reader.feed(bytes);
    for (const QByteArray &frame : frames) {
        // The port may have closed while an earlier frame of this block was handled; the remaining
        // frames are then dropped.
        if (!m_port.isOpen())
            return;
        if (static_cast<quint8>(frame.at(0)) != m_station->address())
            continue; // another station's frame
        // Counted after the address check, so frames for other stations do not bring hangupAt
        // nearer.
        ++m_requests;
        emit requestReceived(m_requests);
        if (m_options.faults.hangupAt > 0 && m_requests >= m_options.faults.hangupAt) {
            m_port.hangUp();
            return;
        }
        const bool active = faultsActive();
        // Set anew for each frame, so these faults begin exactly at `from`. The station's accepted
        // and busy answers count as replies too.
        m_station->setEndlessBusy(active && m_options.faults.endlessBusy);
        m_station->setBusyFor(active ? m_options.faults.busyForMs : 0);
        m_station->setInstrumentSilent(active && m_options.faults.instrumentSilent);
        if (const auto reply = m_station->handleFrame(frame))
            sendReply(*reply);
    }
}

void SimServer::sendReply(const QByteArray &reply)
{
    // Read before the count goes up, since faultsActive looks at the next reply. A silent reply is
    // still counted and announced.
    const bool active = faultsActive();
    ++m_replies;
    emit replyQueued(reply);
    if (!active) {
        m_port.send(reply);
        return;
    }
    if (m_options.faults.silent)
        return;
    m_port.send(planReply(reply, m_options.faults, m_station != nullptr));
}

QList<SimSegment> SimServer::planReply(QByteArray reply, const SimFaults &f, bool bus)
{
    // Done before the cut, so the byte that changes is the last of the whole frame, which belongs
    // to the CRC.
    if (bus && f.badCrc && !reply.isEmpty())
        reply[reply.size() - 1] = static_cast<char>(reply.at(reply.size() - 1) ^ 0x5A);
    if (f.truncateTo >= 0 && f.truncateTo < reply.size())
        reply.truncate(f.truncateTo);

    QList<SimSegment> plan;
    if (f.garbageBefore > 0)
        plan.append({ 0, noise(f.garbageBefore, 1) });
    if (f.chunkSize > 0) {
        // Takes precedence over gapMs. A 10-byte reply with chunkSize 4 goes out as 4, 4 and 2
        // bytes, with chunkGapMs before the second and third.
        for (qsizetype at = 0; at < reply.size(); at += f.chunkSize)
            plan.append({ at == 0 ? 0 : f.chunkGapMs, reply.mid(at, f.chunkSize) });
    } else if (f.gapMs > 0 && reply.size() > 1) {
        const qsizetype half = reply.size() / 2;
        plan.append({ 0, reply.left(half) });
        plan.append({ f.gapMs, reply.mid(half) });
    } else {
        plan.append({ 0, reply });
    }
    if (f.garbageAfter > 0)
        plan.append({ 0, noise(f.garbageAfter, 2) });
    if (f.lateMs > 0)
        plan.front().delayMs += f.lateMs;
    return plan;
}

} // namespace vt31sim
