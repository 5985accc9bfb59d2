// The data file of a device: exclusive open with the read-only fallback, load, save in place,
// save under a new name, close.
#include "Devdat.h"
#include "DevdatStream.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    m_savedSize = Stream.pos();
    Modified = false;
    Stream.seek(0);
}

void TDevice::Save()
{
    if (!m_stream)
        return;
    if (!m_stream->seek(0))
        throw EDevdatError(EDevdatError::WriteError);
    SaveToStream(*m_stream);
}

void TDevice::SaveToFile(const QString &FileName)
{
    CloseFile();
    // Created (or emptied) only once it is ours alone: a file that another device holds stays
    // untouched. The open file is then kept as it is, so no other open can come in between.
    const QByteArray path = QFile::encodeName(FileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        throw EDevdatError(EDevdatError::CreateFile, FileName);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw EDevdatError(EDevdatError::CreateFile, FileName);
    }
    std::unique_ptr<QFile> file = wrap(fd, true);
    if (!file)
        throw EDevdatError(EDevdatError::OpenFile, FileName);
    // The old bytes are overwritten and the rest cut off afterwards: emptying the file first
    // would make the system wait for the old contents to reach the disk. A failed write still
    // leaves only what was written, as a file created empty would.
    try {
        SaveToStream(*file);
    } catch (...) {
        file->resize(file->pos());
        throw; // the new file is closed: the device then holds none
    }
    if (!file->resize(m_savedSize))
        throw EDevdatError(EDevdatError::WriteError);
    m_stream = std::move(file);
}

void TDevice::CloseFile()
{
    m_stream.reset();
}
