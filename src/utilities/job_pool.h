// JobPool: worker threads that share work out, for every part of the
// program that splits a job over the cores (image reading and decoding, the
// light volume map).
//
// Rule: a pool owns its threads. They start when a job first wants them,
// end after a while without work, and are joined when the pool goes (the
// process's pool at exit); no thread outlives its pool. A job's caller
// blocks until every piece of it that began has finished, so the work may
// refer to the caller's stack.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

class JobPool {
public:
    // Interval between two progress reports of run(), in seconds.
    static constexpr double PROGRESS_INTERVAL = 0.04;
    // Never more threads than this in one pool, whatever is asked.
    static constexpr unsigned MAX_THREADS = 64;
    // How long a worker that has run out of work keeps looking for the next
    // job before it sleeps (bench/job_pool measures what it saves).
    static constexpr std::chrono::microseconds DEFAULT_SPIN{50};
    // How long a sleeping worker waits for work before its thread ends.
    static constexpr std::chrono::milliseconds DEFAULT_IDLE{2000};

    JobPool();
    // Joins every thread (stop()).
    ~JobPool();
    JobPool(const JobPool &) = delete;
    JobPool &operator=(const JobPool &) = delete;

    // The process's pool: made on first use, its threads joined at exit.
    static JobPool &process();

    // Calls work(first, end) over ranges that together cover 0 ... count - 1,
    // each item exactly once, on the calling thread and up to
    // threadsFor(count, itemCost) - 1 workers at once; work must be safe to
    // call that way (it may start a job itself). itemCost is a rough cost of
    // one item in nanoseconds: work below a few hundred microseconds in all
    // stays on the calling thread, since handing work to a worker costs tens
    // of microseconds. Returns when every item is done; when no worker
    // comes, the calling thread does it all.
    void forRanges(size_t count, double itemCost, const std::function<void(size_t first, size_t end)> &work);
    // The threads forRanges would use for the same arguments (the caller included).
    unsigned threadsFor(size_t count, double itemCost) const;

    // Runs task(0) ... task(count - 1), each at most once, on `threads`
    // workers (0: one per hardware thread; never more than there are tasks
    // or than the cap allows) while the calling thread calls `progress` with
    // the fraction done: once before the first task, at least every
    // PROGRESS_INTERVAL seconds, and with 1 after the last. A report that
    // returns false cancels: tasks not yet begun are skipped, running ones
    // finish, and the result is false. When no worker thread can be started
    // the calling thread runs the tasks itself and reports between them. An
    // empty `progress` is never called. True when every task ran.
    bool run(size_t count, unsigned threads, const std::function<void(size_t)> &task,
             const std::function<bool(float)> &progress);

    // Caps the threads any job uses, the caller's included (1: the calling
    // thread alone, for forRanges; 0: as many as the processor has, the
    // default). For measurements and for programs that must leave cores to
    // others.
    void setThreadCap(unsigned count);
    // The threads a job may use at most: the cap, or the hardware's count.
    unsigned threadLimit() const;
    // How long a worker looks for new work before it sleeps, and how long it
    // sleeps before its thread ends.
    void setWaits(std::chrono::microseconds spin, std::chrono::milliseconds idle);

    // Ends and joins every thread; the next job starts them again. Not while
    // a job of this pool runs.
    void stop();
    // Threads started and not yet ended.
    unsigned liveThreads() const;

    struct Job;
    struct State;

private:
    std::unique_ptr<State> state;
};

// The worker count `threads` stands for: itself, or with 0 the hardware's
// thread count (1 when unknown).
unsigned resolveThreadCount(unsigned threads);
