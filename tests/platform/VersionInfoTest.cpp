// Version blocks: the values the build embeds in the program and in ZelTool, a block in another
// language, and files that carry no block or a damaged one.
#include "VersionInfo.h"
#include "FileVer.h"

#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

// An unreadable file gives an empty array; the test that patches a library checks the size before
// it uses any offset.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file of the same name, so a loop can use one name for all its cases. The full path
// comes back, ready to be passed on.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
    return path;
}

// Works in two steps: the size is asked first and zero means no block, then that size goes into
// the read. Either failure gives an empty array.
QByteArray blockOf(const QString &file)
{
    QByteArray block;
    const quint32 size = GetFileVersionInfoSize(file);
    if (size == 0 || !GetFileVersionInfo(file, size, block))
        return {};
    return block;
}

TEST(FileVer, ProgramsOwnBlock)
{
    const TFileVer ver(testenv::binFile(QStringLiteral("KestrovaII")));
    EXPECT_EQ(ver.FileName, testenv::binFile(QStringLiteral("KestrovaII")));
    EXPECT_EQ(ver.CompanyName, u"Zel");
    EXPECT_EQ(ver.FileDescription, u"Interface Software");
    EXPECT_EQ(ver.FileVersion, u"4.1.3.54");
    EXPECT_EQ(ver.InternalName, u"Zel Portable Interface");
    // Asked for as "LegalCopyRight": names match without regard to case.
    EXPECT_FALSE(ver.LegalCopyright.isEmpty());
    EXPECT_EQ(ver.OriginalFilename, u"KestrovaII");
    EXPECT_EQ(ver.ProductName, u"Interface Software Kestrova II");
    EXPECT_EQ(ver.ProductVersion, u"3.2");
    // Put together from the company name and the original file name, not from the product name,
    // which has blanks and reads differently.
    EXPECT_EQ(ver.GetRegistryKey(), u"Software\\Zel\\KestrovaII");
    EXPECT_EQ(ver.versionText(), u"Ver: 4.1 Rev: 3");

    const QByteArray block = blockOf(ver.FileName);
    QByteArray value;
    quint32 length = 0;
    ASSERT_TRUE(VerQueryValue(block, QStringLiteral("\\"), value, length));
    TFixedFileInfo fixed;
    ASSERT_TRUE(TFixedFileInfo::fromBytes(value, fixed));
    // Each number packs two parts of 16 bits: 0x00040001 is 4 and 1, 0x00030036 is 3 and 54,
    // together 4.1.3.54.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00040001u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030036u);
    // The fixed part gives the product the same numbers as the file, although the text
    // ProductVersion says 3.2. The two are separate entries and need not agree.
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00040001u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00030036u);
    EXPECT_EQ(fixed.dwFileType, 1u);
    ASSERT_TRUE(VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value, length));
    EXPECT_EQ(length, 4u);
    // Two 16-bit numbers with the low byte first, 0x0409 and 0x04E4. Written as hex digits one
    // after the other they make the table name 040904E4 used in the next query.
    EXPECT_EQ(value, QByteArray("\x09\x04\xE4\x04", 4));
    // An empty value is found and has length 0, while a missing one makes the query return false.
    // Callers have to look at the result and not just at the length.
    ASSERT_TRUE(VerQueryValue(
        block, QStringLiteral("\\StringFileInfo\\040904E4\\LegalTrademarks"), value, length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(
        VerQueryValue(block, QStringLiteral("\\StringFileInfo\\040904E4\\Missing"), value, length));
}

TEST(FileVer, ZelToolBlock)
{
    const TFileVer ver(testenv::binFile(QStringLiteral("libZelTool.so")));
    EXPECT_EQ(ver.CompanyName, u"Zel");
    EXPECT_EQ(ver.FileDescription, u"Zel Tools");
    EXPECT_EQ(ver.InternalName, u"Zel Tools");
    EXPECT_EQ(ver.OriginalFilename, u"ZelTool");
    EXPECT_EQ(ver.ProductName, u"Zel Interface");
    EXPECT_EQ(ver.FileVersion, u"3.1.4.10");
    EXPECT_EQ(ver.ProductVersion, u"3.1");
    EXPECT_EQ(ver.LegalCopyright, QString());
    TFixedFileInfo fixed;
    QByteArray value;
    quint32 length = 0;
    ASSERT_TRUE(VerQueryValue(blockOf(ver.FileName), QStringLiteral("\\"), value, length));
    ASSERT_TRUE(TFixedFileInfo::fromBytes(value, fixed));
    // The library carries 2 where the program above carries 1.
    EXPECT_EQ(fixed.dwFileType, 2u);
}

TEST(FileVer, GermanTranslationIsReadUnderItsOwnTable)
{
    const QString file = testenv::binFile(QStringLiteral("libverblock_de.so"));
    // The table to read is taken from the block's own translation entry. With 040904E4 built in,
    // all these fields would be empty, as the last query shows.
    const TFileVer ver(file);
    EXPECT_EQ(ver.CompanyName, u"Zel Deutschland");
    EXPECT_EQ(ver.FileDescription, QString()); // a value of blanks
    EXPECT_EQ(ver.InternalName, QStringLiteral("Pr\u00fcfger\u00e4t")); // tab and blanks cut
    EXPECT_EQ(ver.OriginalFilename, u"ZelDe");
    EXPECT_EQ(ver.GetMajorMinor(), u"10.20");
    EXPECT_EQ(ver.GetRelease(), u"30");

    const QByteArray block = blockOf(file);
    QByteArray value;
    quint32 length = 0;
    EXPECT_TRUE(VerQueryValue(
        block, QStringLiteral("\\StringFileInfo\\040704E4\\CompanyName"), value, length));
    EXPECT_EQ(verValueText(value), u"Zel Deutschland");
    EXPECT_FALSE(VerQueryValue(
        block, QStringLiteral("\\StringFileInfo\\040904E4\\CompanyName"), value, length));
}

TEST(FileVer, VersionPartsAndRegistryKey)
{
    // The first two parts make the one text and the third the other; a fourth is ignored. With
    // fewer parts the texts get shorter: "4.1" leaves no release and "7" stands alone.
    const struct
    {
        const char *fileVersion;
        const char *majorMinor;
        const char *release;
    } versions[] = {
        { "4.1.3.54", "4.1", "3" },
        { "10.20.30.40", "10.20", "30" },
        { "1.2.3", "1.2", "3" },
        { "4.1", "4.1", "" },
        { "7", "7", "" },
        { "", "", "" },
    };
    for (const auto &v : versions) {
        // An empty file name gives an object with empty fields, which the test then fills by hand.
        // The braces matter: with round brackets the line would declare a function.
        TFileVer ver { QString() };
        ver.FileVersion = QString::fromLatin1(v.fileVersion);
        EXPECT_EQ(ver.GetMajorMinor(), QString::fromLatin1(v.majorMinor)) << v.fileVersion;
        EXPECT_EQ(ver.GetRelease(), QString::fromLatin1(v.release)) << v.fileVersion;
    }

    TFileVer ver { QString() };
    // With every field empty there is no key at all. One filled field is enough to build it, and
    // empty parts then keep their backslash: a version without a company gives both separators
    // with nothing between them.
    EXPECT_EQ(ver.GetRegistryKey(), QString());
    ver.FileVersion = QStringLiteral("1.0.0.0");
    EXPECT_EQ(ver.GetRegistryKey(), u"Software\\\\");
    ver.FileVersion.clear();
    ver.CompanyName = QStringLiteral("Zel");
    EXPECT_EQ(ver.GetRegistryKey(), u"Software\\Zel\\");
}

// A missing, foreign or damaged file gives empty fields and never more than that.
TEST(FileVer, FilesWithoutABlock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO in the plain way waits for a writer, and here none comes. The test would hang
    // if the reader did not look at the kind of file first.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The order counts, as the checks after the loop pick the missing file by index 0 and the
    // empty one by index 3.
    const QString files[] = {
        dir.filePath(QStringLiteral("missing")), dir.path(), fifo,
        writeFile(dir, QStringLiteral("empty"), {}),
        writeFile(dir, QStringLiteral("text"), "just some text, not a program\n"),
        testenv::binFile(QStringLiteral("tool_test")), // ELF, but built without a block
    };
    for (const QString &file : files) {
        const TFileVer ver(file);
        EXPECT_EQ(GetFileVersionInfoSize(file), 0u) << qPrintable(file);
        EXPECT_TRUE(ver.CompanyName.isEmpty() && ver.FileVersion.isEmpty()) << qPrintable(file);
        EXPECT_EQ(ver.GetRegistryKey(), QString());
    }
    // The name is kept for a file that exists, even an empty one, and stays empty for a missing
    // one.
    EXPECT_EQ(TFileVer(files[0]).FileName, QString());
    EXPECT_EQ(TFileVer(files[3]).FileName, files[3]);
}

// Damage to the ELF headers or to the block: a clear "no block", never a crash or a read
// outside the file.
TEST(VersionInfo, DamagedFilesGiveNoBlock)
{
    const QByteArray good = readAll(testenv::binFile(QStringLiteral("libZelTool.so")));
    // 64 bytes is the size of a 64-bit ELF header. It has to be there in full before the offsets
    // below are used.
    ASSERT_GT(good.size(), 64);
    quint64 shoff = 0;
    // At 0x28 a 64-bit ELF header holds the file offset of the section table. It is copied as it
    // stands, so the library must have the byte order of this machine.
    std::memcpy(&shoff, good.constData() + 0x28, sizeof shoff);
    // Where the block lies in the file.
    const QByteArray block = blockOf(testenv::binFile(QStringLiteral("libZelTool.so")));
    const qsizetype blockAt = good.indexOf(block);
    // Stops on -1, the block not being found, and also on 0, which a search for an empty block
    // would give.
    ASSERT_GT(blockAt, 0);

    // Works on a copy and puts in as many bytes as it takes out. Each case so has one damage, and
    // everything behind it stays at its offset.
    auto patched = [&](qsizetype at, const QByteArray &bytes) {
        QByteArray d = good;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    // The small offsets are fields of the ELF header: 4 is the class, 0x3A the size of a section
    // entry, 0x3C their number and 0x3E the index of the name table. The block starts with three
    // 16-bit words, its length first, so its key begins at blockAt + 6. A length of 2 would not
    // even cover those words.
    const struct
    {
        const char *what;
        QByteArray data;
    } cases[] = {
        { "header only", good.left(64) },
        { "cut before the section table", good.left(qsizetype(shoff) + 10) },
        { "cut inside the block", good.left(blockAt + 40) },
        { "section table beyond the end",
            patched(0x28, QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)) },
        { "entry size too small", patched(0x3A, QByteArray("\x08\x00", 2)) },
        { "string table index out of range", patched(0x3E, QByteArray("\xfe\xff", 2)) },
        { "no sections and nothing in section 0", patched(0x3C, QByteArray("\x00\x00", 2)) },
        { "class neither 32 nor 64 bit", patched(4, QByteArray("\x07", 1)) },
        { "block length beyond its section", patched(blockAt, QByteArray("\xff\xff", 2)) },
        { "block length too small", patched(blockAt, QByteArray("\x02\x00", 2)) },
        { "block key wrong", patched(blockAt + 6, QByteArray("X\0", 2)) },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        const QString file = writeFile(dir, QStringLiteral("damaged.so"), c.data);
        EXPECT_EQ(GetFileVersionInfoSize(file), 0u) << c.what;
        EXPECT_TRUE(TFileVer(file).CompanyName.isEmpty()) << c.what;
    }

    // Damage inside the block's children loses what lies behind it, nothing else breaks.
    QByteArray d = good;
    // The table name 040904E4 in UTF-16, eight characters in 16 bytes. The length is given because
    // every second byte is zero.
    const qsizetype table = d.indexOf(QByteArray("0\0004\0000\0009\0000\0004\000E\0004\0", 16));
    ASSERT_GT(table, 0);
    // The string table has the same three words before its key, so its length lies six bytes
    // ahead, low byte first. The two bytes make 0x7FF0, or 32752.
    d[table - 6] = char(0xF0); // length of the string table: larger than its parent
    d[table - 5] = char(0x7F);
    const TFileVer ver(writeFile(dir, QStringLiteral("children.so"), d));
    // The block as a whole is still found, but the table with the bad length is not entered, so
    // its texts are missing and the fields stay empty.
    EXPECT_TRUE(ver.CompanyName.isEmpty());
}

TEST(VersionInfo, BlocksOfAnySizeAreQueriedWithinTheirBounds)
{
    // The block is built in memory, without any file. The long text takes 6000 bytes, so many of
    // the cuts fall inside it.
    TVersionBlockDescription description;
    description.strings = { { QStringLiteral("CompanyName"), QStringLiteral("Zel") },
        { QStringLiteral("Long"), QString(3000, u'x') } };
    const QByteArray block = buildVersionBlock(description);
    // Every cut of a valid block is either rejected or answers from inside the bytes given.
    for (qsizetype cut = 0; cut <= block.size(); cut += 7) {
        QByteArray value;
        quint32 length = 0;
        // The step of seven is odd, so the cuts fall on odd and even lengths and also split 16-bit
        // words and characters.
        const QByteArray part = block.left(cut);
        if (VerQueryValue(
                part, QStringLiteral("\\StringFileInfo\\040904E4\\Long"), value, length)) {
            // An answer must be the whole text. A shortened one would mean that a cut value was
            // passed off as complete.
            EXPECT_EQ(verValueText(value).size(), 3000);
        }
        // The result does not matter here, as both answers are possible. The query just has to
        // come back without reading past the part.
        VerQueryValue(part, QStringLiteral("\\VarFileInfo\\Translation"), value, length);
    }
    QByteArray value;
    quint32 length = 0;
    // The path is in small letters throughout, while the block has CompanyName: table and value
    // names match without regard to case.
    ASSERT_TRUE(VerQueryValue(
        block, QStringLiteral("\\stringfileinfo\\040904e4\\companyname"), value, length));
    // For texts the length counts characters with the closing zero, so "Zel" gives 4 and not 3,
    // nor the 8 bytes it takes. verValueText cuts the zero off again.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(verValueText(value), u"Zel");
}

} // namespace
