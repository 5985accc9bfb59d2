#include "DlDecode.h"

#include "NativeFrame.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace vt31link {

namespace {

    constexpr int MaxChannelsPerSession = 12;
    constexpr int MaxSensors = 8;
    constexpr int MaxLimitSets = 34;
    constexpr double DaysTo1980 = 29221.0; // instrument second 0 as a date-time value
    constexpr double DayOne = 693594.0; // date-time value 0 counted from 0001-01-01 as day 1

    int dlcOf(const TFrameRec &rec)
    {
        return std::min(rec.ModeDlc[0] | (rec.ModeDlc[1] << 8), MaxDlc);
    }

    int u16(const uint8_t *p)
    {
        return p[0] | (p[1] << 8);
    }

    int s16(const uint8_t *p)
    {
        return int16_t(uint16_t(u16(p)));
    }

    int32_t s32(const uint8_t *p)
    {
        return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)
            | (uint32_t(p[3]) << 24));
    }

    // The number of records of an array handed over by the program stands in front of it.
    int countInFront(const TFrameRec *first, int limit)
    {
        int32_t n = 0;
        std::memcpy(&n, reinterpret_cast<const char *>(first) - sizeof(int32_t), sizeof(n));
        return std::clamp(n, 0, limit);
    }

    QByteArray zeroTerminated(const uint8_t *p, int max)
    {
        int n = 0;
        while (n < max && p[n] != 0)
            ++n;
        return QByteArray(reinterpret_cast<const char *>(p), n);
    }

    int decimalsOf(int exponent)
    {
        return exponent <= 0 ? -exponent : 0;
    }

    double dateTimeOfSeconds(int32_t seconds)
    {
        return DaysTo1980 + double(seconds) / 86400.0;
    }

    struct ChannelDesc
    {
        uint8_t loggerObject;
        uint8_t gas;
        uint8_t unit;
        int8_t exponent;
    };

    struct Sample
    {
        int32_t time;
        uint8_t flags;
        QList<uint16_t> status;
        QList<int16_t> mantissa;
    };

    struct RawSession
    {
        int32_t start = 0;
        int32_t stop = 0;
        bool ended = false;
        QByteArray place;
        QList<ChannelDesc> channels;
        QList<Sample> samples;
    };

    // Record tags of a recorder block.
    constexpr uint8_t TagSession = 'S';
    constexpr uint8_t TagSample = 'V';
    constexpr uint8_t TagEnd = 'E';
    constexpr int SessionHeadBytes = 25;
    constexpr int SampleHeadBytes = 6;
    constexpr int EndBytes = 5;

} // namespace

int32_t channelKey(int type, int kind, int unit, int idMajor, int idMinor)
{
    return int32_t((uint32_t(type & 7) << 28) | (uint32_t(kind & 0x3FF) << 18)
        | (uint32_t(unit & 0x1F) << 13) | (uint32_t(idMajor & 0xFF) << 5)
        | uint32_t(idMinor & 0x1F));
}

double decimalValue(int32_t mantissa, int exponent)
{
    double scale = 1.0;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i)
        scale *= 10.0;
    return exponent < 0 ? double(mantissa) / scale : double(mantissa) * scale;
}

