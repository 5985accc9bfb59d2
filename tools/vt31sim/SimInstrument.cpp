/*
 * Simulates a gas-measuring instrument that answers requests. Bytes given to feed are searched for
 * request frames; handleRequest passes each decoded request by its mode to read, write or command,
 * and the reply is framed again. The records are kept as byte arrays in the layout in which they
 * are sent, filled by the constructor from SimOptions and replaced by writes. The log is generated
 * once, after the name lists and recorder options it draws on, and cut into numbered blocks that
 * read hands out one by one through m_nextBlock.
 */
#include "SimInstrument.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace vt31sim {

namespace {

    // Native frame: sync A5h 5Ah, direction, header check, object, mode/length (high byte first),
    // data, CRC-16/CCITT-FALSE over everything before it (high byte first).
    constexpr quint8 Sync1 = 0xA5;
    constexpr quint8 Sync2 = 0x5A;
    constexpr quint8 DirRequest = 0x51; // 'Q'
    constexpr quint8 DirAnswer = 0x41; // 'A'
    constexpr int HeaderLength = 7;

    // This check lets feedByte reject a false start after seven bytes instead of waiting for the
    // data the length field promises. For a request with object 01h and length bytes 20h 00h it is
    // FFh ^ 51h ^ 01h ^ 20h ^ 00h = 8Fh.
    quint8 headerCheck(quint8 dir, quint8 obj, quint8 hi, quint8 lo)
    {
        return quint8(0xFF ^ dir ^ obj ^ hi ^ lo);
    }

    // Record fields go low byte first, the other way round from the frame's own length and CRC.
    // 1146 (47Ah) becomes 7Ah 04h. The array must already reach past at + 1, as nothing is
    // appended.
    void put16(QByteArray &b, int at, int v)
    {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }

    void put32(QByteArray &b, int at, qint32 v)
    {
        const auto u = quint32(v);
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((u >> (8 * i)) & 0xFF);
    }

    // The cast to quint8 matters: where char is signed, a byte from 80h up would otherwise fill
    // all higher bits with ones.
    qint32 get32(const QByteArray &b, int at)
    {
        quint32 u = 0;
        for (int i = 0; i < 4; ++i)
            u |= quint32(quint8(b[at + i])) << (8 * i);
        return qint32(u);
    }

    // Seconds since the start of 1980 as the local wall clock shows them. Days and time of day are
    // counted separately, so no time zone or daylight offset enters: one minute past midnight on 2
    // January 1980 is 86460.
    qint32 localInstrumentSeconds()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 days = QDate(1980, 1, 1).daysTo(now.date());
        return qint32(days * 86400 + now.time().msecsSinceStartOfDay() / 1000);
    }

    // A fixed, recognisable sensor fit-out; channels beyond it repeat the pattern.
    struct SensorModel
    {
        quint8 kind;
        quint8 gas;
        quint8 unit;
        // Range and limits are integers to be scaled by ten to this power: 195 with exponent -1
        // means 19.5.
        qint8 exponent;
        qint16 rangeMax;
        // 32767 in one of these stands for a limit that is not set; the alarm tests below skip it
        // explicitly.
        qint16 al1, al2, al3, stel, twa;
    };

    constexpr SensorModel sensorModels[SensorSlots] = {
        { 2, 1, 1, -1, 250, 195, 170, 32767, 32767, 32767 }, // oxygen, % by volume
        { 3, 2, 2, 0, 500, 30, 60, 100, 50, 30 }, // carbon monoxide, ppm
        { 4, 3, 2, -1, 1000, 50, 100, 200, 100, 50 }, // hydrogen sulphide, ppm
        { 10, 4, 3, 0, 100, 10, 20, 40, 32767, 32767 }, // flammable gas, % LEL
        { 18, 5, 1, -2, 500, 50, 100, 32767, 150, 50 }, // carbon dioxide, % by volume
        { 5, 6, 2, 0, 200, 20, 50, 32767, 32767, 20 }, // ammonia, ppm
        { 5, 7, 2, -1, 100, 5, 10, 32767, 5, 5 }, // chlorine, ppm
        { 25, 8, 2, -1, 2000, 100, 200, 500, 32767, 32767 }, // organic vapours, ppm
    };

    // Codes 0 to 99 are places and 200 to 209 are users. The codes between and above them have no
    // entry.
    bool validListCode(int code)
    {
        return code <= 99 || (code >= 200 && code <= 209);
    }

    QByteArray listName(const QByteArray &text)
    {
        // Names are kept as the PC writes them: 15 characters padded with blanks, then a zero.
        QByteArray name = text.left(15);
        name.append(QByteArray(15 - name.size(), ' '));
        name.append('\0');
        return name;
    }

    // Undoes the padding of listName. Byte 0 of the entry is its code and is skipped; an empty
    // entry gives an empty name.
    QByteArray trimmedName(const QByteArray &entry)
    {
        QByteArray name = entry.mid(1, 16);
        const int zero = name.indexOf('\0');
        if (zero >= 0)
            name.truncate(zero);
        name.truncate(15);
        while (name.endsWith(' '))
            name.chop(1);
        return name;
    }

} // namespace

