/*
 * Reads a file's version block into text fields and derives a settings key and version parts from
 * them. The constructor does all the reading: it loads the block, takes the language entry from it
 * and uses that entry to look up each string. A step that fails ends the reading early and leaves
 * the remaining fields empty. The getters work on the stored fields alone and do not touch the
 * file again.
 */
#include "FileVer.h"

#include "VersionInfo.h"

#include <QFileInfo>

TFileVer *FileVer = nullptr;

namespace {

// Blanks and control characters at either end do not belong to a value.
QString trimmedValue(const QString &s)
{
    // The two ends move towards each other and stop when they meet, so a value of blanks alone
    // becomes empty.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

TFileVer::TFileVer(const QString &fileName)
{
    ReadVersionInfo(fileName);
}

void TFileVer::ReadVersionInfo(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists() || info.isDir())
        return;
    // Set before the block is looked for, so an existing file without version data still has its
    // name here.
    FileName = fileName;
    const quint32 size = GetFileVersionInfoSize(fileName);
    if (size == 0)
        return;
    QByteArray block;
    if (!GetFileVersionInfo(fileName, size, block))
        return;

    QByteArray value;
    quint32 length = 0;
    if (!VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value, length)
        || length == 0 || value.size() < 4)
        return;
    // Language word, then code-page word; the table is named code page last.
    const quint32 entry = quint32(uchar(value[0])) | (quint32(uchar(value[1])) << 8)
        | (quint32(uchar(value[2])) << 16) | (quint32(uchar(value[3])) << 24);
    // Bytes 09 04 B0 04 give entry 0x04B00409 and swapped 0x040904B0. Only the first translation
    // entry is used.
    const quint32 swapped = (entry << 16) | (entry >> 16);
    const QString prefix
        = QStringLiteral("\\StringFileInfo\\%1\\").arg(swapped, 8, 16, QLatin1Char('0')).toUpper();

    // Ties each field to the name it is looked up by; a new field needs a row here to be filled.
    const struct
    {
        QString *field;
        const char *key;
    } entries[] = {
        { &CompanyName, "CompanyName" },
        { &FileDescription, "FileDescription" },
        { &FileVersion, "FileVersion" },
        { &InternalName, "InternalName" },
        { &LegalCopyright, "LegalCopyRight" },
        { &OriginalFilename, "OriginalFilename" },
        { &ProductName, "ProductName" },
        { &ProductVersion, "ProductVersion" },
    };
    for (const auto &e : entries) {
        // A string that is missing or empty leaves its own field empty and does not stop the ones
        // after it.
        if (VerQueryValue(block, prefix + QLatin1String(e.key), value, length) && length != 0)
            *e.field = trimmedValue(verValueText(value));
    }
}

QString TFileVer::GetRegistryKey() const
{
    // One filled field of the three is enough for a key, even if the company or file name part is
    // then empty.
    if (CompanyName.isEmpty() && OriginalFilename.isEmpty() && FileVersion.isEmpty())
        return {};
    return QStringLiteral("Software\\") + CompanyName + u'\\' + OriginalFilename;
}

QString TFileVer::GetMajorMinor() const
{
    if (FileVersion.isEmpty())
        return {};
    // Before the second '.'; a version with fewer parts is taken whole.
    const qsizetype first = FileVersion.indexOf(u'.');
    const qsizetype second = first < 0 ? -1 : FileVersion.indexOf(u'.', first + 1);
    return second < 0 ? FileVersion : FileVersion.left(second);
}

QString TFileVer::GetRelease() const
{
    if (FileVersion.isEmpty())
        return {};
    // Between the second and third '.'; without a second '.' there is no release, without a
    // third the release runs to the end.
    const qsizetype first = FileVersion.indexOf(u'.');
    const qsizetype second = first < 0 ? -1 : FileVersion.indexOf(u'.', first + 1);
    if (second < 0)
        return {};
    const qsizetype third = FileVersion.indexOf(u'.', second + 1);
    return third < 0 ? FileVersion.mid(second + 1)
                     : FileVersion.mid(second + 1, third - second - 1);
}

QString TFileVer::versionText() const
{
    // The labels stay even when both parts are empty.
    return QStringLiteral("Ver: ") + GetMajorMinor() + QStringLiteral(" Rev: ") + GetRelease();
}
