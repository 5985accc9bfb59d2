// Saves that write a whole new file and then give it the name of the file they replace: which
// file that is, and what the new file takes over from it (its permissions, owner and group),
// or, when there is none, the permissions any newly created file would get.
#pragma once

#include <QString>

#include <sys/types.h>

// The file a save replaces: a symbolic link is followed (the link stays, the file it points
// to is replaced), so that the new file takes the place and the permissions of that file.
QString ReplacedFile(const QString &FileName);

// The permissions of a newly created file under this process's umask (0666 less the umask).
mode_t NewFileMode();

// Gives the new file open as Fd what the file Target, which it is about to replace, has: its
// permissions, and its owner and group as far as this user may give them. False when Target
// does not exist, so the file keeps what it has.
bool TakeReplacedFileMode(int Fd, const QString &Target);

// The same for a file written privately before it takes Target's place: with no Target, it
// gets the permissions a new file gets (NewFileMode) instead of staying private.
void GiveFinishedFileMode(int Fd, const QString &Target);
