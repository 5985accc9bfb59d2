// Version blocks from any file: the input is both a file to search for the section and a block
// to query directly.
#include "VersionInfo.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QString file
        = QDir::tempPath() + QStringLiteral("/verinfo-fuzz-%1.bin").arg(QString::number(getpid()));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    QByteArray block;
    const quint32 blockSize = GetFileVersionInfoSize(file);
    if (blockSize != 0 && !GetFileVersionInfo(file, blockSize, block))
        __builtin_trap(); // a size without a block
    QFile::remove(file);
    if (block.isEmpty())
        block = bytes;

    static const char *const paths[] = {
        "\\",
        "\\VarFileInfo\\Translation",
        "\\StringFileInfo\\040904E4\\CompanyName",
        "\\StringFileInfo\\040704E4\\FileVersion",
        "\\StringFileInfo",
    };
    for (const char *path : paths) {
        QByteArray value;
        quint32 length = 0;
        if (VerQueryValue(block, QString::fromLatin1(path), value, length)) {
            verValueText(value);
            TFixedFileInfo info;
            TFixedFileInfo::fromBytes(value, info);
        }
    }
    return 0;
}
