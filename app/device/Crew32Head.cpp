/*
 * Locates, probes and calls an optional shared library at run time, resolving its routines by
 * name, so the program needs no link to it.
 */
#include "Crew32Head.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

namespace {

using EditGrpItemsFn = qint32 (*)(const char *FileName);

} // namespace

QString Crew32LibraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libCrew32.so");
}

bool Crew32Available()
{
    return Crew32Available(Crew32LibraryPath());
}

bool Crew32Available(const QString &libraryPath)
{
    // QLibrary can also try name variants with a platform prefix or suffix; asking for this exact
    // file first rules them out when it is absent.
    if (!QFileInfo(libraryPath).isFile())
        return false;
    QLibrary library(libraryPath);
    if (!library.load())
        return false;
    const bool available
        = library.resolve("EditGrpItems") != nullptr && library.resolve("GetGrpList") != nullptr;
    library.unload();
    return available;
}

QString UserGroupFileName(const QString &Dir)
{
    return Dir + QStringLiteral("/UserGrpName.TXT");
}

void EditUserGroups(const QString &Dir)
{
    EditUserGroups(Dir, Crew32LibraryPath());
}

void EditUserGroups(const QString &Dir, const QString &libraryPath)
{
    QLibrary library(libraryPath);
    if (!library.load())
        return;
    if (auto edit = reinterpret_cast<EditGrpItemsFn>(library.resolve("EditGrpItems"))) {
        // The library gets a bare pointer into these bytes, so they need a named owner that lives
        // until the call returns.
        const QByteArray name = QFile::encodeName(UserGroupFileName(Dir));
        edit(name.constData());
    }
    library.unload();
}
