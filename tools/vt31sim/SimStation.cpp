/*
 * Finds bus frames in a raw byte stream and plays the station's side of the request and poll
 * exchange. A request gets the instrument's answer at once, but the station only acknowledges it
 * and keeps the answer in m_answer until a poll may collect it.
 */
#include "SimStation.h"

#include <chrono>

namespace vt31sim {

QList<QByteArray> BusRequestReader::feed(QByteArrayView bytes)
{
    m_buf.append(bytes.data(), bytes.size());
    QList<QByteArray> frames;
    while (m_buf.size() >= BusHeaderSize) {
        if (quint8(m_buf[1]) != BusByte1 || quint8(m_buf[2]) != BusByte2) {
            m_buf.remove(0, 1);
            continue;
        }
        const BusHeader header = busHeader(m_buf);
        const int dlc = header.poll ? m_pollDlc : header.dlc;
        // Without this limit, noise that resembles a header could make the loop wait for bytes
        // that never come.
        if (dlc > BusDataMax) {
            m_buf.remove(0, 1);
            continue;
        }
        const int length = BusHeaderSize + dlc + BusCrcSize;
        if (m_buf.size() < length)
            break;
        // Drops one byte, not the whole length, because a real frame may begin inside the rejected
        // stretch.
        if (!busCrcRight(QByteArrayView(m_buf).first(length))) {
            m_buf.remove(0, 1);
            continue;
        }
        // Learned only after the CRC check, so noise cannot change the length expected of polls.
        if (!header.poll)
            m_pollDlc = dlc; // the polls that follow carry this request's data
        frames.append(m_buf.left(length));
        m_buf.remove(0, length);
    }
    return frames;
}

qint64 SimStation::nowMs() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<QByteArray> SimStation::handleFrame(const QByteArray &frame)
{
    const BusHeader header = busHeader(frame);
    if (header.address != m_address)
        return std::nullopt;

    if (!header.poll) {
        BusRecord request;
        request.obj = header.obj;
        request.mode = header.mode;
        request.data = frame.mid(BusHeaderSize, header.dlc);
        m_answer.reset();
        if (!m_instrumentSilent && m_instrument)
            m_answer = m_instrument(request);
        if (!m_answer)
            return busException(m_address, StationNoReply);
        m_busyLeft = m_busyPolls;
        m_acceptedAt = nowMs();
        return busException(m_address, StationAccepted);
    }

    if (!m_answer)
        return busException(m_address, StationNoReply);
    // With m_busyPolls = 2 and no other delay, two polls get busy and the third gets the answer.
    if (m_endlessBusy || m_busyLeft > 0 || nowMs() - m_acceptedAt < m_busyForMs) {
        if (m_busyLeft > 0)
            --m_busyLeft;
        return busException(m_address, StationBusy);
    }
    // Copied out before the reset, so an answer is handed out once; another poll then gets
    // StationNoReply.
    const BusRecord answer = *m_answer;
    m_answer.reset();
    return busFrame(m_address, answer.obj, answer.mode, answer.data);
}

} // namespace vt31sim
