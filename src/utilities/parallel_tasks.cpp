/*
 * Spreads numbered tasks over worker threads that share one counter, while the calling thread
 * waits and reports. runParallelTasks keeps the Shared record on its own stack, starts the workers
 * on it and joins them before it returns, so the record and the caller's task outlive their use. A
 * refused report sets a stop flag, which a worker tests before it takes another number. When no
 * worker starts, the same record goes through runInline instead.
 */
#include "utilities/parallel_tasks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Shared {
    const std::function<void(size_t)> *task = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;  // workers not yet out of tasks, under mutex
};

void work(Shared &shared) {
    while (!shared.stop.load(std::memory_order_relaxed)) {
        // The atomic increment gives each number to one worker only. A worker may push the counter
        // past count once on its way out, which is harmless.
        const size_t i = shared.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= shared.count) break;
        (*shared.task)(i);
        shared.done.fetch_add(1, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (--shared.running == 0) shared.finished.notify_all();
}

float fraction(const Shared &shared) {
    if (shared.count == 0) return 1.0f;
    return float(double(shared.done.load(std::memory_order_relaxed)) / double(shared.count));
}

bool report(const std::function<bool(float)> &progress, float value) { return !progress || progress(value); }

// The tasks on the calling thread alone, reporting whenever the interval
// has passed between two of them.
bool runInline(Shared &shared, const std::function<bool(float)> &progress) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration<double>(PARALLEL_PROGRESS_INTERVAL);
    auto last = Clock::now();
    for (size_t i = 0; i < shared.count; i++) {
        (*shared.task)(i);
        shared.done.fetch_add(1, std::memory_order_relaxed);
        if (Clock::now() - last >= interval) {
            if (!report(progress, fraction(shared))) return false;
            last = Clock::now();
        }
    }
    return true;
}

}  // namespace

unsigned resolveThreadCount(unsigned threads) {
    if (threads > 0) return threads;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

bool runParallelTasks(size_t count, unsigned threads, const std::function<void(size_t)> &task,
                      const std::function<bool(float)> &progress) {
    Shared shared;
    shared.task = &task;
    shared.count = count;
    if (!report(progress, 0.0f)) return false;
    if (count == 0) return report(progress, 1.0f);

    size_t wanted = resolveThreadCount(threads);
    if (wanted > count) wanted = count;
    std::vector<std::thread> workers;
    workers.reserve(wanted);
    {
        // Held while the workers start: one that finishes at once has to wait for this lock before
        // it decrements running, so it cannot do so before its own increment below.
        std::lock_guard<std::mutex> lock(shared.mutex);
        for (size_t i = 0; i < wanted; i++) {
            // A thread the system refuses is one worker fewer.
            try {
                workers.emplace_back(work, std::ref(shared));
                shared.running++;
            } catch (const std::system_error &) {
                break;
            }
        }
    }
    if (workers.empty()) return runInline(shared, progress) && report(progress, 1.0f);

    const auto interval = std::chrono::duration<double>(PARALLEL_PROGRESS_INTERVAL);
    std::unique_lock<std::mutex> lock(shared.mutex);
    while (shared.running > 0) {
        if (shared.finished.wait_for(lock, interval, [&] { return shared.running == 0; })) break;
        // The callback runs without the lock, so a slow report does not hold up workers that are
        // leaving.
        lock.unlock();
        if (!shared.stop.load() && !report(progress, fraction(shared))) shared.stop.store(true);
        lock.lock();
    }
    lock.unlock();
    for (std::thread &t : workers) t.join();
    // A refusal counts even if the last task ended in the meantime. The closing report can still
    // turn the result to false.
    if (shared.stop.load()) return false;
    return report(progress, 1.0f);
}
