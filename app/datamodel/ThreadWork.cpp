#include "ThreadWork.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace threadwork {

namespace {

    // The program's own pool, so that its threads are not taken by anything else in the process.
    QThreadPool &pool()
    {
        static QThreadPool *const instance = [] {
            auto *p = new QThreadPool;
            p->setMaxThreadCount(std::max(threadLimit(), QThread::idealThreadCount()));
            return p;
        }();
        return *instance;
    }

    // What the threads of one call share. It outlives the call for a thread that the pool
    // starts only after the call has ended: that thread finds nothing left to take.
    struct Run
    {
        Run(qsizetype pieces, qsizetype ahead, const PieceWork &work)
            : pieces(pieces)
            , ahead(ahead)
            , work(&work)
            , done(size_t(pieces), 0)
        {
        }

        const qsizetype pieces;
        const qsizetype ahead;
        const PieceWork *const work; // read only while a piece is taken, so during the call

        std::mutex mutex;
        std::condition_variable takeable; // a piece may be taken, or the run stops
        std::condition_variable ended; // a piece has ended
        qsizetype next = 0; // the next piece to take
        qsizetype delivered = 0; // pieces handed over in order
        qsizetype endedCount = 0;
        std::vector<char> done;
        std::exception_ptr error;
        bool stop = false;

        // Under the lock.
        bool canTake() const { return !stop && next < pieces && next < delivered + ahead; }

        // Runs a taken piece outside the lock and records its end.
        void runPiece(std::unique_lock<std::mutex> &lock, qsizetype piece, int worker)
        {
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*work)(piece, worker);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            done[size_t(piece)] = 1;
            ++endedCount;
            if (failure && !error) {
                error = failure;
                stop = true;
                takeable.notify_all();
            }
            ended.notify_all();
        }

        // A thread of the pool: takes pieces while there are any it may take.
        void serve(int worker)
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                takeable.wait(lock, [&] { return stop || next >= pieces || canTake(); });
                if (!canTake())
                    return;
                runPiece(lock, next++, worker);
            }
        }
    };

} // namespace

int threadLimit()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("KESTROVA_CURVE_THREADS", &ok);
    if (ok && fromEnvironment >= 1)
        return fromEnvironment;
    return std::max(1, QThread::idealThreadCount());
}

void forEachPieceInOrder(qsizetype pieces, const PieceWork &work,
    const std::function<void(qsizetype)> &deliver, qsizetype ahead, int threads)
{
    if (pieces <= 0)
        return;
    ahead = std::max<qsizetype>(ahead, 1);
    if (threads <= 1 || pieces == 1 || ahead == 1) {
        for (qsizetype i = 0; i < pieces; ++i) {
            work(i, 0);
            if (deliver)
                deliver(i);
        }
        return;
    }

    auto run = std::make_shared<Run>(pieces, ahead, work);
    // Threads that could not all be started leave their pieces to those that run.
    const qsizetype helpers = std::min<qsizetype>(threads - 1, std::min(pieces, ahead) - 1);
    for (int worker = 1; worker <= helpers; ++worker) {
        if (!pool().tryStart([run, worker] { run->serve(worker); }))
            break;
    }

    std::unique_lock<std::mutex> lock(run->mutex);
    while (run->delivered < pieces && !run->stop) {
        if (run->done[size_t(run->delivered)]) {
            const qsizetype piece = run->delivered;
            if (deliver) {
                lock.unlock();
                try {
                    deliver(piece);
                } catch (...) {
                    lock.lock();
                    if (!run->error)
                        run->error = std::current_exception();
                    run->stop = true;
                    break;
                }
                lock.lock();
            }
            ++run->delivered;
            run->takeable.notify_all();
        } else if (run->canTake()) {
            run->runPiece(lock, run->next++, 0);
        } else {
            run->ended.wait(lock);
        }
    }
    // Nothing of this call runs after it: the pieces under way end first.
    run->stop = true;
    run->takeable.notify_all();
    run->ended.wait(lock, [&] { return run->endedCount == run->next; });
    if (run->error)
        std::rethrow_exception(run->error);
}

void forEachPiece(qsizetype pieces, const PieceWork &work, int threads)
{
    forEachPieceInOrder(pieces, work, {}, pieces, threads);
}

void forEachRange(qsizetype count, qsizetype grain,
    const std::function<void(qsizetype, qsizetype, int)> &work, int threads)
{
    if (count <= 0)
        return;
    grain = std::max<qsizetype>(grain, 1);
    const qsizetype pieces = (count - 1) / grain + 1;
    forEachPiece(
        pieces,
        [&](qsizetype piece, int worker) {
            const qsizetype begin = piece * grain;
            work(begin, std::min(begin + grain, count), worker);
        },
        threads);
}

} // namespace threadwork
