// The curve walk: every selected row of every active curve mapped to the page, reduced to what
// the pixels need, with the symbols along it; on threads for many rows. The rows' own steps are
// in GraphWalkRows.cpp and GraphWalkColumns.cpp.
#include "GraphWalk.h"
#include "Graph.h"
#include "GraphParts.h"
#include "ThreadWork.h"

#include <memory>

using namespace graphgeo;
using namespace graphdetail;

int TGraph::CurveThreads = threadwork::threadLimit();

namespace {

// Some curves over every block of rows of the sessions From to To (in walking order): the
// rows' times are read and mapped once for them. The curves share nothing but what they read,
// so groups of them can be walked side by side: each curve leaves the same picture either way.
struct Task
{
    std::vector<CurveWork *> Group;
    SessionStretch Sessions;
};

// The curves' work, each curve in Parts stretches of sessions: part p of curve i.
struct WalkWork
{
    size_t Curves = 0;
    size_t Parts = 1;
    std::vector<CurveWork> Work; // part p of curve i at p * Curves + i

    CurveWork &part(size_t i, size_t p) { return Work[p * Curves + i]; }
};

// Whether each selected session's keys ascend, in the order they are walked.
std::vector<char> sessionsAscending(const TDevice &Device, int Rows)
{
    std::vector<char> ascends;
    forEachSessionKeys(Device, Rows, [&](qint32, const TDLValue *keys, int count) {
        bool ascending = true;
        for (int i = 1; i < count && ascending; ++i)
            ascending = keys[i - 1].GetInteger() < keys[i].GetInteger();
        ascends.push_back(ascending);
    });
    return ascends;
}

void walkTask(const CurveWalker &Walker, const std::vector<char> &Ascends, const Task &T,
    RowBlock &Rows, PointBlock &Points)
{
    size_t session = 0;
    forEachSessionKeys(
        Walker.Device, Walker.Rows, [&](qint32 sessionNo, const TDLValue *keys, int count) {
            const size_t at = session++;
            if (!T.Sessions.holds(at))
                return;
            // The header row lifts every pen; so does a row without a key, and after the
            // last key row of a session only such rows follow until the next header.
            for (CurveWork *w : T.Group)
                w->penUp();
            const bool ascending = Ascends[at];
            for (CurveWork *w : T.Group)
                w->startSession(sessionList(w->Channel, sessionNo), ascending);
            for (int first = 0; first < count && !Walker.stopped(); first += RowBlock::Size) {
                Rows.Count = std::min(RowBlock::Size, count - first);
                for (int i = 0; i < Rows.Count; ++i)
                    Rows.Key[size_t(i)] = keys[first + i].GetInteger();
                Rows.Detailed = false;
                Rows.Columns = ascending && Walker.axisAligned;
                if (Rows.Columns)
                    Walker.findColumns(Rows);
                for (CurveWork *w : T.Group) {
                    if (!w->Stopped)
                        Walker.walkBlock(*w, Rows, Points, first);
                }
            }
        });
}

// A curve's pen is lifted and its next symbol forced where a session begins, so a curve can
// also be walked a stretch of sessions at a time and its stretches joined after: with fewer
// curves than threads, or a few more, each thread would otherwise wait for the slowest.
WalkWork prepareWork(const CurveWalker &Walker, int Room, size_t Sessions)
{
    WalkWork work;
    work.Curves = Walker.Key.Curves.size();
    work.Parts = stretchCount(Room, work.Curves, Sessions);
    work.Work.resize(work.Parts * work.Curves);
    for (size_t k = 0; k < work.Work.size(); ++k)
        Walker.prepare(work.Work[k], k % work.Curves);
    return work;
}

std::vector<Task> makeTasks(WalkWork &Work, int Room, size_t Sessions)
{
    std::vector<Task> tasks;
    const size_t curves = Work.Curves;
    if (Work.Parts == 1) {
        // Groups of whole curves: some three for each thread, as with stretches.
        const size_t groups = Room > 1 ? 3 * size_t(Room) : 1;
        tasks.resize(std::min(groups, std::max<size_t>(1, curves)));
        for (size_t i = 0; i < curves; ++i)
            tasks[i % tasks.size()].Group.push_back(&Work.part(i, 0));
        for (Task &t : tasks)
            t.Sessions = SessionStretch::of(0, 1, Sessions);
        return tasks;
    }
    for (size_t p = 0; p < Work.Parts; ++p) {
        for (size_t i = 0; i < curves; ++i)
            tasks.push_back(
                Task { { &Work.part(i, p) }, SessionStretch::of(p, Work.Parts, Sessions) });
    }
    return tasks;
}

void runTasks(const CurveWalker &Walker, const std::vector<char> &Ascends,
    const std::vector<Task> &Tasks, int Room)
{
    // Blocks of rows and points for each thread, made when it takes its first task.
    struct Scratch
    {
        RowBlock Rows;
        PointBlock Points;
    };
    const int threads = int(std::min<size_t>(size_t(Room), Tasks.size()));
    std::vector<std::unique_ptr<Scratch>> scratch(size_t(std::max(1, threads)));
    threadwork::forEachPiece(
        qsizetype(Tasks.size()),
        [&](qsizetype t, int worker) {
            std::unique_ptr<Scratch> &mine = scratch[size_t(worker)];
            if (!mine)
                mine = std::make_unique<Scratch>();
            walkTask(Walker, Ascends, Tasks[size_t(t)], mine->Rows, mine->Points);
        },
        threads);
}

// Curves are drawn one after the other: after the first one that stopped, none. A curve's
// stretches join in order up to the first that stopped; the symbol spacing goes on from the
// last stretch that drew anything.
void joinStretches(WalkWork &Work, bool Layered, const SymbolSpacing &Symbols,
    std::vector<CurvePicture> &Curves, SymbolSpacing &SymbolsAfter)
{
    for (size_t i = 0; i < Work.Curves; ++i) {
        CurveWork &w = Work.part(i, 0);
        w.penUp();
        SymbolSpacing after = w.Symbols;
        bool stopped = w.Stopped;
        for (size_t p = 1; p < Work.Parts && !stopped; ++p) {
            CurveWork &more = Work.part(i, p);
            more.penUp();
            CurvePicture &to = w.Picture, &from = more.Picture;
            if (!from.Points.empty())
                after = more.Symbols;
            const int shift = int(to.Points.size());
            to.Points.insert(to.Points.end(), from.Points.begin(), from.Points.end());
            for (const int end : from.PieceEnds)
                to.PieceEnds.push_back(end + shift);
            to.SymbolPoints.insert(
                to.SymbolPoints.end(), from.SymbolPoints.begin(), from.SymbolPoints.end());
            if (to.SymbolBits && from.SymbolBits)
                to.SymbolBits->AddAll(*from.SymbolBits);
            stopped = more.Stopped;
        }
        if (Layered)
            std::vector<QPoint>().swap(w.Picture.SymbolPoints);
        Curves.push_back(std::move(w.Picture));
        SymbolsAfter = after;
        if (stopped)
            break;
    }
    if (Work.Curves == 0)
        SymbolsAfter = Symbols;
}

} // namespace

void TGraph::buildCurves(CurveCache &Cache, const TGraphRect &R, const QTransform &ToPixels)
{
    const CurveWalker walker(
        *Device, RowCount, Cache.Key, R, ToPixels, Symbols, devicePage(), m_stop);
    const std::vector<char> ascends = sessionsAscending(*Device, RowCount);
    const int room = threadRoom(RowCount, Cache.Key.Curves.size(), m_look->Threads);
    WalkWork work = prepareWork(walker, room, ascends.size());
    const std::vector<Task> tasks = makeTasks(work, room, ascends.size());
    runTasks(walker, ascends, tasks, room);
    joinStretches(work, walker.layered, Symbols, Cache.Curves, Cache.SymbolsAfter);
}
