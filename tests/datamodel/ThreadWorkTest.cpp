// Work on threads: every piece once, the same results on any number of threads, pieces handed
// over in order within their window, the calling thread doing the work where no other can,
// and failures that end the run without leaving a piece running.
#include "ThreadWork.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Uneven pieces: some far longer than others, so that threads finish out of order.
quint64 pieceResult(qsizetype piece)
{
    quint64 x = quint64(piece) * 0x9E3779B97F4A7C15ull + 1;
    const int rounds = piece % 7 == 0 ? 20000 : 200;
    for (int i = 0; i < rounds; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

// The results of forEachPiece on that many threads, checking that each piece ran once and
// that a worker number belongs to one thread.
std::vector<quint64> results(qsizetype pieces, int threads)
{
    std::vector<quint64> out(size_t(pieces), 0);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(pieces));
    std::mutex mutex;
    std::vector<Qt::HANDLE> workerThread(size_t(threads), nullptr);
    const Qt::HANDLE caller = QThread::currentThreadId();
    threadwork::forEachPiece(
        pieces,
        [&](qsizetype piece, int worker) {
            ++runs[size_t(piece)];
            out[size_t(piece)] = pieceResult(piece);
            EXPECT_GE(worker, 0);
            EXPECT_LT(worker, threads);
            const std::lock_guard<std::mutex> lock(mutex);
            Qt::HANDLE &owner = workerThread[size_t(worker)];
            if (!owner)
                owner = QThread::currentThreadId();
            EXPECT_EQ(owner, QThread::currentThreadId()) << "worker " << worker;
            EXPECT_EQ(worker == 0, owner == caller) << "worker " << worker;
        },
        threads);
    for (qsizetype i = 0; i < pieces; ++i)
        EXPECT_EQ(runs[size_t(i)].load(), 1) << "piece " << i;
    return out;
}

} // namespace

TEST(ThreadWork, SameResultsOnAnyNumberOfThreads)
{
    const std::vector<quint64> one = results(500, 1);
    for (int threads : { 2, 3, 8, 64 })
        EXPECT_EQ(results(500, threads), one) << threads << " threads";
    EXPECT_TRUE(results(0, 8).empty());

    // Ranges: every element once, the last piece shorter.
    for (int threads : { 1, 5 }) {
        std::vector<int> seen(1001, 0);
        std::vector<qsizetype> sizes(1001 / 100 + 1, 0);
        threadwork::forEachRange(
            1001, 100,
            [&](qsizetype begin, qsizetype end, int) {
                sizes[size_t(begin / 100)] = end - begin;
                for (qsizetype i = begin; i < end; ++i)
                    ++seen[size_t(i)];
            },
            threads);
        EXPECT_EQ(seen, std::vector<int>(1001, 1)) << threads;
        EXPECT_EQ(sizes.back(), 1);
        EXPECT_EQ(sizes.front(), 100);
    }
}

TEST(ThreadWork, SmallWorkAndOneThreadStayInTheCallingThread)
{
    const Qt::HANDLE caller = QThread::currentThreadId();
    const auto allHere = [&](qsizetype pieces, int threads) {
        bool here = true;
        threadwork::forEachPiece(
            pieces,
            [&](qsizetype, int worker) {
                here = here && worker == 0 && QThread::currentThreadId() == caller;
            },
            threads);
        return here;
    };
    EXPECT_TRUE(allHere(1, 8));
    EXPECT_TRUE(allHere(40, 1));
    bool ranged = false;
    threadwork::forEachRange(
        99, 100,
        [&](qsizetype begin, qsizetype end, int) {
            ranged = begin == 0 && end == 99 && QThread::currentThreadId() == caller;
        },
        8);
    EXPECT_TRUE(ranged);

    qputenv("KESTROVA_CURVE_THREADS", "3");
    EXPECT_EQ(threadwork::threadLimit(), 3);
    qputenv("KESTROVA_CURVE_THREADS", "1");
    EXPECT_TRUE(allHere(40, threadwork::threadLimit()));
    for (const char *unusable : { "0", "-2", "many" }) {
        qputenv("KESTROVA_CURVE_THREADS", unusable);
        EXPECT_EQ(threadwork::threadLimit(), std::max(1, QThread::idealThreadCount()));
    }
    qunsetenv("KESTROVA_CURVE_THREADS");
}

