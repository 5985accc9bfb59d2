// KestrovaII: the text a memo holds.
#include "MemoText.h"

#include "Tools.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes decoded at a time when trying UTF-8: the try ends at the first chunk with an error.
constexpr qsizetype DecodeChunk = 64 * 1024;

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// The first CR or LF of d[from..size), or size.
qsizetype nextBreak(const char16_t *d, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    // Eight characters at a time: a long text is mostly characters between breaks.
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr))));
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    while (i < size && !isBreak(d[i]))
        ++i;
    return i;
}

// Turns every CR LF, CR and LF of d[0..size) into one '\n', in place; each line after a break
// starts at `base` plus its offset, appended to starts. Returns the new size.
qsizetype joinBreaks(char16_t *d, qsizetype size, qsizetype base, std::vector<qsizetype> &starts)
{
    qsizetype read = 0;
    qsizetype write = 0;
    while (read < size) {
        const qsizetype end = nextBreak(d, read, size);
        if (write != read)
            std::memmove(d + write, d + read, size_t(end - read) * sizeof(char16_t));
        write += end - read;
        if (end == size)
            break;
        read = end + (d[end] == u'\r' && end + 1 < size && d[end + 1] == u'\n' ? 2 : 1);
        d[write++] = u'\n';
        starts.push_back(base + write);
    }
    return write;
}

// The bytes as UTF-8, or a null string when they are not valid UTF-8.
QString decodeUtf8(QByteArrayView bytes)
{
    QString text(bytes.size() + 1, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = std::min(bytes.size(), from + DecodeChunk);
        // A chunk ends before a character's continuation bytes, of which there are three at
        // most; a longer run is no UTF-8 anyway.
        for (int i = 0; i < 3 && to < bytes.size() && (quint8(bytes[to]) & 0xC0) == 0x80; ++i)
            --to;
        // A mark inside the text stays a character like the one at its start.
        QStringDecoder utf8(QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        out = utf8.appendToBuffer(out, bytes.sliced(from, to - from));
        if (utf8.hasError())
            return QString();
        from = to;
    }
    text.resize(out - text.constData());
    return text;
}

char16_t foldAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// Where `what` first occurs in text from `from` on, with a..z folded to A..Z on both sides, or
// -1 (Horspool's search: it skips ahead by up to the length of `what`).
qsizetype indexOfFolded(QStringView text, QStringView what, qsizetype from)
{
    const qsizetype m = what.size();
    std::vector<char16_t> wanted(size_t(m), 0);
    for (qsizetype i = 0; i < m; ++i)
        wanted[size_t(i)] = foldAscii(what[i].unicode());
    // The skip of a character goes by its low byte: characters that share one get the smallest
    // skip among them, which never jumps over a match.
    std::array<qsizetype, 256> skip;
    skip.fill(m);
    for (qsizetype i = 0; i + 1 < m; ++i)
        skip[wanted[size_t(i)] & 0xFF] = m - 1 - i;
    const char16_t *d = text.utf16();
    const char16_t last = wanted[size_t(m - 1)];
    for (qsizetype at = from; at + m <= text.size();) {
        const char16_t c = foldAscii(d[at + m - 1]);
        if (c == last) {
            qsizetype i = m - 2;
            while (i >= 0 && foldAscii(d[at + i]) == wanted[size_t(i)])
                --i;
            if (i < 0)
                return at;
        }
        at += skip[c & 0xFF];
    }
    return -1;
}

} // namespace

TMemoText::TMemoText()
    : m_starts { 0 }
{
}

bool TMemoText::load(QByteArrayView bytes)
{
    m_text = QString();
    m_text = decodeUtf8(bytes);
    const bool utf8 = !m_text.isNull() || bytes.isEmpty();
    if (!utf8)
        m_text = fromCp1252(bytes);
    split();
    return utf8;
}

void TMemoText::setText(QStringView text)
{
    m_text = text.toString();
    split();
}

