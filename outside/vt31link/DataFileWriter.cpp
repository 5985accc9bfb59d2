/*
 * Turns a decoded log into one stream of bytes and stores it as a new file under a name not yet
 * taken. encodeDataFile builds the whole stream in memory by appending to a single StreamWriter:
 * header, device fields, sensors, channels with their values, sessions. Nothing in the stream
 * names a field, so the order of the calls is the format, and each list is preceded by its count.
 * writeReadOutFile creates the folder, writes and syncs the bytes under a temporary name, then
 * renames the file without replacing another. Failures travel as errno numbers through return
 * values and an out parameter.
 */
#include "DataFileWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

        // Shifting the unsigned value puts the low byte first on any machine and keeps negative
        // numbers in two's complement. No tag is written, so a reader must already know that four
        // bytes follow.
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

        // Picks the shortest of three signed forms, with the tag telling the width: 5 becomes 02
        // 05, 200 becomes 03 C8 00 and -129 becomes 03 7F FF. The ranges are signed, so a uint16_t
        // field holding 40000 takes the four-byte form.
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
            // For example, 1.0 has exponent 1023 and fraction 0, which gives the significand 2^63
            // and the exponent 16383: after the tag come seven 00 bytes, 80, then FF 3F.
            byte(0x05);
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof(bits));
            const bool negative = bits >> 63;
            const int exp = int((bits >> 52) & 0x7FF);
            uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
            uint64_t significand = 0;
            int extExp = 0;
            // Infinity and NaN keep an exponent of all ones; the fraction is carried over, so the
            // two stay distinct.
            if (exp == 0x7FF) {
                extExp = 0x7FFF;
                significand = (uint64_t(1) << 63) | (fraction << 11);
            } else if (exp == 0) {
                // Zero skips this and leaves significand and exponent at 0; only the sign bit
                // survives, so -0.0 stays negative.
                if (fraction != 0) {
                    int shift = 0;
                    // A subnormal double has no implied leading 1, but the extended form has range
                    // enough to normalise it. The shift moves the top set bit to bit 52, and the
                    // exponent drops by the same count: the smallest double, 2^-1074, needs 52
                    // shifts and gets 1 - 1023 - 52 + 16383 = 15309.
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

        // The length is counted in bytes: up to 255 it takes one byte, above that four under
        // another tag. An empty text is still written, as 06 00.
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

    // Padding to a fixed width makes text order equal to unsigned number order as long as the
    // value fits the digits: 10 with 4 digits gives "000a". Longer values are not cut, and
    // negative ones sort after the positive ones.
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
    // The title is exactly 41 characters; its terminating zero is not copied, and bytes 45 to 80
    // stay zero from the initialisation.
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
    // The log is const, so a copy is sorted.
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
        // The flags written just before tell a reader which limits follow, as absent ones leave no
        // gap. With flags 0x25, limits 0 and 2 are written, then the group of six values below.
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
        // The order must match the text keys written below, hence the comparison of hexKey results
        // instead of numbers.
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
                // The time carries no tag, whereas type and status do. An integer value of type 3
                // with status 0 thus takes 4 + 2 + 2 + 4 = 12 bytes.
                w.rawInt32(v.time);
                w.integer(v.type);
                w.integer(v.status);
                // The type decides what a reader must expect next: eight plain bytes of a double
                // (not the extended format), a tagged text or four plain bytes. Any other type
                // ends the record after its status.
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
    // Sorting by start can change the recording order; the session number written with each entry
    // still ties it to the channel values.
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

QString readOutFolder()
{
    // The user's own data, never the temporary folder: a read-out that the user closed
    // without saving must still be there after a reboot or the system's clean-up of /tmp.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/KestrovaII/Read-outs");
}

namespace {

    // Creates folder and the folders above it that are missing; 0 or the errno of the step
    // that failed.
    int makeFolders(const QByteArray &folder)
    {
        struct stat st {};
        if (::stat(folder.constData(), &st) == 0)
            return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        // Searching from index 1 skips the leading slash, so "/a/b" is handled as "/a", then
        // "/a/b". The last step has no slash after it and ends the loop.
        for (qsizetype slash = folder.indexOf('/', 1); ; slash = folder.indexOf('/', slash + 1)) {
            const QByteArray step = slash < 0 ? folder : folder.left(slash);
            // EEXIST is no failure, since parents usually exist and another process may create one
            // meanwhile; the stat that follows makes sure that it is a directory.
            if (::mkdir(step.constData(), 0777) != 0 && errno != EEXIST)
                return errno;
            if (::stat(step.constData(), &st) != 0)
                return errno;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            if (slash < 0)
                return 0;
        }
    }

    int writeAll(int fd, const QByteArray &body)
    {
        const char *p = body.constData();
        qsizetype left = body.size();
        while (left > 0) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped,
            // and a call interrupted by a signal is repeated.
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            p += n;
            left -= n;
        }
        return 0;
    }

    // Gives part the name "to" unless a file of that name exists (EEXIST then).
    int renameNoReplace(const QByteArray &part, const QByteArray &to)
    {
        // The check for an existing file and the rename are one atomic step. On failure the file
        // keeps its name part, so the caller can try again with another name.
        if (::renameat2(AT_FDCWD, part.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
            == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system without that kind of rename: a second link never replaces a file.
        if (::link(part.constData(), to.constData()) != 0)
            return errno;
        ::unlink(part.constData());
        return 0;
    }

    // The rename itself must reach the disk too, or a power loss can take the name back.
    void syncFolder(const QByteArray &folder)
    {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A failure here is not reported: the file already has its final name and its contents
        // have been synced.
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    QByteArray writeReadOut(const DecodedLog &log, int maxPathBytes, int &error)
    {
        const QByteArray folder = QFile::encodeName(readOutFolder());
        if ((error = makeFolders(folder)) != 0)
            return {};
        // The file is written whole under a name of its own and only then given its ".TMP"
        // name, so a write that fails or a process that dies midway leaves no partial
        // read-out behind under a name that looks like one.
        QByteArray part = folder + "/Vt31XXXXXX.part";
        // The 5 is the length of ".part". The X characters are replaced in place, so part holds
        // the real name afterwards. The file lies in the target folder because neither rename nor
        // link works across file systems.
        const int fd = ::mkostemps(part.data(), 5, O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return {};
        }
        const QByteArray body = encodeDataFile(log);
        error = writeAll(fd, body);
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        // The descriptor is closed in every case, but the first error is the one kept.
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error == 0) {
            // Starting with EEXIST lets the loop run; after that only a name already taken leads
            // to another attempt, at most 100 in all.
            error = EEXIST;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                const QByteArray name = folder + "/Vt31"
                    + QByteArray::number(QRandomGenerator::global()->bounded(0x1000000), 16)
                          .rightJustified(6, '0')
                    + ".TMP";
                // Every attempt yields the same length, folder plus 15 bytes, so another name
                // would not help. With maxPathBytes 260 the longest path accepted is 259 bytes.
                if (name.size() >= maxPathBytes) {
                    error = ENAMETOOLONG;
                    break;
                }
                error = renameNoReplace(part, name);
                if (error == 0) {
                    syncFolder(folder);
                    return name;
                }
            }
        }
        ::unlink(part.constData());
        return {};
    }

} // namespace

QByteArray writeReadOutFile(const DecodedLog &log, int maxPathBytes)
{
    // The reason is kept in a variable because later calls, such as the unlink after a failure,
    // can overwrite errno. On success errno is set to 0.
    int error = 0;
    const QByteArray path = writeReadOut(log, maxPathBytes, error);
    // The last thing the caller sees of a failure is its reason.
    errno = error;
    return path;
}

} // namespace vt31link
