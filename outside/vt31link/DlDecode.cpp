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

namespace {

    // The sessions of the recorder blocks in the order of their records. A record that does not
    // fit into what is left of its block, or of a kind unknown, ends that block.
    class SessionReader
    {
    public:
        void readBlock(const TFrameRec &rec)
        {
            const int dlc = dlcOf(rec);
            if (dlc < 2)
                return; // a block that never arrived
            for (int at = 2; at < dlc;) {
                const int length = readRecord(rec.Data + at, dlc - at);
                if (length == 0)
                    break;
                at += length;
            }
        }

        QList<RawSession> finish()
        {
            closeOpen();
            return m_sessions;
        }

    private:
        // The bytes the record took, 0 when the block ends here.
        int readRecord(const uint8_t *d, int left)
        {
            switch (d[0]) {
            case TagSession:
                return readSessionHead(d, left);
            case TagSample:
                return readSample(d, left);
            case TagEnd:
                return readEnd(d, left);
            default:
                return 0;
            }
        }

        int readSessionHead(const uint8_t *d, int left)
        {
            if (left < SessionHeadBytes)
                return 0;
            const int n = d[24];
            const int length = SessionHeadBytes + 4 * n;
            if (left < length)
                return 0;
            closeOpen();
            if (n > MaxChannelsPerSession)
                return length; // its samples have no session to go to
            RawSession &session = m_sessions.emplace_back();
            m_open = int(m_sessions.size()) - 1;
            session.start = s32(d + 1);
            session.place = zeroTerminated(d + 6, 15);
            for (int i = 0; i < n; ++i) {
                const uint8_t *c = d + SessionHeadBytes + 4 * i;
                session.channels.append({ c[0], c[1], c[2], int8_t(c[3]) });
            }
            return length;
        }

        int readSample(const uint8_t *d, int left)
        {
            if (m_open < 0)
                return 0; // samples of a session whose head is lost cannot be placed
            RawSession &session = m_sessions[m_open];
            const int n = int(session.channels.size());
            const int length = SampleHeadBytes + 4 * n;
            if (left < length)
                return 0;
            Sample sample { s32(d + 1), d[5], {}, {} };
            for (int i = 0; i < n; ++i) {
                sample.status.append(uint16_t(u16(d + 6 + 4 * i)));
                sample.mantissa.append(int16_t(s16(d + 8 + 4 * i)));
            }
            // Values must rise in time within a session; a sample out of order is dropped.
            if (session.samples.isEmpty() || sample.time > session.samples.last().time)
                session.samples.append(sample);
            return length;
        }

        int readEnd(const uint8_t *d, int left)
        {
            if (left < EndBytes)
                return 0;
            if (m_open >= 0) {
                m_sessions[m_open].stop = s32(d + 1);
                m_sessions[m_open].ended = true;
                m_open = -1;
            }
            return EndBytes;
        }

        // A session without its end record stops at its last sample.
        void closeOpen()
        {
            if (m_open < 0)
                return;
            RawSession &session = m_sessions[m_open];
            if (!session.ended)
                session.stop
                    = session.samples.isEmpty() ? session.start : session.samples.last().time;
            m_open = -1;
        }

        QList<RawSession> m_sessions;
        int m_open = -1; // the session that samples go to, -1 for none
    };

    // Two sessions with the same start would be one key in the data file: the first is kept.
    QList<RawSession> firstOfEachStart(const QList<RawSession> &raw)
    {
        QList<RawSession> sessions;
        for (const RawSession &s : raw) {
            const bool seen = std::any_of(sessions.cbegin(), sessions.cend(),
                [&](const RawSession &o) { return o.start == s.start; });
            if (!seen)
                sessions.append(s);
        }
        return sessions;
    }

