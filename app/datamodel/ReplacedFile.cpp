// The file a save replaces and the permissions the new file takes (ReplacedFile.h).
#include "ReplacedFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

QString ReplacedFile(const QString &FileName)
{
    QString name = QFileInfo(FileName).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(name);
        if (!info.isSymLink())
            return name;
        name = info.symLinkTarget();
    }
    return name; // a loop of links: the rename of the save then fails with a clear error
}

namespace {

// The umask as the kernel reports it: reading it with umask() would have to set it for a
// moment, and another thread creating a file then would get the wrong permissions.
bool reportedUmask(mode_t &mask)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("Umask:")) {
            bool ok = false;
            const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                mask = mode_t(value & 0777);
            return ok;
        }
    }
    return false;
}

} // namespace

mode_t NewFileMode()
{
    mode_t mask = 0;
    if (!reportedUmask(mask)) {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

bool TakeReplacedFileMode(int Fd, const QString &Target)
{
    struct stat target {};
    if (::stat(QFile::encodeName(Target).constData(), &target) != 0)
        return false;
    // Only root may give a file another owner; the group of the replaced file can be kept
    // where this user belongs to it (a shared folder's group). The permissions come after:
    // a change of owner or group clears set-user-ID and set-group-ID.
    if (::fchown(Fd, target.st_uid, target.st_gid) != 0
        && ::fchown(Fd, uid_t(-1), target.st_gid) != 0) {
        // The file stays this user's, in this user's group.
    }
    ::fchmod(Fd, target.st_mode & 07777);
    return true;
}

void GiveFinishedFileMode(int Fd, const QString &Target)
{
    if (!TakeReplacedFileMode(Fd, Target))
        ::fchmod(Fd, NewFileMode());
}
