// Checks before a file is opened.
#include "OpenCheck.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two most likely failures get fixed wording, with ENOTDIR (a file used as a folder in the
// path) told as a missing file; other codes take the system's own text plus a full stop.
QString errnoReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("No such file.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied.");
    default:
        return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
    }
}

QString typeReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("It is a folder, not a file.");
    return QStringLiteral("It is not a regular file.");
}

const QString HeldReason
    = QStringLiteral("It is in use by another window of this program or by another program.");

} // namespace

int openRegularFileForReading(const QString &name, QString *reason)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat st;
    // The type first: opening a device node can have effects of its own (a serial line).
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) {
        *reason = errnoReason(path.isEmpty() ? ENOENT : errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = typeReason(st.st_mode);
        return -1;
    }
    // If a FIFO replaced the file since the stat, O_NONBLOCK keeps the open from waiting for a
    // writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *reason = errnoReason(errno);
        return -1;
    }
    // Looks at the object actually opened, since the name may lead elsewhere by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = typeReason(st.st_mode);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    reason->clear();
    return fd;
}

QString fileOpenProblem(const QString &name, bool checkHeld)
{
    QString reason;
    const int fd = openRegularFileForReading(name, &reason);
    if (fd < 0)
        return reason;
    // The data windows hold their files with an exclusive lock of the open file; a second
    // open of the same file meets it, whoever holds it.
    if (checkHeld) {
        // The lock is only a probe: LOCK_NB makes a held file fail at once with EWOULDBLOCK, and a
        // lock that is won is released straight away.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            reason = errno == EWOULDBLOCK ? HeldReason : errnoReason(errno);
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return reason;
}

bool isSameFile(const QString &a, const QString &b)
{
    // Equal names match even when no such file exists; differing names need both files to exist.
    if (a == b)
        return true;
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString cannotOpenMessage(const QString &name, const QString &reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside a file name stays as
    // it is.
    return QStringLiteral("Cannot open file %1\n%2").arg(name, reason);
}

QString fileExtension(const QString &name)
{
    // "a.tar.gz" gives ".gz"; "/data.d/log" gives nothing, because its last dot belongs to a
    // folder.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return QString();
    return name.mid(dot);
}