SimInstrument::SimInstrument(const SimOptions &options)
    : m_options(options)
    , m_now(localInstrumentSeconds)
{
    // The clamp has to come first, because the functions called below use this count as the bound
    // when they index sensorModels.
    m_options.sensors = std::clamp(m_options.sensors, 0, SensorSlots);
    resetDeviceInfo();
    resetSetUp();
    resetLimitSets();
    resetLists();
    buildSensors();
    resetRecorderOptions();
    generateLog();
}

// An offset from an earlier clock write is kept and added to the new source. The function must not
// be empty, since calling an empty std::function throws.
void SimInstrument::setClockSource(std::function<qint32()> now)
{
    m_now = std::move(now);
}

// Added as unsigned numbers, because a signed overflow would be undefined while these wrap around.
qint32 SimInstrument::instrumentTime() const
{
    return qint32(quint32(m_now()) + quint32(m_clockOffset));
}

void SimInstrument::resetDeviceInfo()
{
    // Starting from zeros means that an id shorter than five characters is padded with zeros and
    // that bytes not set below have a known value.
    m_deviceInfo = QByteArray(DeviceInfoLength, '\0');
    const QByteArray id = m_options.deviceId.left(5);
    std::memcpy(m_deviceInfo.data(), id.constData(), size_t(id.size()));
    put16(m_deviceInfo, 5, m_options.firmware);
    put32(m_deviceInfo, 7, m_options.serial);
    put32(m_deviceInfo, 11, m_options.logger.firstStart + 365 * 86400); // next service
    m_deviceInfo[15] = char(m_options.language & 0x0F);
    const QByteArray licensee = "KESTROVA DEMO";
    // The text has the 16 bytes from 16 to 31 to itself; a longer one would be overwritten by the
    // location and user below.
    std::memcpy(m_deviceInfo.data() + 16, licensee.constData(), size_t(licensee.size()));
    m_deviceInfo[32] = 0; // current location
    m_deviceInfo[33] = char(200); // current user
    m_deviceInfo[34] = char(0x80); // vibrator fitted
}

void SimInstrument::resetSetUp()
{
    m_setUp = QByteArray(SetUpLength, '\0');
    put32(m_setUp, 2, m_options.serial);
    // The language shares its byte with bit 4, so it is masked to four bits here as in the device
    // info.
    m_setUp[6] = char((1 << 4) | (m_options.language & 0x0F));
    put16(m_setUp, 8, 1146); // reference 1200 mV
    m_setUp[64] = char(0x80);
    m_setUp[68] = 1;
    put16(m_setUp, 71, 15);
    const QByteArray licensee = "KESTROVA DEMO";
    std::memcpy(m_setUp.data() + 79, licensee.constData(), size_t(licensee.size()));
}

