// The user-group file: one group per line, "NAME=MEMBER,MEMBER,...", UTF-8, CR LF.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace crew32 {

struct UserGroup
{
    QString name;
    QStringList members;
};

QList<UserGroup> parseGroups(const QByteArray &bytes);
QByteArray formatGroups(const QList<UserGroup> &groups);

// Reads the file; a file that does not exist is an empty list. False when it exists but
// cannot be read.
bool readGroupFile(const QString &path, QList<UserGroup> &groups);
// Writes the whole file through a temporary one, so a failure leaves the old file.
bool writeGroupFile(const QString &path, const QList<UserGroup> &groups);

} // namespace crew32
