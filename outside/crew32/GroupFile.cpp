/*
 * Converts between the group file's bytes and a list of groups, and reads and writes that file.
 * Parsing is lenient about spaces, blank lines and line ends, while formatting escapes nothing, so
 * separators inside names must be ruled out by the caller.
 */
#include "GroupFile.h"

#include <QFile>
#include <QSaveFile>

namespace crew32 {

QList<UserGroup> parseGroups(const QByteArray &bytes)
{
    QList<UserGroup> groups;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        UserGroup group;
        // Only the first "=" splits, and a line without one is a group with no members. "A=x, ,y"
        // gives group A with x and y.
        const qsizetype at = line.indexOf('=');
        group.name = QString::fromUtf8(at < 0 ? line : line.left(at)).trimmed();
        if (at >= 0) {
            for (const QByteArray &member : line.mid(at + 1).split(',')) {
                const QString name = QString::fromUtf8(member).trimmed();
                if (!name.isEmpty())
                    group.members.append(name);
            }
        }
        groups.append(group);
    }
    return groups;
}

QByteArray formatGroups(const QList<UserGroup> &groups)
{
    QByteArray out;
    for (const UserGroup &group : groups) {
        out += group.name.toUtf8() + '=' + group.members.join(QLatin1Char(',')).toUtf8();
        out += "\r\n";
    }
    return out;
}

bool readGroupFile(const QString &path, QList<UserGroup> &groups)
{
    QFile file(path);
    if (!file.exists()) {
        groups.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Assigned only after a complete read, so a failure leaves the caller's list as it was.
    groups = parseGroups(bytes);
    return true;
}

bool writeGroupFile(const QString &path, const QList<UserGroup> &groups)
{
    QSaveFile file(path);
    const QByteArray bytes = formatGroups(groups);
    // The commit comes last and only after a full write; without it the old file stays.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace crew32