// Set i describes sensor i and carries its own index in byte 0, by which a write finds its place.
// The alarm bits of the log and of the online data come from sensorModels, so changed limit sets
// do not alter them.
void SimInstrument::resetLimitSets()
{
    for (int i = 0; i < LimitSetCount; ++i) {
        QByteArray set(LimitSetLength, '\0');
        set[0] = char(i);
        if (i < m_options.sensors) {
            const SensorModel &m = sensorModels[i];
            set[1] = char(m.gas);
            set[2] = char(m.unit);
            set[3] = char(m.exponent);
            put16(set, 5, m.al1);
            put16(set, 7, m.al2);
            put16(set, 9, m.al3);
            put16(set, 11, m.stel);
            put16(set, 13, m.twa);
            put16(set, 15, m.rangeMax / 2);
        } else {
            // The five limit words at 5, 7, 9, 11 and 13 are all marked as not set for a slot
            // without a sensor.
            for (int at = 5; at <= 13; at += 2)
                put16(set, at, 32767);
        }
        m_limitSets[size_t(i)] = set;
    }
}

void SimInstrument::resetLists()
{
    // Clearing first leaves codes outside the two ranges empty, also when a write with no data
    // resets the lists later.
    for (auto &entry : m_names)
        entry.clear();
    for (int code = 0; code < 256; ++code) {
        if (!validListCode(code))
            continue;
        // Code 7 becomes "PLACE 7" and code 203 becomes "USER 3".
        const QByteArray text = code < 100 ? "PLACE " + QByteArray::number(code)
                                           : "USER " + QByteArray::number(code - 200);
        m_names[size_t(code)] = char(code) + listName(text);
    }
}

void SimInstrument::resetRecorderOptions()
{
    m_recorderOptions = QByteArray(RecorderOptionsLength, '\0');
    m_recorderOptions[0] = 0; // average, overwriting
    put16(m_recorderOptions, 1, m_options.logger.interval);
    // No more channels are logged than sensors are fitted. With three logged channels the twelve
    // bytes are 1, 2, 3 and nine times 255, the mark of a free place.
    const int logged = std::clamp(m_options.logger.channels, 0, m_options.sensors);
    for (int i = 0; i < 12; ++i)
        m_recorderOptions[3 + i] = char(i < logged ? i + 1 : 255);
}

void SimInstrument::buildSensors()
{
    // Firmware 209 to 213 uses a record of another length, in which the same values sit at other
    // offsets. A field changed in one branch usually needs the same change in the other.
    const bool shortLayout = m_options.firmware >= 209 && m_options.firmware <= 213;
    for (int ch = 0; ch < SensorSlots; ++ch) {
        if (ch >= m_options.sensors) {
            // An empty record stands for a slot without a sensor; read then answers with no data
            // instead of staying silent.
            m_sensors[size_t(ch)].clear();
            continue;
        }
        const SensorModel &m = sensorModels[ch];
        // Both numbers differ from channel to channel, so mixed-up records show: channel 2 has
        // 1034 and 12322.
        const int serial = 1000 + 17 * ch;
        const int number = 12300 + 11 * ch;
        QByteArray r;
        if (shortLayout) {
            r = QByteArray(SensorLengthB, '\0');
            put16(r, 0, serial);
            put16(r, 2, number);
            r[6] = 12;
            // The kind sits in the upper five bits of the byte, so it can be at most 31.
            r[7] = char(m.kind << 3);
            r[8] = char(-20);
            r[9] = 50;
            r[17] = char(m.gas);
            r[18] = char(m.unit);
            put16(r, 19, 0);
            put16(r, 21, m.rangeMax);
            r[25] = 1;
            r[26] = char(m.exponent);
            put16(r, 30, 150 + ch);
            put16(r, 34, 4500 + 10 * ch);
            put16(r, 38, 1200);
        } else {
            r = QByteArray(SensorLengthA, '\0');
            put32(r, 1, m_options.logger.firstStart - 200 * 86400);
            put16(r, 5, serial);
            put16(r, 7, number);
            r[11] = 12;
            r[12] = char(m.kind << 3);
            r[13] = char(-20);
            r[14] = 50;
            r[25] = char(m.gas);
            r[26] = char(m.unit);
            put16(r, 27, 0);
            put16(r, 29, m.rangeMax);
            r[33] = 1;
            r[34] = char(m.exponent);
            put16(r, 38, 150 + ch);
            put16(r, 42, 4500 + 10 * ch);
            put16(r, 46, 1200);
            // These fields are 16 bits wide and count whole days, unlike the time in seconds at
            // offset 1.
            const int day = m_options.logger.firstStart / 86400;
            put16(r, 48, day - 10);
            put16(r, 54, day - 30 + ch);
            put16(r, 60, 148 + ch);
            put16(r, 66, 4410 + 10 * ch);
        }
        m_sensors[size_t(ch)] = r;
    }
}

