// Autoscale: each column's range over the selected rows, rounded to the curve's steps.
#include "Graph.h"
#include "GraphParts.h"
#include "ThreadWork.h"

using namespace graphgeo;
using namespace graphdetail;

namespace {

// One column's extremes while the rows are walked. A cache line each: threads change the
// extremes of neighbouring columns at the same time.
struct alignas(64) Extremes
{
    int Column = 0;
    TDLSpHead *Channel = nullptr;
    bool TimeColumn = false;
    bool Scaled = false;
    bool Seeded = false;
    double Lo = 0;
    double Hi = 0;
    // Infinities left out before the first number of a value column read as it stands: once
    // the column holds a number they are taken (and the column is scaled again without them).
    bool LeftOutLow = false;
    bool LeftOutHigh = false;

    // Only finite numbers: an infinity or a value that is not a number would leave the axis
    // without a scale.
    void take(double v)
    {
        if (!std::isfinite(v))
            return;
        if (!Seeded) {
            Lo = Hi = v;
            Seeded = true;
            return;
        }
        if (v > Hi)
            Hi = v;
        if (v < Lo)
            Lo = v;
    }

    void leaveOut(double v)
    {
        LeftOutLow |= v == -std::numeric_limits<double>::infinity();
        LeftOutHigh |= v == std::numeric_limits<double>::infinity();
    }

