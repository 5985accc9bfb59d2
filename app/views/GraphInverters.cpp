// The raster layers: strokes and symbols inverted into an image each pixel once.

#include "Graph.h"
#include "GraphParts.h"

#include <QPainter>

#include <bit>

using namespace graphgeo;
using namespace graphdetail;

// ---- Inverting strokes ----------------------------------------------------------------------

TStrokeInverter::TStrokeInverter(QImage &Target)
    : m_target(Target)
{
}

TStrokeInverter::~TStrokeInverter()
{
    Flush();
}

int TStrokeInverter::Room(const QPen &Pen)
{
    // Half the width each side at most (square caps, bevel joins); a pixel more for rounding.
    const double width = std::isfinite(Pen.widthF()) ? std::max(0.0, Pen.widthF()) : 0.0;
    return int(std::min(std::ceil(width), 1e6)) + 2;
}

void TStrokeInverter::Stroke(const QPen &Pen, const QPoint *Points, int Count, QPoint Offset)
{
    if (Count <= 0 || m_target.isNull())
        return;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (int i = 0; i < Count; ++i) {
        left = std::min<int64_t>(left, Points[i].x());
        right = std::max<int64_t>(right, Points[i].x());
        top = std::min<int64_t>(top, Points[i].y());
        bottom = std::max<int64_t>(bottom, Points[i].y());
    }
    const int64_t room = Room(Pen);
    left = std::max<int64_t>(0, left + Offset.x() - room);
    top = std::max<int64_t>(0, top + Offset.y() - room);
    right = std::min<int64_t>(m_target.width() - 1, right + Offset.x() + room);
    bottom = std::min<int64_t>(m_target.height() - 1, bottom + Offset.y() + room);
    if (left > right || top > bottom)
        return;
    const QRect area { QPoint(static_cast<int>(left), static_cast<int>(top)),
        QPoint(static_cast<int>(right), static_cast<int>(bottom)) };

    if (!m_painter) {
        // Transparent until a stroke sets a pixel, and every stroke sets it opaque.
        m_scratch = QImage(m_target.size(), QImage::Format_ARGB32_Premultiplied);
        m_scratch.fill(0);
        // The fold works on the scratch's memory while the painter draws into it.
        m_scratchBits = m_scratch.bits();
        m_painter = std::make_unique<QPainter>(&m_scratch);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
    }
    if (m_pending.intersects(area))
        Flush();
    m_pending |= area;

    QPen pen = Pen;
    QColor colour = pen.color();
    colour.setAlpha(255);
    pen.setColor(colour);
    m_painter->setPen(pen);
    m_painter->setTransform(QTransform::fromTranslate(Offset.x(), Offset.y()));
    if (Count == 1)
        m_painter->drawPoint(Points[0]);
    else
        m_painter->drawPolyline(Points, Count);
}

void TStrokeInverter::Flush()
{
    if (m_pending.isEmpty() || !m_scratchBits)
        return;
    // Every pixel the strokes set (opaque, so never 0) is inverted in the target as the
    // inverting pen of that colour does it, and the scratch is transparent again.
    const qsizetype scratchLine = m_scratch.bytesPerLine();
    for (int y = m_pending.top(); y <= m_pending.bottom(); ++y) {
        uint32_t *s
            = reinterpret_cast<uint32_t *>(m_scratchBits + y * scratchLine) + m_pending.left();
        uint32_t *d = reinterpret_cast<uint32_t *>(m_target.scanLine(y)) + m_pending.left();
        const int n = m_pending.width();
        for (int x = 0; x < n; ++x) {
            const uint32_t v = s[x];
            const uint32_t set = 0u - uint32_t(v != 0);
            d[x] = (d[x] ^ (~v & set)) | (set & 0xFF000000u);
            s[x] = 0;
        }
    }
    m_pending = QRect();
}

// ---- Inverting symbols ---------------------------------------------------------------------

namespace {

// Dst[k] ^= the 64 bits of Src from bit Shift + 64 k on, for k < Words; Src holds a word more
// than those bits need.
inline void xorShifted(uint64_t *Dst, const uint64_t *Src, int Shift, int Words)
{
    Src += Shift >> 6;
    const int bit = Shift & 63;
    if (bit == 0) {
        for (int k = 0; k < Words; ++k)
            Dst[k] ^= Src[k];
        return;
    }
    for (int k = 0; k < Words; ++k)
        Dst[k] ^= (Src[k] >> bit) | (Src[k + 1] << (64 - bit));
}

} // namespace