void SimInstrument::generateLog()
{
    m_sessions.clear();
    const DataloggerOptions &o = m_options.logger;
    // The channels follow the logger objects of the recorder options.
    QList<LoggedChannel> channels;
    for (int i = 0; i < 12; ++i) {
        // Read as unsigned, so that a free place is 255 and not -1; the test below drops it in
        // either case, together with numbers of sensors that are not fitted.
        const int lo = quint8(m_recorderOptions[3 + i]);
        if (lo < 1 || lo > m_options.sensors)
            continue;
        const SensorModel &m = sensorModels[lo - 1];
        channels.append({ quint8(lo), m.gas, m.unit, m.exponent });
    }
    const int interval = std::max(1, o.interval);
    const int length = std::max(0, o.length);
    // The fixed seed makes the log the same for the same options. Each call of next moves the
    // sequence on, so an added, removed or reordered call changes the values after it.
    quint32 seed = 0x2545F491u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short periods, so they are dropped
        // before the remainders below are taken.
        return seed >> 8;
    };
    qint32 start = o.firstStart;
    for (int s = 0; s < o.sessions; ++s) {
        LoggedSession session;
        session.start = start;
        session.placeCode = quint8(s % 100);
        // The name is copied into the session, so a later write to the name lists leaves the log
        // as it was.
        session.place = trimmedName(m_names[session.placeCode]);
        session.interval = quint16(interval);
        session.channels = channels;
        for (int k = 0; k < length; ++k) {
            LoggedSample sample;
            sample.time = start + k * interval;
            // The patterns overlap on purpose of their periods: sample 0 has 01h, sample 4 has
            // 10h, and sample 7 has 04h and 20h, together 24h.
            sample.flags = quint8((k == 0 ? 0x01 : 0) | (k % 9 == 4 ? 0x10 : 0)
                | (k % 13 == 7 ? 0x04 : 0) | ((k / 5) % 2 ? 0x20 : 0));
            for (const LoggedChannel &c : channels) {
                const SensorModel &m = sensorModels[c.loggerObject - 1];
                // The + 1 makes the end of the range reachable: with rangeMax 250 the values run
                // from 0 to 250.
                const auto mant = qint16(next() % quint32(m.rangeMax + 1));
                quint16 status = 0;
                // The bits add up: a carbon monoxide value of 70 passes 30 and 60 but not 100 and
                // gets 02h and 04h, together 06h.
                if (mant >= m.al1 && m.al1 != 32767)
                    status |= 0x02;
                if (mant >= m.al2 && m.al2 != 32767)
                    status |= 0x04;
                if (mant >= m.al3 && m.al3 != 32767)
                    status |= 0x08;
                // These two draws are made for every value whatever its alarms are, and mark about
                // one value in 17 and one in 23.
                if (next() % 17 == 0)
                    status |= 0x01;
                if (next() % 23 == 0)
                    status |= 0x30;
                sample.status.append(status);
                sample.mantissa.append(mant);
            }
            session.samples.append(sample);
        }
        // A session without samples stops when it starts; calling last on the empty list would not
        // be allowed.
        session.stop = length > 0 ? session.samples.last().time : start;
        m_sessions.append(session);
        // The gap to the next session is an hour plus 0 to 599 seconds, so sessions do not
        // overlap.
        start = session.stop + 3600 + qint32(next() % 600);
    }

    // Encode the log into read-out blocks: whole records only, each block at most full.
    m_blocks.clear();
    QByteArray block;
    auto add = [&](const QByteArray &record) {
        // The open block is closed before a record that would not fit, so no record is split
        // between two blocks.
        if (block.size() + record.size() > BlockPayload) {
            m_blocks.append(block);
            block.clear();
        }
        block.append(record);
    };
    for (const LoggedSession &s : m_sessions) {
        // A fixed part of 25 bytes is followed by four bytes per channel, which makes 37 bytes for
        // three channels.
        QByteArray head(25 + 4 * int(s.channels.size()), '\0');
        head[0] = 'S';
        put32(head, 1, s.start);
        head[5] = char(s.placeCode);
        // At most 15 characters are copied to bytes 6 to 20, so byte 21 stays zero and ends the
        // name.
        std::memcpy(
            head.data() + 6, s.place.constData(), size_t(std::min<qsizetype>(15, s.place.size())));
        put16(head, 22, s.interval);
        head[24] = char(s.channels.size());
        for (int i = 0; i < s.channels.size(); ++i) {
            const LoggedChannel &c = s.channels[i];
            head[25 + 4 * i] = char(c.loggerObject);
            head[26 + 4 * i] = char(c.gas);
            head[27 + 4 * i] = char(c.unit);
            head[28 + 4 * i] = char(c.exponent);
        }
        add(head);
        for (const LoggedSample &v : s.samples) {
            // Value records carry no channel count. A reader has to take the count and the
            // exponents from the session head before them; with three channels a record has 18
            // bytes.
            QByteArray rec(6 + 4 * int(s.channels.size()), '\0');
            rec[0] = 'V';
            put32(rec, 1, v.time);
            rec[5] = char(v.flags);
            for (int i = 0; i < s.channels.size(); ++i) {
                put16(rec, 6 + 4 * i, v.status[i]);
                put16(rec, 8 + 4 * i, v.mantissa[i]);
            }
            add(rec);
        }
        QByteArray end(5, '\0');
        end[0] = 'E';
        put32(end, 1, s.stop);
        add(end);
    }
    // The last, partly filled block is still open here. An empty log yields no block at all.
    if (!block.isEmpty())
        m_blocks.append(block);
    // Numbers start at 1 and are added after the cutting, so a full block is two bytes longer than
    // BlockPayload.
    for (int i = 0; i < m_blocks.size(); ++i) {
        QByteArray number(2, '\0');
        put16(number, 0, i + 1);
        m_blocks[i].prepend(number);
    }
}

