// The registry of the settings in a scratch folder: a fixture for the tests of the settings
// store and the options dialog, with the program's version block loaded (it names the key) and
// the settings at their defaults.
#pragma once

#include "FileVer.h"
#include "Registry.h"
#include "Settings.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace testenv {

// While it lives, the settings files are used as an ordinary user who owns them would use them:
// their permission bits decide what may be read and written, also for root, whom the file
// system lets do anything (the tests run as root in CI). For anyone else the file system
// decides, as it always does.
class OrdinaryUserAccess
{
public:
    OrdinaryUserAccess()
    {
        if (::geteuid() != 0)
            return;
        TRegistry::setAccessCheck([](const QString &path, QIODevice::OpenMode mode) {
            const QFileInfo info(path);
            return (!(mode & QIODevice::ReadOnly) || info.permission(QFileDevice::ReadOwner))
                && (!(mode & QIODevice::WriteOnly) || info.permission(QFileDevice::WriteOwner));
        });
    }
    ~OrdinaryUserAccess() { TRegistry::setAccessCheck(nullptr); }
    OrdinaryUserAccess(const OrdinaryUserAccess &) = delete;
    OrdinaryUserAccess &operator=(const OrdinaryUserAccess &) = delete;
};

// The program's key, under both roots.
inline const QString ProgramKey = QStringLiteral("Software\\Zel\\KestrovaII");

// The main window's placement as it was stored under the program's key.
inline QRect storedPlacement()
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(FileVer->GetRegistryKey()))
        return {};
    return QRect(reg.ReadInteger(QStringLiteral("PosX")), reg.ReadInteger(QStringLiteral("PosY")),
        reg.ReadInteger(QStringLiteral("SizeWidth")), reg.ReadInteger(QStringLiteral("SizeHeight")));
}

class ScratchRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TRegistry::setRootFolder(TRegRoot::CurrentUser, m_dir.filePath(QStringLiteral("user")));
        TRegistry::setRootFolder(TRegRoot::LocalMachine, m_dir.filePath(QStringLiteral("machine")));
        if (!FileVer)
            FileVer = new TFileVer(binFile(QStringLiteral("KestrovaII")));
        ASSERT_EQ(FileVer->GetRegistryKey(), ProgramKey);
        resetSettingsToDefaults();
    }
    void TearDown() override
    {
        TRegistry::setRootFolder(TRegRoot::CurrentUser, {});
        TRegistry::setRootFolder(TRegRoot::LocalMachine, {});
    }

    static void store(
        TRegRoot root, const QString &key, const std::function<void(TRegistry &)> &write)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        write(reg);
        reg.CloseKey();
    }

    // A stored value, or an invalid variant when the key or value is missing.
    static QVariant stored(TRegRoot root, const QString &key, const QString &name)
    {
        TRegistry reg(root);
        if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name))
            return {};
        if (reg.GetDataType(name) == TRegDataType::rdInteger)
            return reg.ReadInteger(name);
        return reg.ReadString(name);
    }

    // Data and online folders that exist, stored as the settings name them, so that creating
    // the options dialog asks nothing. Returns the data folder.
    QString storeDataFolders()
    {
        const QString data = m_dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/online"));
        store(TRegRoot::CurrentUser, ProgramKey, [&](TRegistry &r) {
            r.WriteString(QStringLiteral("DataDir"), data);
            r.WriteString(QStringLiteral("OnlDir"), data + QStringLiteral("/online"));
        });
        return data;
    }

    QTemporaryDir m_dir;
};

} // namespace testenv