TSymbolInverter::TSymbolInverter(const QColor &Colour, Qt::PenStyle Style, int Symbol, int Size,
    double ScaleX, double ScaleY, const QRect &Area)
    : m_area(Area)
{
    // The symbol as the inverting pen leaves it on white; every other colour in it marks the
    // bits a stamp flips.
    // A hand-edited symbol size can be any int: no sprite is that large anyway.
    const int half
        = static_cast<int>(std::min(std::ceil(Size * std::max(ScaleX, ScaleY)), 1e6)) + 2;
    m_extent = QRect(-half, -half, 2 * half + 1, 2 * half + 1);
    QImage sprite(m_extent.size(), QImage::Format_RGB32);
    sprite.fill(Qt::white);
    {
        QPainter painter(&sprite);
        painter.setTransform(QTransform(ScaleX, 0, 0, ScaleY, half, half));
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Colour, 0, Style));
        DrawGraphSymbol(painter, Symbol, QPoint(0, 0), Size);
    }
    for (int y = 0; y < sprite.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(sprite.constScanLine(y));
        for (int x = 0; x < sprite.width(); ++x) {
            const uint32_t mask = ~line[x] & 0x00FFFFFFu;
            if (mask == 0)
                continue;
            auto shade = std::find_if(m_shades.begin(), m_shades.end(),
                [mask](const Shade &s) { return s.Mask == mask; });
            if (shade == m_shades.end())
                shade = m_shades.insert(m_shades.end(), Shade { mask, {} });
            shade->Pixels.emplace_back(x, y);
        }
    }
    if (m_shades.empty() || m_area.isEmpty())
        return;
    // Centres whose symbol reaches into the area.
    m_bitsAt = QPoint(m_area.left() - m_extent.right(), m_area.top() - m_extent.bottom());
    m_bitsWidth = m_area.width() + m_extent.width() - 1;
    m_bitsHeight = m_area.height() + m_extent.height() - 1;
    m_rowWords = (m_bitsWidth + 63) / 64 + 1;
    m_bits.assign(size_t(m_rowWords) * size_t(m_bitsHeight), 0);
}

void TSymbolInverter::Add(int X, int Y)
{
    const int64_t qx = int64_t(X) - m_bitsAt.x();
    const int64_t qy = int64_t(Y) - m_bitsAt.y();
    if (qx < 0 || qx >= m_bitsWidth || qy < 0 || qy >= m_bitsHeight)
        return;
    m_bits[size_t(qy) * size_t(m_rowWords) + size_t(qx >> 6)] ^= uint64_t(1) << (qx & 63);
}

void TSymbolInverter::AddScaled(const QPoint *Points, size_t Count, double ScaleX, double ScaleY)
{
    if (m_bits.empty())
        return;
    // The bit of each page coordinate near the page, looked up instead of scaled and rounded
    // point by point; outside the bits (below 0 as well) lies every centre that cannot reach
    // the area.
    constexpr int Near = 1 << 14;
    constexpr uint32_t Far = UINT32_MAX;
    auto bitOf = [](int64_t Page, double Scale, int64_t At, int Bits) {
        int64_t pixel = 0;
        if (!roundToInt64(double(Page) * Scale, pixel))
            return Far;
        const uint64_t bit = uint64_t(pixel - At);
        return bit < uint64_t(Bits) ? uint32_t(bit) : Far;
    };
    if (m_pageColumns.empty() || m_pageScaleX != ScaleX || m_pageScaleY != ScaleY) {
        m_pageScaleX = ScaleX;
        m_pageScaleY = ScaleY;
        m_pageColumns.resize(2 * Near);
        m_pageRows.resize(2 * Near);
        for (int i = 0; i < 2 * Near; ++i) {
            m_pageColumns[size_t(i)] = bitOf(i - Near, ScaleX, m_bitsAt.x(), m_bitsWidth);
            m_pageRows[size_t(i)] = bitOf(i - Near, ScaleY, m_bitsAt.y(), m_bitsHeight);
        }
    }
    const uint32_t *const columns = m_pageColumns.data();
    const uint32_t *const rows = m_pageRows.data();
    uint64_t *const bits = m_bits.data();
    const size_t rowWords = size_t(m_rowWords);
    for (size_t i = 0; i < Count; ++i) {
        const uint32_t px = uint32_t(Points[i].x()) + uint32_t(Near);
        const uint32_t py = uint32_t(Points[i].y()) + uint32_t(Near);
        const uint32_t qx
            = px < 2 * Near ? columns[px] : bitOf(Points[i].x(), ScaleX, m_bitsAt.x(), m_bitsWidth);
        const uint32_t qy
            = py < 2 * Near ? rows[py] : bitOf(Points[i].y(), ScaleY, m_bitsAt.y(), m_bitsHeight);
        if (qx == Far || qy == Far) [[unlikely]]
            continue;
        bits[qy * rowWords + (qx >> 6)] ^= uint64_t(1) << (qx & 63);
    }
}