QByteArray SimInstrument::limitSet(int index) const
{
    return index >= 0 && index < LimitSetCount ? m_limitSets[size_t(index)] : QByteArray();
}

QByteArray SimInstrument::sensorRecord(int channel) const
{
    return channel >= 0 && channel < SensorSlots ? m_sensors[size_t(channel)] : QByteArray();
}

// The block count and the fill level are worked out on each call, so they follow a cleared log.
// Three blocks with a capacity of 40 give 7 percent, rounded down; the capacity is raised to at
// least 1 to avoid dividing by zero.
QByteArray SimInstrument::recorderOptions() const
{
    QByteArray r = m_recorderOptions;
    put16(r, 15, int(m_blocks.size()));
    const int capacity = std::max(1, m_options.logger.capacityBlocks);
    r[17] = char(std::min<qsizetype>(100, m_blocks.size() * 100 / capacity));
    return r;
}

QByteArray SimInstrument::listEntry(quint8 code) const
{
    return m_names[code];
}

void SimInstrument::setSensorRecord(int channel, const QByteArray &data)
{
    if (channel >= 0 && channel < SensorSlots)
        m_sensors[size_t(channel)] = data;
}

// The data are stored as they come, without the length and index checks that a write request has
// to pass.
void SimInstrument::setLimitSet(int index, const QByteArray &data)
{
    if (index >= 0 && index < LimitSetCount)
        m_limitSets[size_t(index)] = data;
}

