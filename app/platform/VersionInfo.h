// Version blocks: the build stores a block in the layout of a Windows VS_VERSIONINFO resource
// in the ELF section ".fileversion" of the program and of ZelTool; these calls find it in any
// named file and pick values out of it by their sub-block path. A file that is missing, not
// ELF, damaged or without the section simply has no version block.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <cstdint>

inline constexpr char kVersionSectionName[] = ".fileversion";

// Size in bytes of the version block of `fileName`; 0 when it has none.
quint32 GetFileVersionInfoSize(const QString &fileName);
// Reads up to `size` bytes of the block into `data`; false when the file has no block.
bool GetFileVersionInfo(const QString &fileName, quint32 size, QByteArray &data);

// Looks up a value in a block: "\" gives the fixed part (52 bytes), "\VarFileInfo\Translation"
// the translation table, "\StringFileInfo\040904E4\CompanyName" a text. Names compare without
// regard to case. `value` receives the raw bytes (texts as UTF-16LE, terminator included when
// stored); `length` is the stored value length: characters for texts, bytes otherwise.
bool VerQueryValue(
    const QByteArray &block, const QString &subBlock, QByteArray &value, quint32 &length);
// The text of a UTF-16LE value up to its first zero.
QString verValueText(const QByteArray &value);

// The fixed part (VS_FIXEDFILEINFO).
struct TFixedFileInfo
{
    quint32 dwSignature = 0xFEEF04BD;
    quint32 dwStrucVersion = 0x00010000;
    quint32 dwFileVersionMS = 0;
    quint32 dwFileVersionLS = 0;
    quint32 dwProductVersionMS = 0;
    quint32 dwProductVersionLS = 0;
    quint32 dwFileFlagsMask = 0x3F;
    quint32 dwFileFlags = 0;
    quint32 dwFileOS = 0x00040004; // VOS_NT_WINDOWS32
    quint32 dwFileType = 1; // 1 application, 2 library
    quint32 dwFileSubtype = 0;
    quint32 dwFileDateMS = 0;
    quint32 dwFileDateLS = 0;

    static constexpr int kSize = 52;
    // False when `bytes` is too short or lacks the signature.
    static bool fromBytes(const QByteArray &bytes, TFixedFileInfo &info);
};

// What the build puts into a block.
struct TVersionBlockDescription
{
    std::array<quint16, 4> fileVersion {};
    std::array<quint16, 4> productVersion {};
    quint32 fileType = 1;
    quint16 language = 0x0409;
    quint16 codePage = 0x04E4;
    QList<QPair<QString, QString>> strings; // key, value, in this order
};

QByteArray buildVersionBlock(const TVersionBlockDescription &description);
// "4.1.3.54" -> {4, 1, 3, 54}; missing parts are 0. False when a part is not a number.
bool parseVersionQuad(const QString &text, std::array<quint16, 4> &quad);
