// ThreadWork: the one way the program splits work over threads (the text export, the graph's
// curve walk and autoscale); the print page's own background thread is a job, not split work. The work is cut into pieces; up to N threads, the calling one among them,
// take the pieces in order from a shared counter, so that a thread the machine slows down
// simply takes fewer. Threads come from a pool of the program's own and are reused.
//
// Each piece puts its result where its number says (slot i of a list the caller made), so the
// results are the same, in the same order, on any number of threads. Pieces run at the same
// time: they may only read what they share, or write what is theirs.
#pragma once

#include <QtGlobal>

#include <functional>

namespace threadwork {

// Threads that work may use: the environment variable KESTROVA_CURVE_THREADS when it holds a
// number of 1 or more, else the processor count.
int threadLimit();

// work(piece, worker): worker is 0 for the calling thread and 1 .. threads - 1 for the others;
// one thread has one number for the whole call, so it can index scratch space of its own.
using PieceWork = std::function<void(qsizetype piece, int worker)>;

// Runs work for every piece 0 .. pieces - 1, each exactly once, and returns when all have
// ended. Everything runs in the calling thread with one thread or one piece, and so does every
// piece that no other thread is free to take (none can be started, or the pool is busy).
// The first exception a piece throws is thrown here once the pieces under way have ended;
// pieces not yet taken then do not run.
void forEachPiece(qsizetype pieces, const PieceWork &work, int threads = threadLimit());

// The same over the elements 0 .. count - 1 cut into pieces of `grain` elements (the last may
// be shorter): work(begin, end, worker). A count of one piece runs in the calling thread.
void forEachRange(qsizetype count, qsizetype grain,
    const std::function<void(qsizetype begin, qsizetype end, int worker)> &work,
    int threads = threadLimit());

// forEachPiece that also hands the pieces, in their order, to deliver(piece) in the calling
// thread, each as soon as it and every piece before it have ended, while the other threads go
// on. No piece is taken more than `ahead` pieces after the first one not yet delivered, so at
// most `ahead` results wait in memory. An exception of deliver ends the run like one of work.
void forEachPieceInOrder(qsizetype pieces, const PieceWork &work,
    const std::function<void(qsizetype piece)> &deliver, qsizetype ahead,
    int threads = threadLimit());

} // namespace threadwork