QByteArray SimInstrument::onlineData() const
{
    // The override replaces the whole record, including the time at its start.
    if (m_onlineOverride)
        return *m_onlineOverride;
    QByteArray r(OnlineLength, '\0');
    const qint32 now = instrumentTime();
    put32(r, 0, now);
    for (int k = 0; k < 12; ++k) {
        const int at = 4 + 7 * k;
        if (k >= m_options.sensors) {
            // The record has twelve places of seven bytes whatever the fit-out is; status 8000h
            // marks a place without a sensor.
            put16(r, at + 3, 0x8000);
            continue;
        }
        const SensorModel &m = sensorModels[k];
        r[at] = char(m.gas);
        r[at + 1] = char(m.unit);
        r[at + 2] = char(m.exponent);
        // The value depends on the time alone, so two reads in the same second agree. It climbs by
        // one per second up to a quarter of the range and starts again: at time 100 oxygen shows
        // 100 % 63 = 37 and carbon monoxide 137 % 126 = 11.
        const int mant = (quint32(now) + quint32(k) * 37u) % quint32(m.rangeMax / 4 + 1);
        quint16 status = 0;
        if (mant >= m.al1 && m.al1 != 32767)
            status |= 0x01;
        put16(r, at + 3, status);
        put16(r, at + 5, mant);
    }
    return r;
}

QList<QByteArray> SimInstrument::recorderBlocks() const
{
    return m_blocks;
}

// An empty result means that the instrument stays silent, which is how refused requests end.
// Requests are noted in m_requests before they are examined, so refused ones are found there too,
// but none that arrive while the instrument is off.
std::optional<SimRecord> SimInstrument::handleRequest(
    quint8 obj, quint8 mode, const QByteArray &data)
{
    if (m_off)
        return std::nullopt;
    m_requests.append({ obj, mode, data });
    switch (mode) {
    case ModeRead:
        return read(obj, data);
    case ModeWrite:
        return write(obj, data);
    case ModeCommand:
        return command(obj, data);
    default:
        return std::nullopt;
    }
}

std::optional<SimRecord> SimInstrument::read(quint8 obj, const QByteArray &data)
{
    auto reply = [obj](const QByteArray &d) { return SimRecord { obj, ModeData, d }; };
    switch (obj) {
    case ObjDeviceInfo:
        return reply(m_deviceInfo);
    case ObjClock: {
        QByteArray t(4, '\0');
        put32(t, 0, instrumentTime());
        return reply(t);
    }
    case ObjSetUp:
        return reply(m_setUp);
    case ObjLimitSet:
        if (data.size() != 1 || quint8(data[0]) >= LimitSetCount)
            return std::nullopt;
        return reply(m_limitSets[quint8(data[0])]);
    case ObjNameList: {
        QByteArray entries;
        for (char c : data) {
            // Only whole entries are sent: codes that would push the answer past MaxData are left
            // out. A code without an entry adds nothing, so the answer can be shorter than the
            // codes asked for suggest.
            if (entries.size() + ListEntryLength > MaxData)
                break;
            entries.append(m_names[quint8(c)]);
        }
        return reply(entries);
    }
    case ObjRecorderOptions:
        return reply(recorderOptions());
    case ObjRecorder: {
        if (data.size() != 1 || (data[0] != 'S' && data[0] != 'N'))
            return std::nullopt;
        // 'S' starts the read-out from the first block and 'N' goes on with the next one. A
        // negative m_nextBlock means that no read-out has begun, and 'N' then acts like 'S'.
        if (data[0] == 'S' || m_nextBlock < 0)
            m_nextBlock = 0;
        // Empty data tell the reader that the log is finished. Further 'N' requests get the same
        // answer, as the position no longer moves.
        if (m_nextBlock >= m_blocks.size())
            return reply(QByteArray());
        return reply(m_blocks[m_nextBlock++]);
    }
    case ObjOnline:
        return reply(onlineData());
    default:
        if (obj >= ObjFirstSensor && obj < ObjFirstSensor + 10) {
            const int ch = obj - ObjFirstSensor;
            // Ten object numbers are accepted; those past the last slot are answered with empty
            // data.
            return reply(ch < SensorSlots ? m_sensors[size_t(ch)] : QByteArray());
        }
        return std::nullopt;
    }
}

