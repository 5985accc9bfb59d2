// Permissions and groups of the files a test writes: the mode bits of a file, a group this
// process may give a file besides its own, and the umask set for a while.
#pragma once

#include <QFile>
#include <QString>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace testenv {

// The permission bits of a file (a link is followed); 0 when there is none.
inline unsigned fileMode(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

inline gid_t fileGroup(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// A group other than this process's own that it may give its files (root: any; anyone else:
// a further group of theirs); gid_t(-1) when there is none.
inline gid_t spareGroup()
{
    const gid_t own = ::getegid();
    if (::geteuid() == 0)
        return own == 65534 ? 65533 : 65534;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        for (const gid_t group : groups)
            if (group != own)
                return group;
    return gid_t(-1);
}

// Sets the umask (process-wide) while it lives.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask) : m_saved(::umask(mask)) { }
    ~UmaskGuard() { ::umask(m_saved); }
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    mode_t m_saved;
};

} // namespace testenv