void decodeBlocks(const TFrameRec *blocks, int count, DecodedLog &log)
{
    QList<RawSession> raw;
    RawSession *current = nullptr;
    auto close = [&]() {
        if (current && !current->ended)
            current->stop
                = current->samples.isEmpty() ? current->start : current->samples.last().time;
        current = nullptr;
    };

    for (int k = 0; k < count; ++k) {
        const TFrameRec &rec = blocks[k];
        const int dlc = dlcOf(rec);
        if (dlc < 2)
            continue; // a block that never arrived
        const uint8_t *d = rec.Data;
        int at = 2;
        while (at < dlc) {
            const uint8_t tag = d[at];
            const int left = dlc - at;
            if (tag == TagSession) {
                if (left < SessionHeadBytes)
                    break;
                const int n = d[at + 24];
                const int length = SessionHeadBytes + 4 * n;
                if (left < length)
                    break;
                close();
                if (n <= MaxChannelsPerSession) {
                    raw.append(RawSession());
                    current = &raw.last();
                    current->start = s32(d + at + 1);
                    current->place = zeroTerminated(d + at + 6, 15);
                    for (int i = 0; i < n; ++i) {
                        const uint8_t *c = d + at + SessionHeadBytes + 4 * i;
                        current->channels.append({ c[0], c[1], c[2], int8_t(c[3]) });
                    }
                }
                at += length;
            } else if (tag == TagSample) {
                if (!current)
                    break; // samples of a session whose head is lost cannot be placed
                const int n = int(current->channels.size());
                const int length = SampleHeadBytes + 4 * n;
                if (left < length)
                    break;
                Sample s { s32(d + at + 1), d[at + 5], {}, {} };
                for (int i = 0; i < n; ++i) {
                    s.status.append(uint16_t(u16(d + at + 6 + 4 * i)));
                    s.mantissa.append(int16_t(s16(d + at + 8 + 4 * i)));
                }
                // Values must rise in time within a session; a sample out of order is dropped.
                if (current->samples.isEmpty() || s.time > current->samples.last().time)
                    current->samples.append(s);
                at += length;
            } else if (tag == TagEnd) {
                if (left < EndBytes)
                    break;
                if (current) {
                    current->stop = s32(d + at + 1);
                    current->ended = true;
                    current = nullptr;
                }
                at += EndBytes;
            } else {
                break; // unknown record: the rest of this block cannot be read
            }
        }
    }
    close();

    // Two sessions with the same start would be one key in the data file: keep the first.
    QList<RawSession> sessions;
    for (const RawSession &s : raw) {
        const bool seen = std::any_of(sessions.cbegin(), sessions.cend(),
            [&](const RawSession &o) { return o.start == s.start; });
        if (!seen)
            sessions.append(s);
    }

    const int32_t timeKey = channelKey(0, KindTime, 0, 0, 0);
    const int32_t eventKey = channelKey(1, KindEvent, 0, 0, 0);
    const int32_t signalKey = channelKey(1, KindSignal, 0, 0, 0);
    const int32_t placeKey = channelKey(1, KindPlace, 0, 0, 0);
    QHash<int32_t, DecodedChannel> channels;
    for (int32_t key : { timeKey, eventKey, signalKey, placeKey })
        channels[key].key = key;

    for (int si = 0; si < sessions.size(); ++si) {
        const RawSession &s = sessions[si];
        const int32_t no = si + 1;
        log.sessions.append(DecodedSession {
            s.place.left(15), s.start, s.stop, no, int32_t(s.samples.size()) + 1 });

        auto valuesOf = [&](int32_t key) -> QList<DecodedValue> & {
            DecodedChannel &c = channels[key];
            if (c.sessions.isEmpty() || c.sessions.last().sessionNo != no)
                c.sessions.append(DecodedSessionValues { no, {} });
            return c.sessions.last().values;
        };
        QList<DecodedValue> &times = valuesOf(timeKey);
        QList<DecodedValue> &events = valuesOf(eventKey);
        for (const Sample &v : s.samples) {
            DecodedValue t;
            t.time = v.time;
            t.type = 3;
            t.intValue = v.time;
            times.append(t);
            DecodedValue e = t;
            e.intValue = v.flags & 0x1F;
            events.append(e);
        }
        QList<DecodedValue> &signal = valuesOf(signalKey);
        for (const Sample &v : s.samples) {
            DecodedValue g;
            g.time = v.time;
            g.type = 3;
            g.intValue = v.flags & 0x20;
            signal.append(g);
        }
        QList<DecodedValue> &places = valuesOf(placeKey);
        for (const Sample &v : s.samples) {
            DecodedValue p;
            p.time = v.time;
            p.type = 2;
            p.text = s.place;
            places.append(p);
        }

        QList<int32_t> used;
        for (int j = 0; j < s.channels.size(); ++j) {
            const ChannelDesc &c = s.channels[j];
            const int32_t key = channelKey(1, c.gas, c.unit, c.loggerObject, 0);
            if (used.contains(key))
                continue; // the same column twice in one session: the first one counts
            used.append(key);
            if (!channels.contains(key)) {
                channels[key].key = key;
                channels[key].decimals = decimalsOf(c.exponent);
            }
            QList<DecodedValue> &values = valuesOf(key);
            for (const Sample &v : s.samples) {
                DecodedValue x;
                x.time = v.time;
                x.type = 1;
                x.status = v.status[j];
                x.floatValue = decimalValue(v.mantissa[j], c.exponent);
                values.append(x);
            }
        }
    }

    QList<int32_t> keys = channels.keys();
    std::sort(keys.begin(), keys.end());
    int active = 0;
    for (int32_t key : keys) {
        DecodedChannel c = channels.value(key);
        const int kind = (key >> 18) & 0x3FF;
        if ((key >> 28) == 1 && kind < KindEvent && active < 6) {
            c.active = true;
            ++active;
        }
        log.channels.append(c);
    }
}