std::optional<SimRecord> SimInstrument::write(quint8 obj, const QByteArray &data)
{
    const SimRecord ack { obj, ModeAck, QByteArray() };
    // A write without data restores the defaults of an object. The clock has none, so there the
    // length check refuses it.
    const bool reset = data.isEmpty();
    switch (obj) {
    case ObjDeviceInfo:
        if (reset) {
            resetDeviceInfo();
            return ack;
        }
        if (data.size() != DeviceInfoLength)
            return std::nullopt;
        // Identity, firmware and serial number are the instrument's own; the rest is writable.
        m_deviceInfo.replace(11, 4, data.mid(11, 4));
        // Together with the line above this takes over bytes 11 to 14 and 16 to 33; byte 15 and
        // the bytes from 34 on keep their values.
        m_deviceInfo.replace(16, 18, data.mid(16, 18));
        return ack;
    case ObjClock:
        if (data.size() != 4)
            return std::nullopt;
        // The distance to the clock source is stored rather than the time itself, so the clock
        // runs on from the written time. instrumentTime adds it back with the same wrap-around.
        m_clockOffset = qint32(quint32(get32(data, 0)) - quint32(m_now()));
        ++m_clockSets;
        return ack;
    case ObjSetUp:
        if (reset)
            resetSetUp();
        else if (data.size() == SetUpLength)
            m_setUp = data;
        else
            return std::nullopt;
        return ack;
    case ObjLimitSet:
        if (reset) {
            resetLimitSets();
            return ack;
        }
        if (data.size() != LimitSetLength || quint8(data[0]) >= LimitSetCount)
            return std::nullopt;
        m_limitSets[quint8(data[0])] = data;
        return ack;
    case ObjNameList:
        if (reset) {
            resetLists();
            return ack;
        }
        if (data.size() % ListEntryLength != 0)
            return std::nullopt;
        // All codes are checked before the first entry is stored, so one bad code refuses the
        // write and leaves the lists unchanged.
        for (int at = 0; at < data.size(); at += ListEntryLength) {
            if (!validListCode(quint8(data[at])))
                return std::nullopt;
        }
        for (int at = 0; at < data.size(); at += ListEntryLength)
            m_names[quint8(data[at])] = data.mid(at, ListEntryLength);
        return ack;
    case ObjRecorderOptions:
        // From byte 15 on the record holds values that recorderOptions works out, so these are
        // ignored in a write. The log is not generated again for the new options.
        if (reset)
            resetRecorderOptions();
        else if (data.size() == RecorderOptionsLength)
            m_recorderOptions.replace(0, 15, data.left(15));
        else
            return std::nullopt;
        return ack;
    default:
        return std::nullopt;
    }
}

std::optional<SimRecord> SimInstrument::command(quint8 obj, const QByteArray &data)
{
    const SimRecord ack { obj, ModeAck, QByteArray() };
    if (obj == ObjRecorder && data.size() == 1) {
        switch (data[0]) {
        case 'C':
            // The read-out position goes back to "not begun", and the next read of the recorder
            // returns empty data.
            m_sessions.clear();
            m_blocks.clear();
            m_nextBlock = -1;
            return ack;
        case 'E':
            m_recording = true;
            return ack;
        case 'D':
            m_recording = false;
            return ack;
        default:
            return std::nullopt;
        }
    }
    if (obj == ObjKey && data.size() == 2) {
        const quint8 key = quint8(data[0]);
        const quint8 press = quint8(data[1]);
        if (key < 1 || key > 5 || press < 1 || press > 2)
            return std::nullopt;
        m_keys.append({ key, press });
        // The key press itself is still acknowledged, because m_off is looked at when the next
        // request arrives.
        if (key == 4)
            m_off = m_options.stayOffAfterKeyOff;
        return ack;
    }
    return std::nullopt;
}