    const int32_t TimeKey = channelKey(0, KindTime, 0, 0, 0);
    const int32_t EventKey = channelKey(1, KindEvent, 0, 0, 0);
    const int32_t SignalKey = channelKey(1, KindSignal, 0, 0, 0);
    const int32_t PlaceKey = channelKey(1, KindPlace, 0, 0, 0);

    // The channels of the file by key, the four fixed ones from the start.
    class ChannelTable
    {
    public:
        ChannelTable()
        {
            for (int32_t key : { TimeKey, EventKey, SignalKey, PlaceKey })
                m_channels[key].key = key;
        }

        // The values of the channel in session `no`, which is the last one begun.
        QList<DecodedValue> &valuesOf(int32_t key, int32_t no)
        {
            DecodedChannel &c = m_channels[key];
            if (c.sessions.isEmpty() || c.sessions.last().sessionNo != no)
                c.sessions.append(DecodedSessionValues { no, {} });
            return c.sessions.last().values;
        }

        // A measured channel is made the first time a session brings it.
        void addMeasured(int32_t key, int exponent)
        {
            if (!m_channels.contains(key)) {
                m_channels[key].key = key;
                m_channels[key].decimals = decimalsOf(exponent);
            }
        }

        // In the order of their keys; the first six measured channels are shown in the graph.
        void appendTo(QList<DecodedChannel> &out) const
        {
            QList<int32_t> keys = m_channels.keys();
            std::sort(keys.begin(), keys.end());
            int active = 0;
            for (int32_t key : keys) {
                DecodedChannel c = m_channels.value(key);
                const int kind = (key >> 18) & 0x3FF;
                if ((key >> 28) == 1 && kind < KindEvent && active < 6) {
                    c.active = true;
                    ++active;
                }
                out.append(c);
            }
        }

    private:
        QHash<int32_t, DecodedChannel> m_channels;
    };

    // Time, event, signal and place of every sample of the session.
    void addFixedColumns(const RawSession &s, int32_t no, ChannelTable &table)
    {
        QList<DecodedValue> &times = table.valuesOf(TimeKey, no);
        QList<DecodedValue> &events = table.valuesOf(EventKey, no);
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
        QList<DecodedValue> &signal = table.valuesOf(SignalKey, no);
        for (const Sample &v : s.samples) {
            DecodedValue g;
            g.time = v.time;
            g.type = 3;
            g.intValue = v.flags & 0x20;
            signal.append(g);
        }
        QList<DecodedValue> &places = table.valuesOf(PlaceKey, no);
        for (const Sample &v : s.samples) {
            DecodedValue p;
            p.time = v.time;
            p.type = 2;
            p.text = s.place;
            places.append(p);
        }
    }

    // The measured values of every sample, a channel per gas, unit and logger object.
    void addMeasuredColumns(const RawSession &s, int32_t no, ChannelTable &table)
    {
        QList<int32_t> used;
        for (int j = 0; j < s.channels.size(); ++j) {
            const ChannelDesc &c = s.channels[j];
            const int32_t key = channelKey(1, c.gas, c.unit, c.loggerObject, 0);
            if (used.contains(key))
                continue; // the same column twice in one session: the first one counts
            used.append(key);
            table.addMeasured(key, c.exponent);
            QList<DecodedValue> &values = table.valuesOf(key, no);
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

} // namespace

void decodeBlocks(const TFrameRec *blocks, int count, DecodedLog &log)
{
    SessionReader reader;
    for (int k = 0; k < count; ++k)
        reader.readBlock(blocks[k]);
    const QList<RawSession> sessions = firstOfEachStart(reader.finish());

    ChannelTable table;
    for (int si = 0; si < sessions.size(); ++si) {
        const RawSession &s = sessions[si];
        const int32_t no = si + 1;
        log.sessions.append(DecodedSession {
            s.place.left(15), s.start, s.stop, no, int32_t(s.samples.size()) + 1 });
        addFixedColumns(s, no, table);
        addMeasuredColumns(s, no, table);
    }
    table.appendTo(log.channels);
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
