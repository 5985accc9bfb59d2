#include "NativeFrame.h"

#include <QDateTime>

#include <array>

namespace vt31link {

namespace {

    constexpr std::array<uint16_t, 256> makeTable()
    {
        std::array<uint16_t, 256> table {};
        for (int i = 0; i < 256; ++i) {
            uint16_t crc = uint16_t(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
            table[size_t(i)] = crc;
        }
        return table;
    }

    constexpr std::array<uint16_t, 256> crcTable = makeTable();

    // Frame byte i lives in record byte 2 + i; the header is frame bytes 0 to 6.
    constexpr int FrameOffset = 2;
    constexpr int HeaderBytes = 7;

    uint8_t *frame(TRxContext &ctx)
    {
        return reinterpret_cast<uint8_t *>(&ctx.Reply) + FrameOffset;
    }

    int storedDlc(const uint8_t *f)
    {
        return ((f[5] << 8) | f[6]) & 0x1FFF;
    }

    // Whether state and counter describe a reception this machine could have left behind; the
    // caller owns both fields, so they are checked before every byte is stored.
    bool consistent(const TRxContext &ctx)
    {
        const uint8_t state = ctx.Reply.State;
        const int32_t counter = ctx.RecvCounter;
        if (state == RxHunt)
            return true;
        if (state >= RxSync2 && state <= RxModeLow)
            return counter == state;
        const int dlc = storedDlc(reinterpret_cast<const uint8_t *>(&ctx.Reply) + FrameOffset);
        if (dlc > MaxDlc)
            return false;
        switch (state) {
        case RxData:
            return dlc > 0 && counter >= HeaderBytes && counter < HeaderBytes + dlc;
        case RxChecksumHigh:
            return counter == HeaderBytes + dlc;
        case RxChecksumLow:
            return counter == HeaderBytes + dlc + 1;
        default:
            return false;
        }
    }

    void finish(TRxContext &ctx)
    {
        uint8_t *f = frame(ctx);
        const int dlc = storedDlc(f);
        const uint16_t sum = nativeChecksum(f, HeaderBytes + dlc);
        const uint16_t got = uint16_t((f[HeaderBytes + dlc] << 8) | f[HeaderBytes + dlc + 1]);
        ctx.RxTime = localDateTimeNow();
        if (sum != got) {
            // The raw mode/length word stays, so that the error can name what arrived.
            ctx.Reply.State = RxChecksumError;
            return;
        }
        ctx.Reply.Mode = uint8_t(f[5] >> 5);
        ctx.Reply.ModeDlc[0] = uint8_t(dlc & 0xFF);
        ctx.Reply.ModeDlc[1] = uint8_t(dlc >> 8);
        ctx.Reply.State = RxDone;
    }

} // namespace

uint16_t nativeChecksum(const uint8_t *bytes, int length)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i)
        crc = uint16_t((crc << 8) ^ crcTable[size_t(((crc >> 8) ^ bytes[i]) & 0xFF)]);
    return crc;
}

uint8_t headerCheck(uint8_t direction, uint8_t obj, uint8_t modeHigh, uint8_t modeLow)
{
    return uint8_t(0xFF ^ direction ^ obj ^ modeHigh ^ modeLow);
}

void buildRequest(TFrameRec &rec, uint8_t mode, int dlc)
{
    if (dlc < 0)
        dlc = 0;
    if (dlc > MaxDlc)
        dlc = MaxDlc;
    const int word = ((mode & 0x07) << 13) | dlc;
    rec.State = 0;
    rec.Mode = 0;
    rec.ModeDlc[0] = uint8_t(word >> 8);
    rec.ModeDlc[1] = uint8_t(word & 0xFF);
    rec.NativeHeader[0] = Sync1;
    rec.NativeHeader[1] = Sync2;
    rec.NativeHeader[2] = DirRequest;
    rec.NativeHeader[3] = headerCheck(DirRequest, rec.Obj, rec.ModeDlc[0], rec.ModeDlc[1]);
    const uint8_t *f = reinterpret_cast<const uint8_t *>(&rec) + FrameOffset;
    const uint16_t sum = nativeChecksum(f, HeaderBytes + dlc);
    rec.Data[dlc] = uint8_t(sum >> 8);
    rec.Data[dlc + 1] = uint8_t(sum & 0xFF);
}

void receiveByte(TRxContext &ctx, uint8_t byte)
{
    if (ctx.Reply.State >= 0x11)
        return; // a finished reply stays as it is until the caller starts the next one

    // Bytes still to be examined: the new one, and after a false start the bytes that
    // followed the false Sync1 (at most the rest of a header).
    std::array<uint8_t, 16> pending {};
    int head = 0;
    int count = 0;
    pending[size_t(count++)] = byte;

    while (head < count) {
        const uint8_t b = pending[size_t(head++)];
        uint8_t *f = frame(ctx);
        if (!consistent(ctx)) {
            ctx.Reply.State = RxHunt;
            ctx.RecvCounter = 0;
        }
        bool reject = false;
        bool stored = true;
        switch (ctx.Reply.State) {
        case RxHunt:
            if (b == Sync1) {
                f[0] = b;
                ctx.RecvCounter = 1;
                ctx.Reply.State = RxSync2;
            }
            continue;
        case RxSync2:
            if (b == Sync2) {
                f[1] = b;
                ctx.RecvCounter = 2;
                ctx.Reply.State = RxDirection;
            } else {
                reject = true;
                stored = false;
            }
            break;
        case RxDirection:
            if (b == DirAnswer) {
                f[2] = b;
                ctx.RecvCounter = 3;
                ctx.Reply.State = RxHeaderCheck;
            } else {
                reject = true;
                stored = false;
            }
            break;
        case RxHeaderCheck:
        case RxObject:
        case RxModeHigh:
            f[ctx.RecvCounter] = b;
            ++ctx.RecvCounter;
            ++ctx.Reply.State;
            break;
        case RxModeLow: {
            f[6] = b;
            ctx.RecvCounter = HeaderBytes;
            const int dlc = storedDlc(f);
            if (f[3] != headerCheck(f[2], f[4], f[5], f[6]) || dlc > MaxDlc)
                reject = true;
            else
                ctx.Reply.State = dlc > 0 ? RxData : RxChecksumHigh;
            break;
        }
        case RxData:
            f[ctx.RecvCounter] = b;
            ++ctx.RecvCounter;
            if (ctx.RecvCounter == HeaderBytes + storedDlc(f))
                ctx.Reply.State = RxChecksumHigh;
            break;
        case RxChecksumHigh:
            f[ctx.RecvCounter] = b;
            ++ctx.RecvCounter;
            ctx.Reply.State = RxChecksumLow;
            break;
        case RxChecksumLow:
            f[ctx.RecvCounter] = b;
            ++ctx.RecvCounter;
            finish(ctx);
            return; // anything after a finished frame waits for the next reception
        default:
            break;
        }
        if (!reject)
            continue;
        // A false start: look for the frame's start again among the bytes after the false
        // Sync1, then go on with whatever was still pending.
        std::array<uint8_t, 16> again {};
        int n = 0;
        for (int i = 1; i < ctx.RecvCounter && n < int(again.size()); ++i)
            again[size_t(n++)] = f[i];
        if (!stored && n < int(again.size()))
            again[size_t(n++)] = b;
        for (int i = head; i < count && n < int(again.size()); ++i)
            again[size_t(n++)] = pending[size_t(i)];
        pending = again;
        head = 0;
        count = n;
        ctx.Reply.State = RxHunt;
        ctx.RecvCounter = 0;
    }
}

double localDateTimeNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    return double(days) + double(now.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace vt31link
