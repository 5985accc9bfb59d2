// Version blocks in the VS_VERSIONINFO layout and the ELF section that carries them.
//
// Every node of the block is: wLength (whole node, bytes), wValueLength, wType (1 text,
// 0 binary), the key as a zero-terminated UTF-16LE text, padding to 4 bytes, the value,
// padding to 4 bytes, then the child nodes. All numbers are little-endian.
#include "VersionInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <optional>

namespace {

// Larger blocks than this are not version blocks; the limit keeps a damaged length from
// making us allocate or read half a file.
constexpr quint64 kMaxBlockSize = 64 * 1024;

// char may be signed, so the casts keep a byte such as 0xBD from spreading its sign over the high
// byte. Bytes BD 04 give 0x04BD.
quint16 le16(const char *p)
{
    return quint16(uchar(p[0]) | (uchar(p[1]) << 8));
}

// Each byte is widened to 32 unsigned bits before its shift, because a byte of 0x80 or more
// shifted by 24 would reach the sign bit of an int.
quint32 le32(const char *p)
{
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16)
        | (quint32(uchar(p[3])) << 24);
}

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
constexpr qsizetype align4(qsizetype n)
{
    return (n + 3) & ~qsizetype(3);
}

// ---- reading a block ----

struct Node
{
    qsizetype begin = 0; // offset of wLength
    qsizetype end = 0; // begin + wLength, within the parent
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype childrenBegin = 0;
};

// The node at `at`, checked to lie within [at, limit). Nothing on any inconsistency.
std::optional<Node> readNode(const QByteArray &block, qsizetype at, qsizetype limit, bool isRoot)
{
    // Six bytes are the three leading words; they must be inside the limit before they are read.
    if (at < 0 || limit > block.size() || limit - at < 6)
        return std::nullopt;
    const char *d = block.constData();
    Node n;
    n.begin = at;
    const quint16 length = le16(d + at);
    n.valueLength = le16(d + at + 2);
    n.type = le16(d + at + 4);
    // The comparison is with the room left in the parent, so a child can never reach past its
    // parent's end.
    if (length < 6 || length > limit - at)
        return std::nullopt;
    n.end = at + length;
    qsizetype p = at + 6;
    for (;;) {
        // Tested before each character, so a key without its terminating zero ends in failure at
        // the node's end instead of running into the next node.
        if (p + 2 > n.end)
            return std::nullopt;
        const quint16 c = le16(d + p);
        p += 2;
        if (c == 0)
            break;
        n.key += QChar(c);
    }
    // A node may end right after its key, with no padding counted in wLength. The clamp then gives
    // an empty value at the end instead of an offset beyond it.
    n.valueBegin = std::min(align4(p), n.end);
    // The fixed part is binary; texts count their length in characters.
    const qsizetype valueBytes
        = isRoot || n.type == 0 ? n.valueLength : qsizetype(n.valueLength) * 2;
    if (valueBytes > n.end - n.valueBegin)
        return std::nullopt;
    // The value's end comes from the byte count, while valueLength keeps the stored number, which
    // VerQueryValue hands out.
    n.valueEnd = n.valueBegin + valueBytes;
    // When childrenBegin equals end the node has no children, and findChild's loop does not start.
    n.childrenBegin = std::min(align4(n.valueEnd), n.end);
    return n;
}

// Walks the siblings in order and returns the first whose key matches. A damaged sibling ends the
// search, since its length is needed to find the next one. The walk always advances, because
// readNode refuses lengths below 6.
std::optional<Node> findChild(const QByteArray &block, const Node &parent, const QString &key)
{
    qsizetype at = parent.childrenBegin;
    while (at < parent.end) {
        const std::optional<Node> child = readNode(block, at, parent.end, false);
        if (!child)
            return std::nullopt;
        if (child->key.compare(key, Qt::CaseInsensitive) == 0)
            return child;
        // wLength leaves out the padding after a node, so the next sibling starts at the
        // rounded-up end.
        at = align4(child->end);
    }
    return std::nullopt;
}

// The limit is the whole array, so bytes after the root are tolerated. Unlike the child keys, the
// root's key must match in case too.
std::optional<Node> rootNode(const QByteArray &block)
{
    std::optional<Node> root = readNode(block, 0, block.size(), true);
    if (!root || root->key != u"VS_VERSION_INFO")
        return std::nullopt;
    return root;
}

// ---- writing a block ----

void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

