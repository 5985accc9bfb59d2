// The curve walk's parts: one curve's state while its rows are walked, a block of rows with
// their mapping, and the walker that holds the page and pixel mappings of one build.
#pragma once

#include "GraphParts.h"

#include <QTransform>

namespace graphdetail {

// One curve while the rows are walked.
struct CurveWork
{
    const TDLSpHead *Channel = nullptr;
    bool Scaled = false;
    LinearMap YMap;
    SymbolSpacing Symbols;
    CurvePicture Picture;
    ColumnReducer Reducer;
    bool PenDown = false;
    bool Stopped = false;
    // Plain values from Low to High map to page y and pixel y without leaving 32 bits, each
    // mapping never falling as the value rises (or never rising): a pixel column's extremes
    // come from its extreme values. Two values on one pixel lie less than Near apart.
    bool ByValue = false;
    double Low = 0, High = 0, Near = 0;
    // The session being walked: its values, and whether they still lie beside the row keys
    // (one value per key, same order), else the cursor finds them by key.
    const TValueList *List = nullptr;
    int ListCount = 0;
    bool Beside = false;
    ValueCursor Cursor { nullptr };

    void penUp()
    {
        if (!PenDown)
            return;
        Reducer.flush(Picture.Points);
        Picture.PieceEnds.push_back(int(Picture.Points.size()));
        PenDown = false;
    }

    void startSession(const TValueList *Values, bool KeysAscend)
    {
        List = Values;
        ListCount = Values ? Values->Count() : 0;
        Beside = KeysAscend && ListCount > 0;
        Cursor = ValueCursor(Values);
    }

    // The value of row I with key Key: the one the cursor would find. Beside the keys that is
    // the value at the same index as long as the times agree and none repeats; from the first
    // row where that fails on, the cursor looks it up.
    const TDLValue *value(int I, qint32 Key)
    {
        if (Beside) [[likely]] {
            if (I < ListCount) {
                const TDLValue &v = (*List)[I];
                if (v.GetTime() == Key && (I + 1 >= ListCount || (*List)[I + 1].GetTime() != Key))
                    [[likely]]
                    return &v;
            }
            // The cursor walks from the start: every time before this row's is smaller.
            Beside = false;
        }
        return Cursor.find(Key);
    }
};

// The rows of one session, a block at a time: their keys, their x on the page and in pixels.
struct RowBlock
{
    static constexpr int Size = 1024;
    int Count = 0;
    std::array<qint32, Size> Key {};
    // Each row's x, pixel x and whether its x fits, once Detailed.
    bool Detailed = false;
    std::array<int32_t, Size> X {};
    std::array<int32_t, Size> PixelX {};
    std::array<bool, Size> Fits {};
    // Where the keys ascend on an upright page: the first row whose x does not fit (or
    // Count), and for the rows before it, of the run of rows in the row's pixel column, its
    // end, its pixel x and its least and greatest x.
    bool Columns = false;
    int FitsUntil = 0;
    std::array<int, Size> ColumnEnd {};
    std::array<int32_t, Size> ColumnPixel {};
    std::array<int32_t, Size> ColumnLeft {};
    std::array<int32_t, Size> ColumnRight {};
};

// One curve's points of a block: their page y and pixel, and whether the row has a number.
struct PointBlock
{
    std::array<int32_t, RowBlock::Size> Y {};
    std::array<int32_t, RowBlock::Size> PixelX {};
    std::array<int32_t, RowBlock::Size> PixelY {};
    std::array<bool, RowBlock::Size> Number {};
    std::array<double, RowBlock::Size> Value {}; // the plain numbers, one after the other
};

// The fixed terms of one walk over the rows: the time map, the page's map onto the target's
// pixels, the symbol spacing and the curves' settings.
class CurveWalker
{
public:
    CurveWalker(const TDevice &Device, int Rows, const CacheKey &Key, const TGraphRect &Plot,
        const QTransform &ToPixels, const SymbolSpacing &Symbols, QSize Page,
        const std::atomic<bool> *Stop);

    // The selected sessions of the rows, as they are walked.
    const TDevice &Device;
    const int Rows;
    // Set while the walk is to end as soon as it can (a cancelled print).
    const std::atomic<bool> *const Stop;
    bool stopped() const { return Stop && Stop->load(std::memory_order_relaxed); }
    // Curve I of the key, ready to walk from the first row.
    void prepare(CurveWork &w, size_t i) const;
    // One curve over a block of rows, the first of them row First of its session.
    void walkBlock(CurveWork &w, RowBlock &rows, PointBlock &points, int first) const;
    // The pixel columns of a block whose keys ascend on an upright page.
    void findColumns(RowBlock &rows) const;

    // A coordinate of the page in whole pixels of the target, as the page mapping rounds it.
    static int pixel(double v)
    {
        constexpr int64_t limit = int64_t(1) << 30;
        int64_t p = 0;
        if (!roundToInt64(v, p))
            p = limit;
        return int(std::clamp(p, -limit, limit));
    }
    // A row's x, as the page maps its key; false if it does not fit.
    bool rowX(qint32 Key, int32_t &X) const
    {
        return fastCurveX(double(Key) * xmap.Scale + xmap.Offset, X);
    }

    const CacheKey &Key;
    const TGraphRect Plot;
    const LinearMap xmap;
    const double m11, m12, m21, m22, dx, dy;
    const SymbolSpacing Symbols;
    const QSize Page;
    // Without rotation or shear the pixel x depends on the row alone and the pixel y on the
    // value alone: 0 * y and 0 * x add nothing to the sums.
    const bool axisAligned;
    const bool layered;
    const int symSize;
    const int symDelta;

private:
    void walkRows(CurveWork &w, const RowBlock &rows, PointBlock &p, int first, int From) const;
    int walkColumns(CurveWork &w, const RowBlock &rows, PointBlock &points, int first) const;
    void detailRows(RowBlock &rows) const;
};

} // namespace graphdetail
