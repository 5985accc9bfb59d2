// The registry file parser: any file is read or refused as damaged; a file that is read and
// written back reads the same.
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QVariant>

#include <unistd.h>

#include <cstdint>

namespace {

using Values = QMap<QString, QVariant>;

// Gives false when the key does not open or opening it throws ERegistryException, which counts as
// a refused file. The try covers the opening alone: an exception from reading a listed integer or
// string leaves this function and ends the run.
bool readKey(const QString &key, Values &values)
{
    TRegistry reg;
    try {
        if (!reg.OpenKeyReadOnly(key))
            return false;
    } catch (const ERegistryException &) {
        return false;
    }
    for (const QString &name : reg.GetValueNames()) {
        switch (reg.GetDataType(name)) {
        case TRegDataType::rdInteger:
            values.insert(name, reg.ReadInteger(name));
            break;
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            values.insert(name, reg.ReadString(name));
            break;
        default:
            // Binary values are stored as one fixed text, so comparing two maps shows a value that
            // vanished or changed type, but not changed bytes. ReadInteger must throw here; if it
            // returns, the trap is reached.
            values.insert(name, QStringLiteral("<binary>"));
            try {
                reg.ReadInteger(name);
                __builtin_trap(); // binary read as a number
            } catch (const ERegistryException &) {
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The process id in the name keeps fuzz processes running side by side off each other's file.
    static const QString folder
        = QDir::tempPath() + QStringLiteral("/regfile-fuzz-%1").arg(QString::number(getpid()));
    TRegistry::setRootFolder(TRegRoot::CurrentUser, folder);
    QDir().mkpath(folder);
    const QString file = TRegistry::rootFileName(TRegRoot::CurrentUser);
    {
        // The enclosing block closes the file, and so flushes it, before the registry code reads
        // it.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString key = QStringLiteral("Software\\Zel\\KestrovaII");
    Values before;
    if (readKey(key, before)) {
        {
            TRegistry reg;
            if (reg.OpenKey(key, false)) {
                reg.WriteInteger(QStringLiteral("FuzzMark"), 1);
                reg.CloseKey();
            }
        }
        Values after;
        if (!readKey(key, after))
            __builtin_trap(); // our own rewrite is unreadable
        // The mark leaves both maps because the input may already hold a value of that name, which
        // the write above replaces.
        after.remove(QStringLiteral("FuzzMark"));
        before.remove(QStringLiteral("FuzzMark"));
        if (before != after)
            __builtin_trap(); // the rewrite changed a value
    }
    QFile::remove(file);
    return 0;
}