    // The extremes of the rows after those taken so far, walked on their own: what one walk
    // over all the rows would have found, the earlier of equal values kept.
    void join(const Extremes &Later)
    {
        if (Seeded && Later.LeftOutLow)
            Lo = -std::numeric_limits<double>::infinity();
        if (Seeded && Later.LeftOutHigh)
            Hi = std::numeric_limits<double>::infinity();
        if (!Later.Seeded)
            return;
        if (!Seeded) {
            Seeded = true;
            Lo = Later.Lo;
            Hi = Later.Hi;
            return;
        }
        Hi = Later.Hi > Hi ? Later.Hi : Hi;
        Lo = Later.Lo < Lo ? Later.Lo : Lo;
    }
};

// The columns autoscale sets: the time column and every active curve, unless in manual mode.
struct ScaledColumns
{
    std::vector<Extremes> Columns;
    bool HasKeyColumn = false; // column 0 is scaled by its own row keys
    size_t KeyColumn = 0;
};

ScaledColumns columnsToScale(const TDevice &Device, int ColumnCount)
{
    ScaledColumns scaled;
    for (int c = 0; c < ColumnCount; ++c) {
        TDLSpHead *channel = Device.GetChannel(c);
        if (!channel)
            continue;
        const bool timeColumn = channel->GetChannelType() == 0;
        // Manual limits that are not finite numbers or that enclose nothing are refused: the
        // column is scaled from its values instead. Only a damaged file has the first; the
        // second comes with every mode past manual, whose limits the file does not hold.
        const bool manual = channel->ScaleMode >= 2 && std::isfinite(channel->AxisMin)
            && std::isfinite(channel->AxisMax) && channel->AxisMin != channel->AxisMax;
        if ((!timeColumn && !isActiveCurve(channel)) || manual)
            continue;
        Extremes e;
        e.Column = c;
        e.Channel = channel;
        e.TimeColumn = timeColumn;
        e.Scaled = channel->IsScaled();
        if (c == 0) {
            scaled.HasKeyColumn = true;
            scaled.KeyColumn = scaled.Columns.size();
        }
        scaled.Columns.push_back(e);
    }
    return scaled;
}

// Whether the values of rows From .. To - 1 each lie at their row's key, their extremes taken
// into Lo and Hi as takeSeeded takes them, whatever the answer. One pass in row order: the
// differences from the keys are gathered by bits, and four rows a turn take fewer branches per
// value.
bool takeAtKeys(const TDLValue *Values, const qint32 *Key, int From, int To, double &Lo, double &Hi)
{
    quint32 differ = 0;
    auto take = [&](int i) {
        differ |= quint32(Values[i].GetTime() ^ Key[i]);
        takeSeeded(Values[i], Lo, Hi);
    };
    int i = From;
    for (; i + 4 <= To; i += 4) {
        take(i);
        take(i + 1);
        take(i + 2);
        take(i + 3);
    }
    for (; i < To; ++i)
        take(i);
    return differ == 0;
}

// Whether the values of rows From .. To - 1 each lie at their row's key.
bool atKeys(const TDLValue *Values, const qint32 *Key, int From, int To)
{
    quint32 differ = 0;
    for (int i = From; i < To; ++i)
        differ |= quint32(Values[i].GetTime() ^ Key[i]);
    return differ == 0;
}

// Some columns over a stretch of sessions. A column shares nothing with the others but what it
// reads and takes its values in the same order however the columns are grouped, so groups of
// them can be scaled side by side; and a session's rows are walked on their own, so stretches
// of sessions can be scaled apart and joined.
void scaleGroup(const TDevice &Device, int Rows, ScaledColumns &Scaled,
    const std::vector<size_t> &Group, SessionStretch Sessions)
{
    // Session by session: header rows count for nothing (in column 0 they repeat the first
    // time of their session, elsewhere they hold no value), and neither do rows without a row
    // key.
    auto takeValue = [](Extremes &e, const TDLValue &value) {
        if (value.GetValueType() == ValueFloat)
            e.take(e.Scaled ? cellNumber(*e.Channel, value) : value.GetFloat());
        else if (value.GetValueType() == ValueInteger)
            e.take(value.GetInteger());
    };
    // Values in row order, as takeValue takes them one by one.
    auto takeValues = [&](Extremes &e, const TDLValue *Values, int Count) {
        int i = 0;
        for (; i < Count && (!e.Seeded || e.Scaled); ++i) {
            takeValue(e, Values[i]);
            if (!e.Scaled && Values[i].GetValueType() == ValueFloat)
                e.leaveOut(Values[i].GetFloat());
        }
        for (; i < Count; ++i)
            takeSeeded(Values[i], e.Lo, e.Hi);
    };
    struct Walk
    {
        const TValueList *List = nullptr;
        const TDLValue *Values = nullptr;
        int Count = 0;
        int Beside = 0; // rows that may hold their value beside their key
        bool Done = true;
    };
    std::vector<Walk> walks(Scaled.Columns.size());
    std::vector<qint32> keyNumbers; // the row keys of a session as plain numbers
    size_t session = 0;
    forEachSessionKeys(Device, Rows, [&](qint32 sessionNo, const TDLValue *keys, int count) {
        if (!Sessions.holds(session++))
            return;
        // The keys as numbers, whether they are all whole numbers and whether they ascend, in
        // one pass.
        keyNumbers.resize(size_t(count));
        qint32 *key = keyNumbers.data();
        key[0] = keys[0].GetInteger();
        bool integers = keys[0].GetValueType() == ValueInteger;
        bool ascending = true;
        for (int i = 1; i < count; ++i) {
            key[i] = keys[i].GetInteger();
            integers &= keys[i].GetValueType() == ValueInteger;
            ascending &= key[i - 1] < key[i];
        }
        for (const size_t c : Group) {
            Extremes &e = Scaled.Columns[c];
            Walk &w = walks[c];
            w = Walk();
            if (c == Scaled.KeyColumn && Scaled.HasKeyColumn) {
                if (ascending && integers) {
                    // Ascending whole numbers: the first is the lowest, the last the
                    // highest.
                    e.take(keys[0].GetInteger());
                    e.take(keys[count - 1].GetInteger());
                    continue;
                }
                for (int i = 0; i < count; ++i) {
                    if (keys[i].GetValueType() == ValueFloat
                        || keys[i].GetValueType() == ValueInteger)
                        e.take(keys[i].GetInteger());
                }
                continue;
            }
            w.List = sessionList(e.Channel, sessionNo);
            if (!w.List)
                continue;
            w.Count = w.List->Count();
            w.Values = w.Count > 0 ? &(*w.List)[0] : nullptr;
            w.Done = false;
            // Most channels hold one value per row key, in the same order: walk them side
            // by side (what the cursor would find as long as the keys ascend, the times
            // agree and none repeats); from the first difference on, look each key up.
            w.Beside = ascending && w.Values ? std::min(count, w.Count) : 0;
        }
        // The cursor walks from the start: every time before row From's is smaller.
        auto lookUp = [&](size_t c, int From) {
            ValueCursor cursor(walks[c].List);
            for (int i = From; i < count; ++i) {
                if (const TDLValue *value = cursor.find(key[i]))
                    takeValue(Scaled.Columns[c], *value);
            }
        };
        // The rows beside their keys from row First on, a piece at a time: returns the first
        // row that is not (the cursor looks it up and every later one), or End when all are.
        // A row lies beside its key while its time agrees and the next row's time differs.
        auto walkBeside = [&](Extremes &e, const Walk &w, int First, int End) {
            constexpr int Piece = 4096;
            const TDLValue *values = w.Values;
            for (int first = First; first < End; first += Piece) {
                const int end = std::min(first + Piece, End);
                // Usually every time agrees: the extremes are then taken in the same pass.
                const bool trial = e.Seeded && !e.Scaled;
                double lo = e.Lo, hi = e.Hi;
                const bool agree = trial ? takeAtKeys(values, key, first, end, lo, hi)
                                         : atKeys(values, key, first, end);
                // The keys ascend: a row whose time repeats the time before it disagrees with
                // its own key, so the piece's last row is not beside its key either when the
                // row after it repeats its time. (This is how a piece ends before a repeat at
                // the start of the next one.)
                const bool repeated
                    = end < w.Count && values[end].GetTime() == values[end - 1].GetTime();
                if (agree && !repeated) {
                    if (trial) {
                        e.Lo = lo;
                        e.Hi = hi;
                    } else {
                        takeValues(e, values + first, end - first);
                    }
                    continue;
                }
                int t = end; // the first row whose time disagrees with its key, or the next piece
                if (!agree) {
                    t = first;
                    while (values[t].GetTime() == key[t])
                        ++t;
                }
                const bool repeats
                    = t > 0 && t < w.Count && values[t].GetTime() == values[t - 1].GetTime();
                const int stop = repeats ? t - 1 : t;
                if (stop > first)
                    takeValues(e, values + first, stop - first);
                return stop;
            }
            return End;
        };
        // A block of rows for all columns at a time: the keys come from memory once, and each
        // column's values are read in long runs.
        constexpr int Block = 65536;
        for (int first = 0; first < count; first += Block) {
            for (const size_t c : Group) {
                Walk &w = walks[c];
                if (w.Done)
                    continue;
                const int end = std::min(first + Block, w.Beside);
                const int stop = first < end ? walkBeside(Scaled.Columns[c], w, first, end) : first;
                if (stop < end || end == w.Beside) {
                    if (stop < count)
                        lookUp(c, stop);
                    w.Done = true;
                }
            }
        }
    });
}

// Groups of columns side by side, each in stretches of sessions; one group of all columns over
// all sessions on one thread.
void scaleOnThreads(const TDevice &Device, int Rows, ScaledColumns &Scaled, int Threads)
{
    const size_t columns = Scaled.Columns.size();
    const int room = threadRoom(Rows, columns, Threads);
    size_t sessions = 0;
    forEachSessionKeys(Device, Rows, [&](qint32, const TDLValue *, int) { ++sessions; });
    size_t groupCount = std::max<size_t>(1, std::min(size_t(room), columns));
    const size_t stretches = stretchCount(room, groupCount, sessions);
    if (stretches == 1 && room > 1) // one session: smaller groups instead, some three a thread
        groupCount = std::min(3 * size_t(room), columns);
    std::vector<std::vector<size_t>> groups(groupCount);
    for (size_t c = 0; c < columns; ++c)
        groups[c % groups.size()].push_back(c);
    // Stretch 0 is scaled into Scaled itself, every later one from nothing into a copy.
    std::vector<ScaledColumns> later(stretches - 1, Scaled);
    threadwork::forEachPiece(
        qsizetype(groups.size() * stretches),
        [&](qsizetype piece, int) {
            const size_t stretch = size_t(piece) / groups.size();
            scaleGroup(Device, Rows, stretch == 0 ? Scaled : later[stretch - 1],
                groups[size_t(piece) % groups.size()],
                SessionStretch::of(stretch, stretches, sessions));
        },
        std::min<int>(room, int(groups.size() * stretches)));
    for (const ScaledColumns &more : later) {
        for (size_t c = 0; c < columns; ++c)
            Scaled.Columns[c].join(more.Columns[c]);
    }
}

// Infinities make no range: a column that met one (a rare file) is scaled again, row by row,
// from its finite numbers alone.
void scaleAgainWithoutInfinities(const TDevice &Device, int Rows, ScaledColumns &Scaled)
{
    for (Extremes &e : Scaled.Columns) {
        if (std::isfinite(e.Lo) && std::isfinite(e.Hi))
            continue;
        e.Seeded = false;
        e.Lo = e.Hi = 0;
        for (int row = 0; row < Rows; ++row) {
            double value = 0;
            int status = 0, type = 0, decimals = 0;
            Device.GetCellValue(e.Column, row, value, status, type, decimals);
            if (type == ValueFloat || type == ValueInteger)
                e.take(value);
        }
    }
}

void setRanges(ScaledColumns &Scaled)
{
    for (Extremes &e : Scaled.Columns) {
        // A curve without a single finite number has nothing to round: it keeps 0 widened.
        if (!e.TimeColumn && e.Seeded)
            RoundCurveRange(e.Lo, e.Hi, curveDecimals(*e.Channel), e.Channel->ScaleMode);
        WidenEqual(e.Lo, e.Hi);
        e.Channel->SetAxisRange(e.Lo, e.Hi);
    }
}

} // namespace

void TGraph::AutoScale()
{
    m_cache.reset();
    if (!Device) {
        RowCount = 0;
        ColumnCount = 0;
        return;
    }
    const qint64 rows = Device->CountRows();
    RowCount = static_cast<int>(std::min<qint64>(rows, INT_MAX));
    ColumnCount = Device->GetChannelCount();
    ScaledColumns scaled = columnsToScale(*Device, ColumnCount);
    scaleOnThreads(*Device, RowCount, scaled, CurveThreads);
    scaleAgainWithoutInfinities(*Device, RowCount, scaled);
    setRanges(scaled);
}