// Every thread of the pool busy with pieces that start work of their own: the inner calls get
// no thread and do their pieces themselves, without waiting on each other.
TEST(ThreadWork, NoThreadFreeRunsInTheCallingThread)
{
    const int threads = std::max(4, QThread::idealThreadCount()) * 2;
    std::vector<std::vector<quint64>> inner(size_t(threads * 3));
    threadwork::forEachPiece(
        qsizetype(inner.size()),
        [&](qsizetype piece, int) { inner[size_t(piece)] = results(60, threads); }, threads);
    const std::vector<quint64> expected = results(60, 1);
    for (const std::vector<quint64> &r : inner)
        EXPECT_EQ(r, expected);
}

TEST(ThreadWork, DeliveredInOrderWithinTheWindow)
{
    for (int threads : { 1, 4, 16 }) {
        const qsizetype pieces = 300;
        const qsizetype ahead = 6;
        std::vector<quint64> stored(size_t(ahead), 0);
        std::vector<quint64> delivered;
        std::mutex mutex;
        qsizetype highestTaken = -1;
        bool windowKept = true;
        const Qt::HANDLE caller = QThread::currentThreadId();
        bool deliveredHere = true;
        threadwork::forEachPieceInOrder(
            pieces,
            [&](qsizetype piece, int) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    highestTaken = std::max(highestTaken, piece);
                    windowKept = windowKept && piece < qsizetype(delivered.size()) + ahead;
                }
                stored[size_t(piece % ahead)] = pieceResult(piece);
            },
            [&](qsizetype piece) {
                deliveredHere = deliveredHere && QThread::currentThreadId() == caller;
                const std::lock_guard<std::mutex> lock(mutex);
                EXPECT_EQ(piece, qsizetype(delivered.size()));
                delivered.push_back(stored[size_t(piece % ahead)]);
            },
            ahead, threads);
        EXPECT_TRUE(windowKept) << threads;
        EXPECT_TRUE(deliveredHere) << threads;
        EXPECT_EQ(highestTaken, pieces - 1);
        EXPECT_EQ(delivered, results(pieces, 1)) << threads;
    }
}

// A failing piece or delivery ends the run with its exception; no piece is still running, and
// none starts, once the call has returned.
//
// Every piece from 37 on fails, so a thread records a failure before it could take another
// piece: after piece 36 each thread starts at most one piece, however the threads are
// scheduled. Without the skipping, the threads would go on to piece 999.
TEST(ThreadWork, FailureEndsTheRunWithNothingLeftRunning)
{
    constexpr int firstFailing = 37;
    for (int threads : { 1, 8 }) {
        std::atomic<int> started { 0 };
        std::atomic<int> ended { 0 };
        std::atomic<qsizetype> highest { -1 };
        const auto work = [&](qsizetype piece, int) {
            ++started;
            qsizetype seen = highest.load();
            while (seen < piece && !highest.compare_exchange_weak(seen, piece)) { }
            pieceResult(piece);
            ++ended;
            if (piece >= firstFailing)
                throw std::runtime_error("piece " + std::to_string(piece));
        };
        try {
            threadwork::forEachPiece(1000, work, threads);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &e) {
            // The first failure recorded is the one thrown: one of the pieces under way.
            const std::string what = e.what();
            ASSERT_EQ(what.rfind("piece ", 0), 0u) << what;
            const int piece = std::stoi(what.substr(6));
            EXPECT_GE(piece, firstFailing);
            EXPECT_LT(piece, firstFailing + threads);
        }
        EXPECT_EQ(started.load(), ended.load());
        EXPECT_GE(started.load(), firstFailing + 1);
        EXPECT_LE(started.load(), firstFailing + threads)
            << "pieces after the failure were not skipped";
        EXPECT_LT(highest.load(), firstFailing + threads);
        const int afterwards = started.load();

        qsizetype lastDelivered = -1;
        EXPECT_THROW(threadwork::forEachPieceInOrder(
                         1000, [](qsizetype piece, int) { pieceResult(piece); },
                         [&](qsizetype piece) {
                             lastDelivered = piece;
                             if (piece == 5)
                                 throw std::runtime_error("disk full");
                         },
                         8, threads),
            std::runtime_error);
        EXPECT_EQ(lastDelivered, 5);
        // Nothing of the first run started after it returned.
        EXPECT_EQ(started.load(), afterwards);
    }
}
