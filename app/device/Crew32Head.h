// The run-time binding of the user-group library Crew32. The library is optional: it is
// loaded only for the duration of one call, and without it the program offers no user groups.
#pragma once

#include <QString>

// The library file in the program's own folder.
QString Crew32LibraryPath();
// True when the library at path (the program's by default) loads and exports both
// EditGrpItems and GetGrpList. The library is unloaded again in every case.
bool Crew32Available();
bool Crew32Available(const QString &libraryPath);
// Dir + "/" + "UserGrpName.TXT".
QString UserGroupFileName(const QString &Dir);
// Lets the user edit the user groups of Dir's group file in the library's own dialog.
// Nothing is reported when the library cannot be loaded or lacks the routine.
void EditUserGroups(const QString &Dir);
void EditUserGroups(const QString &Dir, const QString &libraryPath);
