// Checks that every way of opening a file goes through before the file is opened, so that a
// folder, a FIFO or a device node never reaches an open() that would block or misbehave, and
// so that a failure can be told to the user with its reason.
#pragma once

#include <QString>

// The reason a file cannot be opened for reading, as the user is told it; empty when it can.
// A FIFO or device node is refused by its type alone, without being opened. With checkHeld,
// a file that another window of this program or another program holds locked is refused too.
QString fileOpenProblem(const QString &name, bool checkHeld);

// Opens a regular file for reading without ever blocking (a FIFO put in its place between a
// check and the open is refused as well). The descriptor, or -1 with the reason set.
int openRegularFileForReading(const QString &name, QString *reason);

// True when both names lead to the same file (through links, "..", another spelling).
bool isSameFile(const QString &a, const QString &b);

// The message for a file that cannot be opened: its full name and the reason, on two lines.
QString cannotOpenMessage(const QString &name, const QString &reason);

// The extension of a file name from its last '.' (with the dot), empty when a '/' follows it.
QString fileExtension(const QString &name);
