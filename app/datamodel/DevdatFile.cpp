// The data file of a device: exclusive open with the read-only fallback, load, saves that
// replace the file whole, close.
#include "Devdat.h"
#include "DevdatStream.h"
#include "ReplacedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

int systemOpen(const char *path, int flags)
{
    return ::open(path, flags, 0666);
}

DataFileOpenFunction g_open = systemOpen;

// Rows of the selected sessions that a table may hold.
constexpr qint64 RowLimit = qint64(1) << 30;

// Opens an existing regular file and locks it against every other open of this program, in
// this process or another (the lock belongs to this open file, not to the process). -1 when
// the file cannot be opened or another device holds it.
int openLocked(const QString &fileName, int access)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Not blocking: a FIFO or device node must not hang the open.
    const int fd = g_open(path.constData(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<QFile> wrap(int fd, bool writable)
{
    auto file = std::make_unique<QFile>();
    const QIODevice::OpenMode mode
        = (writable ? QIODevice::ReadWrite : QIODevice::ReadOnly) | QIODevice::Unbuffered;
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace

DataFileOpenFunction setDataFileOpenFunction(DataFileOpenFunction function)
{
    DataFileOpenFunction previous = g_open;
    g_open = function ? function : systemOpen;
    return previous;
}

void TDevice::attachStream(std::unique_ptr<QFile> stream)
{
    CloseFile();
    m_stream = std::move(stream);
}

quint16 TDevice::OpenFile(const QString &FileName, bool ReadOnly)
{
    CloseFile();
    this->ReadOnly = ReadOnly;
    std::unique_ptr<QFile> file;
    if (int fd = openLocked(FileName, ReadOnly ? O_RDONLY : O_RDWR); fd >= 0)
        file = wrap(fd, !ReadOnly);
    if (!file) {
        if (int fd = openLocked(FileName, O_RDONLY); fd >= 0)
            file = wrap(fd, false);
        if (!file)
            return OpenFailed;
        this->ReadOnly = true;
    }
    attachStream(std::move(file));
    // Absolute: a later save goes to this file wherever the working folder has moved.
    m_fileName = QFileInfo(FileName).absoluteFilePath();

    const quint16 result = LoadFromStream();

    // A table holds fewer than 2^30 rows: leave out sessions from the first on until it fits.
    qint64 rows = CountRows();
    for (int i = 0; i < m_sessions.Count() && rows >= RowLimit; ++i) {
        TDlSession *session = m_sessions.Object(i);
        if (session->Selected) {
            session->SetSelected(false);
            rows -= qMax(0, session->RowCount);
        }
    }
    return result;
}

quint16 TDevice::LoadFromStream()
{
    if (!m_stream)
        return OpenFailed;
    try {
        const quint16 result = LoadFromStream(*m_stream);
        if (result != OpenOk)
            CloseFile();
        return result;
    } catch (...) {
        // A damaged file leaves nothing behind: no half-read data, no held file.
        CloseFile();
        throw;
    }
}

quint16 TDevice::LoadFromStream(QIODevice &Stream)
{
    Clear();
    try {
        if (!Stream.seek(0))
            throw EDevdatError(EDevdatError::ReadError);
        ValueReader reader(Stream);
        if (!CheckFileHeader(reader))
            return OpenBadHeader;
        ReadData(reader);
    } catch (...) {
        Clear();
        throw;
    }
    Modified = false;
    return OpenOk;
}

void TDevice::SaveToStream(QIODevice &Stream)
{
    if (!Stream.isWritable())
        throw EDevdatError(EDevdatError::WriteError);
    ValueWriter writer(Stream);
    writer.writeRaw(DataFileHeader, DataFileHeaderSize);
    WriteData(writer);
    writer.flush();
    Modified = false;
    Stream.seek(0);
}

namespace {

// A new file beside the target, open for reading and writing and locked from the start. It is
// removed again unless release() hands it on.
class SaveFile
{
public:
    explicit SaveFile(const QString &target)
    {
        const QFileInfo info(target);
        const QByteArray folder = QFile::encodeName(info.absolutePath());
        const QByteArray base = QFile::encodeName(info.fileName());
        // Hidden, and unique per process and attempt: a stale one from a killed save is never
        // taken for the file itself, and two saves never share one.
        static quint32 counter = 0;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_path = folder + "/." + base + '.' + QByteArray::number(::getpid()) + '-'
                + QByteArray::number(++counter) + ".tmp";
            m_fd = g_open(m_path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            discard();
    }
    ~SaveFile() { discard(); }
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    int fd() const { return m_fd; }
    const QByteArray &path() const { return m_path; }
    // The file now lives on under its new name; the caller owns the descriptor.
    int release() { return std::exchange(m_fd, -1); }

private:
    void discard()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    QByteArray m_path;
};

// Flushes the folder's entry of a renamed file to the disk; a file system that cannot do it
// has nothing to flush.
void syncFolder(const QString &file)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The whole new file goes to a new file beside the target, reaches the disk and then takes the
// target's name in one step: whatever happens on the way (a full disk, a removed stick, a
// crash), the target is either the old file or the new one, whole. The device holds the new
// file with the lock it had from its creation.
void TDevice::replaceFile(const QString &Name)
{
    // A copy: Save passes m_fileName itself, which attaching the new file clears.
    const QString FileName = Name;
    const QString target = ReplacedFile(FileName);
    const QByteArray targetPath = QFile::encodeName(target);

    // The target as it stands: another device's (or program's) file is refused untouched; its
    // lock is held until the new file has taken its place, so no open comes in between.
    struct stat ownFile {};
    const bool haveOwn = m_stream && ::fstat(m_stream->handle(), &ownFile) == 0;
    int heldTarget = -1;
    auto closeHeld = qScopeGuard([&] {
        if (heldTarget >= 0)
            ::close(heldTarget);
    });
    struct stat targetStat {};
    bool targetExists = false;
    if (::lstat(targetPath.constData(), &targetStat) == 0) {
        targetExists = true;
        if (!S_ISREG(targetStat.st_mode))
            throw EDevdatError(EDevdatError::CreateFile, FileName);
        const bool own = haveOwn && ownFile.st_dev == targetStat.st_dev
            && ownFile.st_ino == targetStat.st_ino;
        if (!own) {
            heldTarget = ::open(
                targetPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (heldTarget >= 0 && ::flock(heldTarget, LOCK_EX | LOCK_NB) != 0)
                throw EDevdatError(EDevdatError::CreateFile, FileName);
        }
    }

    SaveFile temp(target);
    if (temp.fd() < 0)
        throw EDevdatError(EDevdatError::CreateFile, FileName);
    // The target's permissions (and owner and group, where this process may set them) carry
    // over; a new file has those of any new file, from its creation.
    if (targetExists)
        TakeReplacedFileMode(temp.fd(), target);
    QFile file;
    if (!file.open(temp.fd(), QIODevice::ReadWrite | QIODevice::Unbuffered,
            QFileDevice::DontCloseHandle))
        throw EDevdatError(EDevdatError::CreateFile, FileName);
    const bool wasModified = Modified;
    try {
        SaveToStream(file);
    } catch (const EDevdatError &) {
        Modified = wasModified;
        throw EDevdatError(EDevdatError::WriteFile, FileName);
    }
    file.close();
    if (::fsync(temp.fd()) != 0 || ::rename(temp.path().constData(), targetPath.constData()) != 0) {
        Modified = wasModified;
        throw EDevdatError(EDevdatError::WriteFile, FileName);
    }
    const int fd = temp.release();
    syncFolder(target);
    std::unique_ptr<QFile> saved = wrap(fd, true);
    if (!saved) // wrap() closed it; the file itself is saved
        throw EDevdatError(EDevdatError::OpenFile, FileName);
    attachStream(std::move(saved));
    m_fileName = QFileInfo(FileName).absoluteFilePath();
}

void TDevice::Save()
{
    if (!m_stream)
        return;
    if (!m_stream->isWritable())
        throw EDevdatError(EDevdatError::WriteError);
    replaceFile(m_fileName);
}

void TDevice::SaveToFile(const QString &FileName)
{
    replaceFile(FileName);
}

void TDevice::CloseFile()
{
    m_stream.reset();
    m_fileName.clear();
}
