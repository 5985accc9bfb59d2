// Permissions and groups of the files a test writes: the mode bits of a file, a group this
// process may give a file besides its own, the umask set for a while, and root held to the
// permission bits for a while.
#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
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

// While it lives, the calling thread reads, writes and searches only what the permission bits
// let its user: root's power to pass them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leaves the
// thread's effective set and comes back at the end. The powers stay permitted, so they can be
// raised again; for anyone else this changes nothing. whyNot() says why it could not be done.
class BoundByPermissions
{
public:
    BoundByPermissions()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            m_whyNot = failure("capget");
            return;
        }
        __user_cap_data_struct bound[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(bound, m_saved, sizeof bound);
        for (int power : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            bound[CAP_TO_INDEX(power)].effective &= ~CAP_TO_MASK(power);
        if (::syscall(SYS_capset, &m_header, bound) != 0) {
            m_whyNot = failure("capset");
            return;
        }
        m_bound = true;
    }
    ~BoundByPermissions()
    {
        if (m_bound)
            (void)::syscall(SYS_capset, &m_header, m_saved);
    }
    BoundByPermissions(const BoundByPermissions &) = delete;
    BoundByPermissions &operator=(const BoundByPermissions &) = delete;

    // Empty when the thread is held to the permission bits; else why not, as a test that
    // cannot run without it says when it skips.
    const std::string &whyNot() const { return m_whyNot; }

private:
    static std::string failure(const char *call)
    {
        return std::string("root's power to pass the permission bits cannot be given up here (")
            + call + ": " + std::strerror(errno) + ")";
    }

    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3] {};
    bool m_bound = false;
    std::string m_whyNot;
};

} // namespace testenv