void pad4(QByteArray &out)
{
    while (out.size() % 4)
        out.append('\0');
}

void putText(QByteArray &out, const QString &s)
{
    for (QChar c : s)
        put16(out, c.unicode());
    put16(out, 0);
}

// Builds one node from parts that are already finished, so callers work from the innermost node
// outwards. Padding is counted from the node's own start, which is right in the whole block only
// because every node is placed at a multiple of 4. Key "A" with text "B" takes 6 + 4 bytes, 2 of
// padding and 4 of value: wLength 16, wValueLength 2.
QByteArray node(const QString &key, quint16 type, quint16 valueLength, const QByteArray &value,
    const QByteArray &children)
{
    QByteArray out;
    put16(out, 0); // length, filled in below
    put16(out, valueLength);
    put16(out, type);
    putText(out, key);
    pad4(out);
    out += value;
    if (!children.isEmpty()) {
        pad4(out);
        out += children;
    }
    // The length is known only now, and it leaves out padding after the node, which the caller
    // adds before a following sibling.
    const quint16 length = quint16(out.size());
    out[0] = char(length & 0xFF);
    out[1] = char(length >> 8);
    return out;
}

// The order is the stored layout and must match the list in TFixedFileInfo::fromBytes. Thirteen
// fields of 4 bytes make up kSize, 52.
QByteArray fixedBytes(const TFixedFileInfo &f)
{
    QByteArray out;
    for (quint32 v : { f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
             f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags,
             f.dwFileOS, f.dwFileType, f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS })
        put32(out, v);
    return out;
}

// ---- finding the section in an ELF file ----

class ElfReader
{
public:
    // The file must be open already and outlive the reader, which keeps a reference. The size is
    // taken once, and every range check relies on it.
    explicit ElfReader(QFile &file)
        : m_file(file)
        , m_size(quint64(file.size()))
    {
    }

    // Offset and size of the named section, if the file is an ELF file that has it.
    bool findSection(const char *wanted, quint64 &offset, quint64 &size)
    {
        QByteArray ident;
        // The literal is split because "\x7FELF" would take the E as a further hex digit.
        if (!read(0, 16, ident)
            || std::memcmp(ident.constData(),
                   "\x7F"
                   "ELF",
                   4)
                != 0)
            return false;
        m_is64 = ident[4] == 2;
        if (ident[4] != 1 && ident[4] != 2)
            return false;
        if (ident[5] != 1 && ident[5] != 2)
            return false;
        // Class and byte order must be set before the first u16, u32 or u64 call, as those and the
        // header offsets below depend on them.
        m_big = ident[5] == 2;

        QByteArray header;
        if (!read(0, m_is64 ? 64 : 52, header))
            return false;
        const char *h = header.constData();
        const quint64 shoff = m_is64 ? u64(h + 0x28) : u32(h + 0x20);
        const quint16 shentsize = u16(h + (m_is64 ? 0x3A : 0x2E));
        quint64 shnum = u16(h + (m_is64 ? 0x3C : 0x30));
        quint64 shstrndx = u16(h + (m_is64 ? 0x3E : 0x32));
        const quint64 minEntry = m_is64 ? 64 : 40;
        // Offset 0 means there is no section table. Entries may be longer than the known layout,
        // as shentsize gives the step, but not shorter.
        if (shoff == 0 || shentsize < minEntry)
            return false;

        // Many sections: the real count and string-table index live in section 0.
        Section first;
        if (!section(shoff, shentsize, 0, first))
            return false;
        if (shnum == 0)
            shnum = first.size;
        if (shstrndx == 0xFFFF)
            shstrndx = first.link;
        // Bounds the loop below and makes sure that the string table's index names an existing
        // entry.
        if (shnum == 0 || shnum > 65536 || shstrndx >= shnum)
            return false;
        // Both factors are small by now, so the product cannot overflow, and the first test keeps
        // the subtraction from wrapping.
        if (shnum * shentsize > m_size || shoff > m_size - shnum * shentsize)
            return false;

        Section strtab;
        // A NOBITS section takes no room in the file, so there would be no names to read.
        if (!section(shoff, shentsize, shstrndx, strtab) || strtab.type == 8 /* NOBITS */)
            return false;
        QByteArray names;
        if (strtab.size > 1024 * 1024 || !read(strtab.offset, strtab.size, names))
            return false;

        const qsizetype wantedLen = qsizetype(std::strlen(wanted));
        // Entry 0 is reserved in ELF and never names a real section.
        for (quint64 i = 1; i < shnum; ++i) {
            Section s;
            if (!section(shoff, shentsize, i, s))
                return false;
            // The name and its zero must both fit in the table: ".fileversion" has 12 characters
            // and needs 13 bytes. Comparing the zero too keeps a longer name with the same start
            // from matching.
            if (s.name >= quint64(names.size())
                || quint64(names.size()) - s.name < quint64(wantedLen) + 1)
                continue;
            if (std::memcmp(names.constData() + s.name, wanted, size_t(wantedLen) + 1) != 0)
                continue;
            // The first section of that name decides; if its bytes do not lie within the file, the
            // search fails without trying later ones.
            if (s.type == 8 || s.offset > m_size || s.size > m_size - s.offset)
                return false;
            offset = s.offset;
            size = s.size;
            return true;
        }
        return false;
    }

private:
    struct Section
    {
        quint64 name = 0;
        quint32 type = 0;
        quint64 offset = 0;
        quint64 size = 0;
        quint32 link = 0;
    };

