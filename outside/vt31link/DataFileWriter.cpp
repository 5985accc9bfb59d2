#include "DataFileWriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vt31link {

namespace {

    class StreamWriter
    {
    public:
        void raw(const void *p, int n) { m_out.append(static_cast<const char *>(p), n); }

        void byte(uint8_t b) { m_out.append(char(b)); }

        void rawInt32(int32_t v)
        {
            for (int i = 0; i < 4; ++i)
                byte(uint8_t(uint32_t(v) >> (8 * i)));
        }

        void rawDouble(double v)
        {
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof(bits));
            for (int i = 0; i < 8; ++i)
                byte(uint8_t(bits >> (8 * i)));
        }

        void integer(int32_t v)
        {
            if (v >= -128 && v <= 127) {
                byte(0x02);
                byte(uint8_t(v));
            } else if (v >= -32768 && v <= 32767) {
                byte(0x03);
                byte(uint8_t(v));
                byte(uint8_t(v >> 8));
            } else {
                byte(0x04);
                rawInt32(v);
            }
        }

        // The 10-byte extended format: 64-bit significand with explicit integer bit, then sign
        // and 15-bit exponent (bias 16383). Every double has an exact extended form.
        void floating(double v)
        {
            byte(0x05);
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof(bits));
            const bool negative = bits >> 63;
            const int exp = int((bits >> 52) & 0x7FF);
            uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
            uint64_t significand = 0;
            int extExp = 0;
            if (exp == 0x7FF) {
                extExp = 0x7FFF;
                significand = (uint64_t(1) << 63) | (fraction << 11);
            } else if (exp == 0) {
                if (fraction != 0) {
                    int shift = 0;
                    while (!(fraction & (uint64_t(1) << 52))) {
                        fraction <<= 1;
                        ++shift;
                    }
                    extExp = 1 - 1023 - shift + 16383;
                    significand = fraction << 11;
                }
            } else {
                extExp = exp - 1023 + 16383;
                significand = (uint64_t(1) << 63) | (fraction << 11);
            }
            for (int i = 0; i < 8; ++i)
                byte(uint8_t(significand >> (8 * i)));
            const uint16_t top = uint16_t((negative ? 0x8000 : 0) | extExp);
            byte(uint8_t(top));
            byte(uint8_t(top >> 8));
        }

        void text(const QByteArray &t)
        {
            if (t.size() <= 255) {
                byte(0x06);
                byte(uint8_t(t.size()));
            } else {
                byte(0x0C);
                rawInt32(int32_t(t.size()));
            }
            m_out.append(t);
        }

        void boolean(bool b) { byte(b ? 0x09 : 0x08); }

        QByteArray result() const { return m_out; }

    private:
        QByteArray m_out;
    };

    QByteArray hexKey(int32_t v, int digits)
    {
        return QByteArray::number(uint32_t(v), 16).rightJustified(digits, '0');
    }

} // namespace