DecodedLog decodeReadOut(const TDlToFileParams &params, const TFrameRec *firstBlock)
{
    DecodedLog log;
    const int language = params.Language & 0x0F;
    if (params.DeviceInfo)
        log.deviceId = zeroTerminated(params.DeviceInfo, 5);
    if (params.UserName)
        log.user = zeroTerminated(reinterpret_cast<const uint8_t *>(params.UserName), 255);
    log.serial = params.Serial;
    log.version = params.Version;
    log.languageWord = uint16_t(language);

    const bool shortLayout = params.Version >= 209 && params.Version <= 213;
    const int sensorCount = params.Sensors ? countInFront(params.Sensors, MaxSensors) : 0;
    const int setCount = params.LimitSets ? countInFront(params.LimitSets, MaxLimitSets) : 0;
    for (int ch = 0; ch < sensorCount; ++ch) {
        const TFrameRec &rec = params.Sensors[ch];
        const int dlc = dlcOf(rec);
        if (dlc < (shortLayout ? 40 : 68))
            continue; // no sensor in this slot, or a record too short to read
        const uint8_t *d = rec.Data;
        // Offsets of the fields in the two record layouts.
        const int oSerial = shortLayout ? 0 : 5;
        const int oNumber = shortLayout ? 2 : 7;
        const int oGas = shortLayout ? 17 : 25;
        const int oRange = shortLayout ? 19 : 27;
        const int oExponent = shortLayout ? 26 : 34;
        DecodedSensor s;
        s.number = ch + 1;
        s.model = log.deviceId;
        s.slot = uint16_t(ch);
        s.gasNo = d[oGas];
        s.unitNo = d[oGas + 1];
        s.language = uint16_t(language);
        const int exponent = int8_t(d[oExponent]);
        s.resolution = exponent;
        s.decimals = uint16_t(decimalsOf(exponent));
        s.rangeFrom = decimalValue(s16(d + oRange), exponent);
        s.rangeTo = decimalValue(s16(d + oRange + 2), exponent);
        if (ch < setCount) {
            const TFrameRec &set = params.LimitSets[ch];
            if (dlcOf(set) >= 19 && set.Data[0] == ch) {
                const int setExponent = int8_t(set.Data[3]);
                for (int i = 0; i < 5; ++i) {
                    const int mantissa = s16(set.Data + 5 + 2 * i);
                    if (mantissa == 32767)
                        continue;
                    s.flags |= uint16_t(1 << i);
                    s.limits[size_t(i)] = decimalValue(mantissa, setExponent);
                }
            }
        }
        if (!shortLayout) {
            // Only the long record carries dates and measured calibration values.
            s.flags |= 0x20;
            s.typeCode = uint16_t(u16(d + oNumber));
            s.serialNo = uint16_t(u16(d + oSerial));
            s.productionDate = dateTimeOfSeconds(s32(d + 1)) + DayOne;
            s.calibrationDate = DaysTo1980 + double(u16(d + 54)) + DayOne;
            s.calReference = s16(d + 42) / 100.0;
            s.calValue = s16(d + 66) / 100.0;
        }
        log.sensors.append(s);
    }

    decodeBlocks(firstBlock, countInFront(firstBlock, 0xFFFF), log);
    return log;
}

} // namespace vt31link