    // Reads one table entry, taking just the fields that findSection uses. Their places differ
    // between the 32-bit and 64-bit layouts; name and type are the same in both.
    bool section(quint64 shoff, quint64 entsize, quint64 index, Section &s)
    {
        QByteArray e;
        if (!read(shoff + index * entsize, m_is64 ? 64 : 40, e))
            return false;
        const char *p = e.constData();
        s.name = u32(p);
        s.type = u32(p + 4);
        if (m_is64) {
            s.offset = u64(p + 0x18);
            s.size = u64(p + 0x20);
            s.link = u32(p + 0x28);
        } else {
            s.offset = u32(p + 0x10);
            s.size = u32(p + 0x14);
            s.link = u32(p + 0x18);
        }
        return true;
    }

    bool read(quint64 offset, quint64 length, QByteArray &out)
    {
        // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
        // offset 90 with length 20 fails because only 10 remain.
        if (offset > m_size || length > m_size - offset || length > quint64(1) << 30)
            return false;
        if (!m_file.seek(qint64(offset)))
            return false;
        out = m_file.read(qint64(length));
        // A short read counts as failure, so callers may index up to the length they asked for.
        return quint64(out.size()) == length;
    }

    quint16 u16(const char *p) const
    {
        return m_big ? quint16((uchar(p[0]) << 8) | uchar(p[1])) : le16(p);
    }
    quint32 u32(const char *p) const
    {
        // In big-endian files the first half is the high one; u64 does the same with two u32
        // halves.
        return m_big ? (quint32(u16(p)) << 16) | u16(p + 2) : le32(p);
    }
    quint64 u64(const char *p) const
    {
        return m_big ? (quint64(u32(p)) << 32) | u32(p + 4)
                     : quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
    }

    QFile &m_file;
    quint64 m_size;
    bool m_is64 = true;
    bool m_big = false;
};

// The block of a file: the section's bytes, cut to the root node's length. Empty when none.
QByteArray readBlock(const QString &fileName)
{
    // Only regular files: opening a FIFO or a device could block or never end.
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ElfReader elf(file);
    quint64 offset = 0;
    quint64 size = 0;
    if (!elf.findSection(kVersionSectionName, offset, size) || size < 6)
        return {};
    // A longer section is cut, not refused. No root is lost by this, since a 16-bit wLength
    // reaches 65535 at most.
    size = std::min(size, kMaxBlockSize);
    if (!file.seek(qint64(offset)))
        return {};
    QByteArray bytes = file.read(qint64(size));
    if (quint64(bytes.size()) != size)
        return {};
    const std::optional<Node> root = rootNode(bytes);
    if (!root)
        return {};
    // Drops what follows the root in the section, so the reported size equals the root's wLength.
    bytes.truncate(root->end);
    return bytes;
}

} // namespace

quint32 GetFileVersionInfoSize(const QString &fileName)
{
    return quint32(readBlock(fileName).size());
}

// A size below the block's gives a truncated copy, which VerQueryValue then refuses because the
// root's length exceeds the data. On failure `data` is left unchanged.
bool GetFileVersionInfo(const QString &fileName, quint32 size, QByteArray &data)
{
    const QByteArray block = readBlock(fileName);
    if (block.isEmpty() || size == 0)
        return false;
    data = block.left(qsizetype(size));
    return true;
}