QByteArray encodeDataFile(const DecodedLog &log)
{
    StreamWriter w;
    char header[81] = {};
    const char title[] = "Zel Windows Interface data file Ver: 3.50";
    std::memcpy(header, title, 41);
    header[41] = '\r';
    header[42] = '\n';
    header[43] = 0;
    header[44] = 0x1A;
    w.raw(header, sizeof(header));

    w.text(log.deviceId.left(15));
    w.text(log.user);
    w.integer(log.serial);
    w.integer(log.version);
    w.integer(log.languageWord);
    w.boolean(false);

    // Sensors in the order of their keys: number (8 digits), slot (2 digits).
    QList<DecodedSensor> sensors = log.sensors;
    std::stable_sort(sensors.begin(), sensors.end(), [](const auto &a, const auto &b) {
        return a.number != b.number ? a.number < b.number : a.slot < b.slot;
    });
    w.integer(int32_t(sensors.size()));
    for (const DecodedSensor &s : sensors) {
        w.integer(s.number);
        w.text(s.model.left(15));
        w.integer(s.slot);
        w.integer(s.gasNo);
        w.integer(s.unitNo);
        w.integer(s.language);
        w.integer(s.resolution);
        w.integer(s.decimals);
        w.floating(s.rangeFrom);
        w.floating(s.rangeTo);
        w.integer(s.flags);
        for (int i = 0; i < 5; ++i) {
            if (s.flags & (1 << i))
                w.floating(s.limits[size_t(i)]);
        }
        if (s.flags & 0x20) {
            w.integer(s.typeCode);
            w.integer(s.serialNo);
            w.floating(s.productionDate);
            w.floating(s.calibrationDate);
            w.floating(s.calReference);
            w.floating(s.calValue);
        }
    }

    w.integer(int32_t(log.channels.size()));
    w.boolean(false);
    for (int i = 0; i < log.channels.size(); ++i) {
        const DecodedChannel &c = log.channels[i];
        w.integer(c.key);
        w.integer(i); // display position: the list order
        w.integer(0); // flags
        w.integer(log.languageWord & 0x0F);
        w.integer(0); // scale unit
        w.floating(1.0);
        w.floating(0.0);
        w.integer(0); // scale decimals
        w.integer(0); // spare
        w.integer(c.decimals);
        w.integer(0); // width
        w.text(QByteArray());
        w.integer(0); // colour and width
        w.integer(0); // style and symbol
        w.integer(0); // scale mode
        w.boolean(c.active);
        QList<DecodedSessionValues> per = c.sessions;
        std::stable_sort(per.begin(), per.end(), [](const auto &a, const auto &b) {
            return hexKey(a.sessionNo, 4) < hexKey(b.sessionNo, 4);
        });
        w.integer(int32_t(per.size()));
        for (const DecodedSessionValues &p : per) {
            w.text(hexKey(p.sessionNo, 4));
            w.integer(0);
            w.integer(int32_t(p.values.size()));
            w.boolean(false);
            for (const DecodedValue &v : p.values) {
                w.rawInt32(v.time);
                w.integer(v.type);
                w.integer(v.status);
                if (v.type == 1)
                    w.rawDouble(v.floatValue);
                else if (v.type == 2)
                    w.text(v.text);
                else if (v.type == 3)
                    w.rawInt32(v.intValue);
            }
        }
    }

    QList<DecodedSession> sessions = log.sessions;
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const auto &a, const auto &b) { return hexKey(a.start, 8) < hexKey(b.start, 8); });
    w.integer(int32_t(sessions.size()));
    for (const DecodedSession &s : sessions) {
        w.text(QByteArray());
        w.text(s.place.left(15));
        w.integer(s.start);
        w.integer(s.stop);
        w.integer(0);
        w.integer(0);
        w.integer(s.sessionNo);
        w.boolean(true);
        w.integer(s.rowCount);
        w.text(QByteArray());
    }
    return w.result();
}

QByteArray writeReadOutFile(const DecodedLog &log, int maxPathBytes)
{
    // The file is written whole under a name of its own and only then given its ".TMP" name,
    // so a write that fails or a process that dies midway leaves no partial read-out behind
    // under a name that looks like one.
    const QString folder = QDir::tempPath();
    QTemporaryFile part(folder + QStringLiteral("/Vt31XXXXXX.part"));
    if (!part.open())
        return {};
    const QByteArray body = encodeDataFile(log);
    if (part.write(body) != body.size() || !part.flush() || ::fsync(part.handle()) != 0)
        return {};
    part.close();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1/Vt31%2.TMP")
                                 .arg(folder)
                                 .arg(QRandomGenerator::global()->bounded(0x1000000), 6, 16,
                                     QLatin1Char('0'));
        const QByteArray path = QFile::encodeName(name);
        if (path.size() >= maxPathBytes)
            return {};
        if (QFile::exists(name))
            continue;
        // rename() here never replaces an existing file; it fails instead.
        if (part.rename(name)) {
            part.setAutoRemove(false);
            return path;
        }
        if (!QFile::exists(name))
            return {};
    }
    return {};
}

} // namespace vt31link
