// The curve walk: every selected row of every active curve mapped to the page, reduced to what
// the pixels need, with the symbols along it; on threads for many rows. The rows' own steps are
// in GraphWalkRows.cpp and GraphWalkColumns.cpp.
#include "GraphWalk.h"
#include "Graph.h"
#include "GraphParts.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

using namespace graphgeo;
using namespace graphdetail;

int TGraph::CurveThreads = int(std::max(1u, std::thread::hardware_concurrency()));

namespace {

// Some curves over every block of rows of the sessions From to To (in walking order): the
// rows' times are read and mapped once for them. The curves share nothing but what they read,
// so groups of them can be walked side by side: each curve leaves the same picture either way.
struct Task
{
    std::vector<CurveWork *> Group;
    size_t From = 0, To = 0;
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
            if (at < T.From || at >= T.To)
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

// Threads pay off only for many rows: at most one for every so many rows of all curves.
size_t threadRoom(int Rows, size_t Curves, int Threads)
{
    constexpr qint64 rowsPerThread = 100000;
    return size_t(std::min<qint64>(qint64(std::max(1, Threads)),
        std::max<qint64>(1, qint64(Rows) * qint64(Curves) / rowsPerThread)));
}

// A curve's pen is lifted and its next symbol forced where a session begins, so a curve can
// also be walked a stretch of sessions at a time and its stretches joined after: with fewer
// curves than threads, or a few more, each thread would otherwise wait for the slowest.
WalkWork prepareWork(const CurveWalker &Walker, size_t Room, size_t Sessions)
{
    WalkWork work;
    work.Curves = Walker.Key.Curves.size();
    work.Parts = Room > 1 && work.Curves > 0 ? std::clamp<size_t>(
                     (3 * Room + work.Curves - 1) / work.Curves, 1, std::max<size_t>(1, Sessions))
                                             : 1;
    work.Work.resize(work.Parts * work.Curves);
    for (size_t k = 0; k < work.Work.size(); ++k)
        Walker.prepare(work.Work[k], k % work.Curves);
    return work;
}

std::vector<Task> makeTasks(WalkWork &Work, size_t Room, size_t Sessions)
{
    std::vector<Task> tasks;
    const size_t curves = Work.Curves;
    if (Work.Parts == 1) {
        tasks.resize(std::min(Room, std::max<size_t>(1, curves)));
        for (size_t i = 0; i < curves; ++i)
            tasks[i % tasks.size()].Group.push_back(&Work.part(i, 0));
        for (Task &t : tasks)
            t.To = Sessions;
        return tasks;
    }
    for (size_t p = 0; p < Work.Parts; ++p) {
        for (size_t i = 0; i < curves; ++i)
            tasks.push_back(Task {
                { &Work.part(i, p) }, p * Sessions / Work.Parts, (p + 1) * Sessions / Work.Parts });
    }
    return tasks;
}

void runTasks(const CurveWalker &Walker, const std::vector<char> &Ascends,
    const std::vector<Task> &Tasks, size_t Room)
{
    std::atomic<size_t> nextTask { 0 };
    auto walkTasks = [&] {
        auto rows = std::make_unique<RowBlock>();
        auto points = std::make_unique<PointBlock>();
        for (size_t t; (t = nextTask++) < Tasks.size();)
            walkTask(Walker, Ascends, Tasks[t], *rows, *points);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(Room, Tasks.size()); ++t) {
        try {
            helpers.emplace_back(walkTasks);
        } catch (const std::system_error &) {
            break; // the threads there are do the rest
        }
    }
    walkTasks();
    for (std::thread &helper : helpers)
        helper.join();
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
    const size_t room = threadRoom(RowCount, Cache.Key.Curves.size(), CurveThreads);
    WalkWork work = prepareWork(walker, room, ascends.size());
    const std::vector<Task> tasks = makeTasks(work, room, ascends.size());
    runTasks(walker, ascends, tasks, room);
    joinStretches(work, walker.layered, Symbols, Cache.Curves, Cache.SymbolsAfter);
}