// Descends one level for each part of the path. "\" has no parts and so yields the root's own
// value. On failure neither output is touched.
bool VerQueryValue(
    const QByteArray &block, const QString &subBlock, QByteArray &value, quint32 &length)
{
    std::optional<Node> current = rootNode(block);
    if (!current)
        return false;
    for (const QString &part : subBlock.split(u'\\', Qt::SkipEmptyParts)) {
        current = findChild(block, *current, part);
        if (!current)
            return false;
    }
    value = block.mid(current->valueBegin, current->valueEnd - current->valueBegin);
    length = current->valueLength;
    return true;
}

// Also stops at the end of the value, so a text stored without its zero is read whole; an odd last
// byte is ignored.
QString verValueText(const QByteArray &value)
{
    QString text;
    for (qsizetype i = 0; i + 1 < value.size(); i += 2) {
        const quint16 c = le16(value.constData() + i);
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

// Too few bytes leave `info` unchanged, but a wrong signature is found only after all fields have
// been overwritten.
bool TFixedFileInfo::fromBytes(const QByteArray &bytes, TFixedFileInfo &info)
{
    if (bytes.size() < kSize)
        return false;
    const char *p = bytes.constData();
    quint32 *fields[] = { &info.dwSignature, &info.dwStrucVersion, &info.dwFileVersionMS,
        &info.dwFileVersionLS, &info.dwProductVersionMS, &info.dwProductVersionLS,
        &info.dwFileFlagsMask, &info.dwFileFlags, &info.dwFileOS, &info.dwFileType,
        &info.dwFileSubtype, &info.dwFileDateMS, &info.dwFileDateLS };
    for (int i = 0; i < 13; ++i)
        *fields[i] = le32(p + 4 * i);
    return info.dwSignature == 0xFEEF04BD;
}

QByteArray buildVersionBlock(const TVersionBlockDescription &description)
{
    TFixedFileInfo fixed;
    fixed.dwFileVersionMS
        = (quint32(description.fileVersion[0]) << 16) | description.fileVersion[1];
    fixed.dwFileVersionLS
        = (quint32(description.fileVersion[2]) << 16) | description.fileVersion[3];
    fixed.dwProductVersionMS
        = (quint32(description.productVersion[0]) << 16) | description.productVersion[1];
    fixed.dwProductVersionLS
        = (quint32(description.productVersion[2]) << 16) | description.productVersion[3];
    fixed.dwFileType = description.fileType;

    QByteArray strings;
    for (const auto &[key, text] : description.strings) {
        QByteArray value;
        putText(value, text);
        // Padding goes before each string, not after, so the table's length ends with the last
        // string's own bytes.
        pad4(strings);
        // An empty text is stored without characters, as resource compilers do.
        strings += node(key, 1, text.isEmpty() ? 0 : quint16(text.size() + 1),
            text.isEmpty() ? QByteArray() : value, {});
    }
    // The table's key is both numbers as four hex digits each: 0x0409 and 0x04E4 give "040904E4".
    const QString tableName = QStringLiteral("%1%2")
                                  .arg(description.language, 4, 16, QLatin1Char('0'))
                                  .arg(description.codePage, 4, 16, QLatin1Char('0'))
                                  .toUpper();
    const QByteArray table = node(tableName, 1, 0, {}, strings);
    const QByteArray stringInfo = node(QStringLiteral("StringFileInfo"), 1, 0, {}, table);

    QByteArray translation;
    put16(translation, description.language);
    put16(translation, description.codePage);
    // This value is binary, so its length of 4 counts bytes: two words, the language first.
    const QByteArray var = node(QStringLiteral("Translation"), 0, 4, translation, {});
    const QByteArray varInfo = node(QStringLiteral("VarFileInfo"), 1, 0, {}, var);

    QByteArray children = stringInfo;
    pad4(children);
    children += varInfo;
    return node(
        QStringLiteral("VS_VERSION_INFO"), 0, TFixedFileInfo::kSize, fixedBytes(fixed), children);
}

bool parseVersionQuad(const QString &text, std::array<quint16, 4> &quad)
{
    // Cleared first so that missing parts read as 0; after a failure the parts before the bad one
    // remain set.
    quad = {};
    const QStringList parts = text.split(u'.');
    if (parts.size() > 4)
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        // An empty part fails here, so "", "4." and "4..1" are all refused.
        const uint v = parts[i].toUInt(&ok);
        if (!ok || v > 0xFFFF)
            return false;
        quad[size_t(i)] = quint16(v);
    }
    return true;
}
