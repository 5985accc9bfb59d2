// Arbitrary recorder blocks through the read-out decoder and the data-file encoder.
#include "DlDecode.h"
#include "DataFileWriter.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each block: two bytes of its length word, then up to 290 data bytes.
    QList<TFrameRec> blocks;
    size_t at = 0;
    while (at + 2 <= size && blocks.size() < 64) {
        TFrameRec rec {};
        rec.ModeDlc[0] = data[at];
        rec.ModeDlc[1] = data[at + 1];
        at += 2;
        const size_t want = size_t(rec.ModeDlc[0] | (rec.ModeDlc[1] << 8));
        const size_t take = std::min({ want, size_t(290), size - at });
        std::memcpy(rec.Data, data + at, take);
        at += take;
        blocks.append(rec);
    }
    vt31link::DecodedLog log;
    vt31link::decodeBlocks(blocks.constData(), int(blocks.size()), log);
    for (const auto &c : log.channels) {
        for (const auto &s : c.sessions) {
            for (qsizetype i = 1; i < s.values.size(); ++i) {
                if (s.values[i].time <= s.values[i - 1].time)
                    __builtin_trap(); // a value list the data file could not search
            }
        }
    }
    const QByteArray file = vt31link::encodeDataFile(log);
    if (file.size() < 81)
        __builtin_trap();
    return 0;
}