void TSymbolInverter::AddAll(const TSymbolInverter &Other)
{
    if (Other.m_bits.size() != m_bits.size())
        return;
    for (size_t k = 0; k < m_bits.size(); ++k)
        m_bits[k] ^= Other.m_bits[k];
}

QRect TSymbolInverter::OddCentres() const
{
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int row = 0; row < m_bitsHeight; ++row) {
        const uint64_t *words = m_bits.data() + size_t(row) * size_t(m_rowWords);
        int first = -1, last = -1;
        for (int k = 0; k < m_rowWords; ++k) {
            if (!words[k])
                continue;
            if (first < 0)
                first = k * 64 + std::countr_zero(words[k]);
            last = k * 64 + 63 - std::countl_zero(words[k]);
        }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, row);
        bottom = row;
    }
    if (left > right)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(m_bitsAt);
}

void TSymbolInverter::Apply(QImage &Target, QPoint At) const
{
    if (m_bits.empty() || Target.isNull() || Target.depth() != 32)
        return;
    const QRect inside = QRect(At, Target.size()) & m_area;
    if (inside.isEmpty())
        return;
    const int words = (inside.width() + 63) / 64;
    uchar *const bits = Target.bits();
    const qsizetype line = Target.bytesPerLine();

    // Few centres left (a sparse curve, a large target): each is stamped on its own, which
    // costs less than going over every row.
    size_t odd = 0, rowsUsed = 0;
    std::vector<uint8_t> used(size_t(m_bitsHeight), 0);
    for (int row = 0; row < m_bitsHeight; ++row) {
        const uint64_t *q = m_bits.data() + size_t(row) * size_t(m_rowWords);
        size_t count = 0;
        for (int k = 0; k < m_rowWords; ++k)
            count += size_t(std::popcount(q[k]));
        odd += count;
        rowsUsed += count > 0;
        used[size_t(row)] = count > 0;
    }
    if (odd == 0)
        return;
    if (4 * odd < size_t(inside.height()) + 2 * rowsUsed * size_t(words)) {
        for (int row = 0; row < m_bitsHeight; ++row) {
            if (!used[size_t(row)])
                continue;
            const uint64_t *q = m_bits.data() + size_t(row) * size_t(m_rowWords);
            for (int k = 0; k < m_rowWords; ++k) {
                for (uint64_t w = q[k]; w; w &= w - 1) {
                    const QPoint from
                        = m_bitsAt + m_extent.topLeft() + QPoint(k * 64 + std::countr_zero(w), row);
                    for (const Shade &shade : m_shades) {
                        for (const QPoint &p : shade.Pixels) {
                            const QPoint at = from + p;
                            if (!inside.contains(at))
                                continue;
                            uint32_t &pixel = reinterpret_cast<uint32_t *>(
                                bits + qsizetype(at.y() - At.y()) * line)[at.x() - At.x()];
                            pixel = (pixel ^ shade.Mask) | 0xFF000000u;
                        }
                    }
                }
            }
        }
        return;
    }

    // Otherwise a target pixel is flipped by a shade once for each of the shade's pixels whose
    // centre has an odd count: one row of those sums at a time, a bit per pixel.
    const uint64_t lastWord
        = inside.width() % 64 ? (uint64_t(1) << (inside.width() % 64)) - 1 : ~uint64_t(0);
    std::vector<uint64_t> flips(size_t(words), 0);
    const int shiftX = inside.left() - m_area.left() + m_extent.width() - 1;
    const int shiftY = m_area.top() - m_extent.height() + 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        uint32_t *out = reinterpret_cast<uint32_t *>(bits + qsizetype(y - At.y()) * line)
            + (inside.left() - At.x());
        for (const Shade &shade : m_shades) {
            bool any = false;
            for (const QPoint &p : shade.Pixels) {
                const int row = y - shiftY - p.y();
                if (!used[size_t(row)])
                    continue;
                if (!any)
                    std::fill(flips.begin(), flips.end(), 0);
                any = true;
                xorShifted(flips.data(), m_bits.data() + size_t(row) * size_t(m_rowWords),
                    shiftX - p.x(), words);
            }
            if (!any)
                continue;
            flips[size_t(words - 1)] &= lastWord;
            for (int k = 0; k < words; ++k) {
                for (uint64_t w = flips[size_t(k)]; w; w &= w - 1) {
                    uint32_t &pixel = out[k * 64 + std::countr_zero(w)];
                    pixel = (pixel ^ shade.Mask) | 0xFF000000u;
                }
            }
        }
    }
}
