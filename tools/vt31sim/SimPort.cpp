/*
 * Carries bytes between the simulator and a terminal, either a new pseudo-terminal or a serial
 * device, without blocking the event loop. Incoming bytes are drained by onReadable and passed on
 * with the received signal. Outgoing segments wait in a queue that pump works off, re-arming one
 * timer for delays, pacing and full buffers. m_written and m_delayDone describe the segment at the
 * front of the queue, so they are reset whenever the front changes. Both open methods start with
 * closeAll, so a failed open leaves the port closed.
 */
#include "SimPort.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace vt31sim {

namespace {

    // B0 reports a rate without a constant here. It must not be set as a speed, since termios
    // takes it as a request to hang up; setRaw checks for it.
    speed_t speedOf(int baud)
    {
        switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
        }
    }

    // Reads errno, so it has to run before any cleanup call that could change it.
    QString systemError(const char *what)
    {
        return QStringLiteral("%1: %2").arg(
            QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    }

    // A baud of 0 leaves the speed as it is. On failure the descriptor stays open and the caller
    // closes it.
    bool setRaw(int fd, int baud, bool evenParity, QString *error)
    {
        termios tio {};
        if (tcgetattr(fd, &tio) != 0) {
            *error = systemError("tcgetattr");
            return false;
        }
        // Turns off echo, line editing and character translation, and sets 8 bits without parity,
        // so parity has to be added afterwards. CLOCAL then ignores the modem lines and CREAD
        // enables the receiver.
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        if (evenParity) {
            tio.c_cflag |= PARENB;
            tio.c_cflag &= ~PARODD;
        }
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (baud > 0) {
            const speed_t s = speedOf(baud);
            if (s == B0) {
                *error = QStringLiteral("%1 baud is not a standard speed").arg(baud);
                return false;
            }
            cfsetispeed(&tio, s);
            cfsetospeed(&tio, s);
        }
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            *error = systemError("tcsetattr");
            return false;
        }
        return true;
    }

    // A serial port library locks a port with a file named after it. Terminal numbers are reused as
    // soon as a terminal is gone, and a program that still holds a hung-up terminal keeps its lock
    // for a moment: a new terminal with that number could then not be opened by the other end.
    bool lockedByAnother(const char *path)
    {
        // "/dev/pts/7" becomes "pts_7", so the file looked for is "LCK..pts_7". Its mere existence
        // counts; the owner is not examined.
        QString base = QString::fromLocal8Bit(path);
        if (base.startsWith(QLatin1String("/dev/")))
            base = base.mid(5);
        base.replace(QLatin1Char('/'), QLatin1Char('_'));
        for (const char *dir : { "/var/lock", "/run/lock", "/tmp", "/var/tmp" }) {
            if (QFileInfo::exists(QLatin1String(dir) + QLatin1String("/LCK..") + base))
                return true;
        }
        return false;
    }

} // namespace

SimPort::SimPort(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Single shot because pump works out a new wait each time; precise because the waits can be as
    // short as 1 ms, where a coarse timer may deviate.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &SimPort::pump);
}

SimPort::~SimPort()
{
    closeAll();
}

bool SimPort::openPty(QString *error)
{
    closeAll();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    std::vector<int> skipped; // kept open while searching, so that the number is not offered again
    // Up to 32 locked terminals are skipped (attempts 0 to 31); the next one is accepted even if
    // locked, so the search ends.
    for (int attempt = 0;; ++attempt) {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            *error = systemError("openpty");
            for (int fd : skipped)
                ::close(fd);
            return false;
        }
        if (attempt >= 32 || !lockedByAnother(name))
            break;
        skipped.push_back(master);
        skipped.push_back(slave);
    }
    for (int fd : skipped)
        ::close(fd);
    // Without raw mode the terminal would echo the simulator's own replies back to the master as
    // input.
    if (!setRaw(slave, 0, false, error)) {
        ::close(master);
        ::close(slave);
        return false;
    }
    // onReadable reads until EAGAIN and pump must not stall on a full buffer, so the master has to
    // be non-blocking. Close-on-exec keeps a child process from holding the terminal open after
    // closeAll.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    // Holding the slave open keeps reads on the master from failing with EIO when the other
    // program closes its end, so it can connect again.
    m_slave = slave;
    m_path = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimPort::onReadable);
    return true;
}

