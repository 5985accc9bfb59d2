// The read-outs of one test: the user's data folder and the temporary folder are folders of
// the test's own, so that it sees what the driver writes where; both go, and the variables
// come back, when the test ends.
#pragma once

#include "TestMain.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace testenv {

class ReadOutFolder
{
public:
    ReadOutFolder()
        : ReadOutFolder(homeDir() + QStringLiteral("/readout-")
            + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
    }
    // Both below root, which goes with them.
    explicit ReadOutFolder(const QString &root)
        : m_root(root)
        , path(m_root + QStringLiteral("/share/KestrovaII/Read-outs"))
        , temporary(m_root + QStringLiteral("/tmp"))
        , m_oldData(qgetenv("XDG_DATA_HOME"))
        , m_oldTmp(qgetenv("TMPDIR"))
    {
        QDir(m_root).removeRecursively();
        QDir().mkpath(temporary);
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QStringLiteral("/share")));
        qputenv("TMPDIR", QFile::encodeName(temporary));
    }
    ~ReadOutFolder()
    {
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("TMPDIR", m_oldTmp);
        QDir(m_root).removeRecursively();
    }
    ReadOutFolder(const ReadOutFolder &) = delete;
    ReadOutFolder &operator=(const ReadOutFolder &) = delete;

    // Everything in the folder of the read-outs, and in the temporary folder.
    QStringList entries() const { return entriesOf(path); }
    QStringList temporaryEntries() const { return entriesOf(temporary); }

private:
    static QStringList entriesOf(const QString &folder)
    {
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }

    const QString m_root;

public:
    const QString path; // where the driver keeps the read-outs
    const QString temporary; // TMPDIR

private:
    const QByteArray m_oldData;
    const QByteArray m_oldTmp;
};

} // namespace testenv
