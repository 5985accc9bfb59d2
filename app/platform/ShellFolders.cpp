/*
 * Asks Qt for both folders on each call and keeps nothing.
 */
#include "ShellFolders.h"

#include <QCoreApplication>
#include <QStandardPaths>

QString personalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}