bool SimPort::openDevice(const QString &device, int baud, bool evenParity, QString *error)
{
    closeAll();
    const QByteArray name = device.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK also keeps
    // open from waiting for a carrier.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(name.constData());
        return false;
    }
    if (!setRaw(fd, baud, evenParity, error)) {
        ::close(fd);
        return false;
    }
    m_master = fd;
    m_path = device;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimPort::onReadable);
    return true;
}

void SimPort::setPacing(int baud, int bitsPerChar)
{
    m_pace = baud > 0 && bitsPerChar > 0;
    // 9600 baud with 10 bits per character gives 1041666 ns. The product needs 64 bits: 10 x 10^9
    // does not fit in 32.
    m_nsPerChar = m_pace ? qint64(bitsPerChar) * 1000000000 / baud : 0;
}

void SimPort::send(const QList<SimSegment> &segments)
{
    if (!isOpen())
        return;
    // Taken before appending: if segments were already queued, pump is under way and will reach
    // the new ones, and restarting it would upset the front segment's progress. A segment without
    // bytes but with a delay is kept as a pure pause.
    const bool idle = m_queue.isEmpty();
    for (const SimSegment &s : segments) {
        if (!s.bytes.isEmpty() || s.delayMs > 0)
            m_queue.append(s);
    }
    if (idle && !m_queue.isEmpty()) {
        m_written = 0;
        m_delayDone = false;
        pump();
    }
}

void SimPort::hangUp()
{
    if (!isOpen())
        return;
    // Output still queued is dropped, and the port is already closed when hungUp is emitted.
    closeAll();
    emit hungUp();
}

void SimPort::onReadable()
{
    QByteArray bytes;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: all read. EIO/0: nobody holds the other end open (a device unplugged);
        // stop listening instead of spinning on a descriptor that stays readable.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_notifier->setEnabled(false);
        break;
    }
    if (!bytes.isEmpty())
        emit received(bytes);
}

void SimPort::pump()
{
    while (isOpen() && !m_queue.isEmpty()) {
        SimSegment &seg = m_queue.front();
        // The flag is set before the timer starts, so the call made by the timeout goes on to the
        // bytes instead of waiting again.
        if (!m_delayDone) {
            m_delayDone = true;
            if (seg.delayMs > 0) {
                m_timer->start(seg.delayMs);
                return;
            }
        }
        if (m_written == 0)
            m_clock.start();
        qsizetype chunk = seg.bytes.size() - m_written;
        if (m_pace) {
            // The + 1 makes the first byte due at once. At 1041666 ns per character, 5 ms after
            // the start 4 + 1 = 5 bytes are due; with 3 written, 2 go out now. A late timer is
            // thus made up for by a larger chunk.
            const qint64 due = m_clock.nsecsElapsed() / m_nsPerChar + 1;
            chunk = qMin<qsizetype>(chunk, qMax<qint64>(due - m_written, 0));
        }
        if (chunk > 0) {
            const ssize_t n = ::write(m_master, seg.bytes.constData() + m_written, size_t(chunk));
            if (n > 0) {
                m_written += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // Nobody reads the other end: what cannot be delivered is lost, as on a line.
                m_written = seg.bytes.size();
            }
        }
        if (m_written < seg.bytes.size()) {
            int waitMs = 1;
            if (m_pace) {
                const qint64 nextNs = (m_written + 1) * m_nsPerChar - m_clock.nsecsElapsed();
                // At least 1 ms avoids spinning on a zero timeout; at most 50 ms means that on
                // very slow lines pump may wake with nothing due and simply wait again. Unpaced
                // output retries a full buffer after 1 ms.
                waitMs = int(qBound(qint64(1), nextNs / 1000000, qint64(50)));
            }
            m_timer->start(waitMs);
            return;
        }
        m_queue.removeFirst();
        m_written = 0;
        m_delayDone = false;
    }
    // Drained means handed to the system; the other end may not have read it yet.
    if (m_queue.isEmpty())
        emit outputDrained();
}

// Can be called repeatedly, as -1 marks a closed descriptor. It emits no signal, and m_path keeps
// its last value.
void SimPort::closeAll()
{
    m_timer->stop();
    m_queue.clear();
    m_written = 0;
    m_delayDone = false;
    // Removed before the descriptor is closed, so that it does not watch a number the system may
    // give out again.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
}

} // namespace vt31sim
