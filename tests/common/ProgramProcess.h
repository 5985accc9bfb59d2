// The program started as a process of its own, as the desktop starts it: a quiet start (no
// question at start-up), data files for it to open, and the lock that shows it holds one.
#pragma once

#include "Devdat.h"
#include "Registry.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testenv {

// A data file the program opens.
inline QString writeDataFile(const QString &name)
{
    TDevice device;
    device.DeviceId = QByteArrayView("KII");
    device.SaveToFile(name);
    return name;
}

// A data window holds its file locked; seeing the lock from here shows the file was opened.
inline bool lockedByAnotherProcess(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// The running program answers on its socket. The socket file alone says nothing: a program
// that was killed leaves its file behind.
inline bool programAnswers(const QString &socket)
{
    QLocalSocket probe;
    probe.connectToServer(socket);
    return probe.waitForConnected(1000);
}

// The program started in this home asks nothing: not about the desktop's file types, and its
// data and online folders exist.
inline void prepareQuietStart()
{
    TRegistry reg(TRegRoot::CurrentUser);
    if (reg.OpenKey(QStringLiteral("Software\\Zel\\KestrovaII"), true)) {
        reg.WriteBool(QStringLiteral("NoReg"), true);
        reg.CloseKey();
    }
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII/online"));
}

// The program (or another command) as a process that ends with the object.
class ProgramProcess
{
public:
    explicit ProgramProcess(const QStringList &arguments,
        const QString &program = binFile(QStringLiteral("KestrovaII")))
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
    }
    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace testenv