void TMemoText::split()
{
    m_starts.resize(1);
    m_starts[0] = 0;
    // The text's memory serves as it is: the breaks only ever shrink it.
    char16_t *d = reinterpret_cast<char16_t *>(m_text.data());
    qsizetype size = joinBreaks(d, m_text.size(), 0, m_starts);
    if (size > 0 && d[size - 1] == u'\n') {
        --size;
        m_starts.pop_back();
    }
    m_text.resize(size);
    m_longest = 0;
    for (qsizetype i = 0; i < lineCount(); ++i)
        m_longest = std::max(m_longest, lineEnd(i) - lineStart(i));
}

qsizetype TMemoText::lineEnd(qsizetype line) const
{
    return line + 1 < lineCount() ? m_starts[size_t(line + 1)] - 1 : m_text.size();
}

QStringView TMemoText::line(qsizetype line) const
{
    const qsizetype start = lineStart(line);
    return QStringView(m_text).sliced(start, lineEnd(line) - start);
}

qsizetype TMemoText::lineOf(qsizetype position) const
{
    return qsizetype(
               std::upper_bound(m_starts.begin(), m_starts.end(), position) - m_starts.begin())
        - 1;
}

qsizetype TMemoText::replace(qsizetype position, qsizetype removed, QStringView inserted)
{
    std::vector<qsizetype> added;
    QString piece = inserted.toString();
    piece.resize(
        joinBreaks(reinterpret_cast<char16_t *>(piece.data()), piece.size(), position, added));
    const qsizetype first = lineOf(position);
    const qsizetype last = lineOf(position + removed);
    m_text.replace(position, removed, piece);

    const auto firstGone = m_starts.begin() + first + 1;
    const auto next = m_starts.insert(
        m_starts.erase(firstGone, firstGone + (last - first)), added.begin(), added.end());
    const qsizetype shift = piece.size() - removed;
    for (auto at = next + qsizetype(added.size()); at != m_starts.end(); ++at)
        *at += shift;
    for (qsizetype i = first; i <= first + qsizetype(added.size()); ++i)
        m_longest = std::max(m_longest, lineEnd(i) - lineStart(i));
    return piece.size();
}

qsizetype TMemoText::findLine(qsizetype from, QStringView what, bool matchCase) const
{
    from = std::max<qsizetype>(from, 0);
    if (what.isEmpty() || what.contains(u'\n') || from >= lineCount())
        return -1;
    const qsizetype at = matchCase ? QStringView(m_text).indexOf(what, lineStart(from))
                                   : indexOfFolded(m_text, what, lineStart(from));
    return at < 0 ? -1 : lineOf(at);
}

QByteArray TMemoText::encode(bool *utf8) const
{
    if (m_text.isEmpty())
        return QByteArray();
    QByteArray bytes;
    if (!*utf8) {
        bytes = toCp1252(m_text);
        // A character the code page has no byte for makes it UTF-8 rather than '?'.
        bool same = bytes.size() == m_text.size();
        for (qsizetype from = 0; same && from < bytes.size(); from += DecodeChunk) {
            const qsizetype length = std::min(DecodeChunk, bytes.size() - from);
            same = fromCp1252(QByteArrayView(bytes).sliced(from, length))
                == QStringView(m_text).sliced(from, length);
        }
        if (!same)
            *utf8 = true;
    }
    if (*utf8)
        bytes = m_text.toUtf8();

    // Every '\n' becomes CR LF, and the last line gets its break too.
    QByteArray out(bytes.size() + lineCount() + 1, Qt::Uninitialized);
    char *to = out.data();
    const char *from = bytes.constData();
    const char *const end = from + bytes.size();
    for (;;) {
        const auto *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
        const char *stop = lf ? lf : end;
        std::memcpy(to, from, size_t(stop - from));
        to += stop - from;
        *to++ = '\r';
        *to++ = '\n';
        if (!lf)
            break;
        from = lf + 1;
    }
    out.truncate(to - out.constData());
    return out;
}