// The bytes enter at the top and the bits move left, the mirror image of the bus CRC. The ASCII
// text "123456789" gives 29B1h.
quint16 SimInstrument::nativeChecksum(const char *bytes, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= quint16(quint8(bytes[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray SimInstrument::encodeFrame(bool request, quint8 obj, quint8 mode, const QByteArray &data)
{
    const int dlc = int(std::min<qsizetype>(data.size(), MaxData));
    // The mode takes the top three bits and the length the other 13: mode 2 with four data bytes
    // gives 4004h, sent as 40h 04h.
    const int word = ((mode & 0x07) << 13) | dlc;
    const quint8 dir = request ? DirRequest : DirAnswer;
    const auto hi = quint8(word >> 8);
    const auto lo = quint8(word & 0xFF);
    QByteArray f;
    f.reserve(HeaderLength + dlc + 2);
    f.append(char(Sync1));
    f.append(char(Sync2));
    f.append(char(dir));
    f.append(char(headerCheck(dir, obj, hi, lo)));
    f.append(char(obj));
    f.append(char(hi));
    f.append(char(lo));
    f.append(data.left(dlc));
    // The checksum is taken while the frame ends with its data, so it covers the sync bytes as
    // well but not itself.
    const quint16 crc = nativeChecksum(f.constData(), int(f.size()));
    f.append(char(crc >> 8));
    f.append(char(crc & 0xFF));
    return f;
}

// Requests may arrive in pieces of any size: an unfinished one waits in m_rx for the next call.
// The answers to several requests are returned one after the other.
QByteArray SimInstrument::feed(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes)
        feedByte(quint8(c), out);
    return out;
}

void SimInstrument::feedByte(quint8 byte, QByteArray &out)
{
    m_rx.append(char(byte));
    // Drop bytes until the buffer starts like a request header; a rejected start is dropped
    // by one byte only, so a frame hidden behind a false start is still found.
    for (;;) {
        if (m_rx.isEmpty())
            return;
        if (quint8(m_rx[0]) != Sync1) {
            m_rx.remove(0, 1);
            continue;
        }
        // Each header byte is tested as soon as it is there, so a false start is dropped without
        // waiting for seven bytes.
        if (m_rx.size() >= 2 && quint8(m_rx[1]) != Sync2) {
            m_rx.remove(0, 1);
            continue;
        }
        if (m_rx.size() >= 3 && quint8(m_rx[2]) != DirRequest) {
            m_rx.remove(0, 1);
            continue;
        }
        if (m_rx.size() < HeaderLength)
            return;
        const auto obj = quint8(m_rx[4]);
        const auto hi = quint8(m_rx[5]);
        const auto lo = quint8(m_rx[6]);
        const int dlc = ((hi << 8) | lo) & 0x1FFF;
        // The length limit keeps a false header from holding up the search for data that may never
        // come.
        if (quint8(m_rx[3]) != headerCheck(DirRequest, obj, hi, lo) || dlc > MaxData) {
            m_rx.remove(0, 1);
            continue;
        }
        // Four data bytes make a frame of 7 + 4 + 2 = 13 bytes.
        const int total = HeaderLength + dlc + 2;
        if (m_rx.size() < total)
            return;
        const quint16 crc = nativeChecksum(m_rx.constData(), HeaderLength + dlc);
        const quint16 got = quint16((quint8(m_rx[total - 2]) << 8) | quint8(m_rx[total - 1]));
        if (crc != got) {
            // A damaged request is not answered; look for a frame inside it.
            m_rx.remove(0, 1);
            continue;
        }
        const QByteArray data = m_rx.mid(HeaderLength, dlc);
        // The request leaves the buffer before it is handled, and the loop then goes on with
        // whatever bytes remain.
        m_rx.remove(0, total);
        if (const auto reply = handleRequest(obj, quint8(hi >> 5), data)) {
            QByteArray frame = encodeFrame(false, reply->obj, reply->mode, reply->data);
            // Flipping bits of the last byte gives a wrong checksum in every such answer, while
            // header and data stay as they were.
            if (m_options.badNativeChecksum)
                frame[frame.size() - 1] = char(quint8(frame[frame.size() - 1]) ^ 0x5A);
            out.append(frame);
        }
    }
}

} // namespace vt31sim
