// Bus replies as they come off the line: whatever the bytes, the check and the decoder stay
// inside them and agree with each other; the station's splitter only hands out whole frames.
#include "BusFrame.h"
#include "Chksum.h"
#include "FrameRec.h"
#include "SimStation.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // What the bus module can hold of a reply.
    const int count = static_cast<int>(size < size_t(BusRxCapacity) ? size : BusRxCapacity);
    const int result = busReplyResult(data, count);
    const BusReply reply = decodeBusReply(data, count);

    if (result != 0 && result != -1 && result != count)
        std::abort();
    if ((result == 0) != (reply.kind == BusReply::TooShort))
        std::abort();
    if ((result == -1) != (reply.kind == BusReply::BadCrc))
        std::abort();
    if (reply.kind == BusReply::Answer) {
        if (reply.dlc > FrameDataMax || reply.dlc + BusFrameOverhead != count)
            std::abort();
        // An answer rebuilt from its parts is the same frame (byte 0 to 2 as sent).
        const QByteArray again = buildBusFrame(data[0], reply.obj, reply.mode,
            QByteArrayView(reinterpret_cast<const char *>(data) + 6, reply.dlc));
        if (data[1] == BusFunction && data[2] == BusSubFunction
            && again != QByteArrayView(reinterpret_cast<const char *>(data), count))
            std::abort();
    }

    // The same bytes as station input, in two pieces.
    vt31sim::BusRequestReader reader;
    const QByteArrayView all(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = size ? data[0] % (size + 1) : 0;
    QList<QByteArray> frames = reader.feed(all.first(cut));
    frames += reader.feed(all.sliced(cut));
    for (const QByteArray &f : frames) {
        if (f.size() < BusFrameOverhead || f.size() > FrameDataMax + BusFrameOverhead
            || BlockChecksum(f.constData(), qint32(f.size())) != 0)
            std::abort();
    }
    return 0;
}
