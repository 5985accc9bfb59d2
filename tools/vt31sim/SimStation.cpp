#include "SimStation.h"

#include "BusFrame.h"
#include "Chksum.h"
#include "FrameRec.h"

#include <chrono>

namespace vt31sim {

QList<QByteArray> BusRequestReader::feed(QByteArrayView bytes)
{
    m_buf.append(bytes.data(), bytes.size());
    QList<QByteArray> frames;
    while (m_buf.size() >= 6) {
        const auto *p = reinterpret_cast<const quint8 *>(m_buf.constData());
        if (p[1] != BusFunction || p[2] != BusSubFunction) {
            m_buf.remove(0, 1);
            continue;
        }
        const int modeDlc = p[4] << 8 | p[5];
        const int dlc = (p[3] == 0 && modeDlc == 0) ? m_pollDlc : (modeDlc & 0x1FFF);
        if (dlc > FrameDataMax) {
            m_buf.remove(0, 1);
            continue;
        }
        const int length = dlc + BusFrameOverhead;
        if (m_buf.size() < length)
            break;
        if (BlockChecksum(p, length) != 0) {
            m_buf.remove(0, 1);
            continue;
        }
        if (p[3] != 0 || modeDlc != 0)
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
    const auto *p = reinterpret_cast<const quint8 *>(frame.constData());
    const int modeDlc = p[4] << 8 | p[5];
    const bool poll = p[3] == 0 && modeDlc == 0;
    if (p[0] != m_address)
        return std::nullopt;

    if (!poll) {
        BusRecord request;
        request.obj = p[3];
        request.mode = modeDlc >> 13;
        request.data = frame.mid(6, modeDlc & 0x1FFF);
        m_answer.reset();
        if (!m_instrumentSilent && m_instrument)
            m_answer = m_instrument(request);
        if (!m_answer)
            return buildBusException(m_address, BusExceptionNoReply);
        m_busyLeft = m_busyPolls;
        m_acceptedAt = nowMs();
        return buildBusException(m_address, StationAccepted);
    }

    if (!m_answer)
        return buildBusException(m_address, BusExceptionNoReply);
    if (m_endlessBusy || m_busyLeft > 0 || nowMs() - m_acceptedAt < m_busyForMs) {
        if (m_busyLeft > 0)
            --m_busyLeft;
        return buildBusException(m_address, StationBusy);
    }
    const BusRecord answer = *m_answer;
    m_answer.reset();
    return buildBusFrame(m_address, answer.obj, answer.mode,
        QByteArrayView(answer.data).first(qMin<qsizetype>(answer.data.size(), 0x1FFF)));
}

} // namespace vt31sim
