// Crew32: the user groups of the instrument's users, kept in a group file that the program
// names. Both routines have C linkage; see README.md for the file and the results.
#include "GroupDialog.h"
#include "GroupFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <cstdint>
#include <cstring>

#define CREW32_API extern "C" __attribute__((visibility("default")))

using namespace crew32;

CREW32_API int32_t EditGrpItems(const char *FileName)
{
    if (!FileName || !*FileName || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return -1;
    const QString path = QFile::decodeName(FileName);
    QList<UserGroup> groups;
    if (!readGroupFile(path, groups)) {
        QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("User Groups"),
            QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(path)));
        return -1;
    }
    GroupDialog dialog(path, groups, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

CREW32_API int32_t GetGrpList(const char *FileName, char *Buffer, int32_t Size)
{
    if (Buffer && Size > 0)
        Buffer[0] = '\0';
    if (!FileName)
        return -1;
    QList<UserGroup> groups;
    if (!readGroupFile(QFile::decodeName(FileName), groups))
        return -1;
    if (Buffer && Size > 0) {
        QByteArray names;
        for (const UserGroup &group : groups)
            names += group.name.toUtf8() + "\r\n";
        // Cut to the buffer, but never inside a character.
        qsizetype n = std::min<qsizetype>(names.size(), Size - 1);
        while (n > 0 && n < names.size() && (quint8(names[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(Buffer, names.constData(), size_t(n));
        Buffer[n] = '\0';
    }
    return int32_t(groups.size());
}
