#include "utilities/job_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// forRanges: work one thread should have at least, in itemCost units
// (nanoseconds), enough to pay for handing it over several times over; at
// most this many threads on one job, beyond which memory, not the cores,
// sets the pace; and each thread's share cut into this many pieces, taken
// first come first served, so that a worker that comes late on a busy
// machine finds the items done and the caller never waits for it.
const double kMinWorkPerThread = 150000;
const unsigned kMaxRangeThreads = 16;
const size_t kPiecesPerThread = 4;

// A short wait in a loop that polls memory, kind to the other hardware
// thread of the core.
inline void cpuRelax() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#elif defined(__GNUC__) && defined(__aarch64__)
    asm volatile("yield");
#endif
}

unsigned hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

// One job: items cut into pieces, taken from a shared counter by the caller
// and the workers alike. The caller holds it, and so does each worker while
// it takes pieces: one that comes after the last piece only finds none left.
struct JobPool::Job {
    const std::function<void(size_t, size_t)> *work = nullptr;
    size_t count = 0, piece = 1;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    std::condition_variable changed;  // done reached count, or the last worker left
    unsigned inside = 0;              // workers taking pieces, under lock

    // Takes pieces until none is left or the job is cancelled.
    void takePieces() {
        while (!cancelled.load(std::memory_order_relaxed)) {
            const size_t first = next.fetch_add(piece, std::memory_order_relaxed);
            if (first >= count) return;
            const size_t end = std::min(count, first + piece);
            (*work)(first, end);
            if (done.fetch_add(end - first, std::memory_order_acq_rel) + (end - first) == count) {
                std::lock_guard<std::mutex> hold(lock);
                changed.notify_all();
            }
        }
    }

    float fraction() const {
        return count == 0 ? 1.0f : float(double(done.load(std::memory_order_relaxed)) / double(count));
    }
};

struct JobPool::State {
    struct Offer {
        std::shared_ptr<Job> job;
        unsigned helpers;  // workers it still asks for
    };
    struct Worker {
        std::thread thread;
        bool ended = false;  // its loop is over: only the join is left, under lock
    };

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Offer> queue;
    std::atomic<unsigned> offered{0};  // workers the queue still asks for, read while spinning
    std::list<Worker> workers;         // under lock
    unsigned live = 0;                 // workers whose loop is not over, under lock
    unsigned sleeping = 0;             // workers waiting on `wake`, under lock
    bool stopping = false;             // under lock
    std::atomic<unsigned> cap{0};
    std::atomic<long long> spinMicros{JobPool::DEFAULT_SPIN.count()};
    std::atomic<long long> idleMillis{JobPool::DEFAULT_IDLE.count()};

    // Offers `job` to up to `helpers` workers, starting threads as far as
    // needed and possible, and returns how many it was offered to (0: no
    // thread to run it).
    unsigned post(const std::shared_ptr<Job> &job, unsigned helpers) {
        std::lock_guard<std::mutex> hold(lock);
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->ended) {
                it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
        helpers = std::min(helpers, JobPool::MAX_THREADS);
        while (live < helpers) {
            workers.emplace_back();
            Worker &w = workers.back();
            try {
                w.thread = std::thread([this, &w] { serve(w); });
            } catch (const std::system_error &) {
                workers.pop_back();
                break;  // out of threads: those there are (and the caller) do the work
            }
            live++;
        }
        helpers = std::min(helpers, live);
        if (helpers == 0) return 0;
        queue.push_back({job, helpers});
        offered.fetch_add(helpers, std::memory_order_release);
        // Workers still looking for work find it themselves; only those
        // asleep are woken.
        for (unsigned k = 0; k < helpers && k < sleeping; k++) wake.notify_one();
        return helpers;
    }

    // Takes back what no worker has picked up of `job`, then waits until
    // no worker is taking its pieces any more.
    void withdraw(Job &job) {
        {
            std::lock_guard<std::mutex> hold(lock);
            for (auto it = queue.begin(); it != queue.end(); ++it) {
                if (it->job.get() == &job) {
                    offered.fetch_sub(it->helpers, std::memory_order_relaxed);
                    queue.erase(it);
                    break;
                }
            }
        }
        std::unique_lock<std::mutex> hold(job.lock);
        job.changed.wait(hold, [&] { return job.inside == 0; });
    }

    // A worker that has finished a job keeps looking for the next one for a
    // while: loading a picture is often several jobs in a row (and loading
    // a level many pictures), and a thread woken from sleep can take a few
    // hundred microseconds to run on a busy or virtual machine.
    void lookForWork() const {
        const long long micros = spinMicros.load(std::memory_order_relaxed);
        if (micros <= 0) return;
        const auto until = Clock::now() + std::chrono::microseconds(micros);
        for (unsigned spin = 0; offered.load(std::memory_order_acquire) == 0; spin++) {
            cpuRelax();
            if (spin % 64 == 63 && Clock::now() >= until) return;
        }
    }

    void serve(Worker &self) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (!queue.empty()) {
                Offer &front = queue.front();
                const std::shared_ptr<Job> job = front.job;
                offered.fetch_sub(1, std::memory_order_relaxed);
                if (--front.helpers == 0) queue.pop_front();
                {
                    std::lock_guard<std::mutex> inside(job->lock);
                    job->inside++;
                }
                hold.unlock();
                job->takePieces();
                {
                    std::lock_guard<std::mutex> inside(job->lock);
                    if (--job->inside == 0) job->changed.notify_all();
                }
                lookForWork();
                hold.lock();
                continue;
            }
            if (stopping) break;
            sleeping++;
            const auto idle = std::chrono::milliseconds(idleMillis.load(std::memory_order_relaxed));
            const bool woken = wake.wait_for(hold, idle, [&] { return !queue.empty() || stopping; });
            sleeping--;
            if (!woken) break;  // no work for a while: the thread ends
        }
        self.ended = true;
        live--;
    }
};

JobPool::JobPool() : state(new State) {}

JobPool::~JobPool() { stop(); }

JobPool &JobPool::process() {
    static JobPool pool;
    return pool;
}

unsigned JobPool::threadLimit() const {
    const unsigned cap = state->cap.load(std::memory_order_relaxed);
    return cap != 0 ? std::min(cap, MAX_THREADS) : std::min(hardwareThreads(), MAX_THREADS);
}

void JobPool::setThreadCap(unsigned count) { state->cap = count; }

void JobPool::setWaits(std::chrono::microseconds spin, std::chrono::milliseconds idle) {
    state->spinMicros = spin.count();
    state->idleMillis = idle.count();
}

unsigned JobPool::liveThreads() const {
    std::lock_guard<std::mutex> hold(state->lock);
    return state->live;
}

void JobPool::stop() {
    std::list<State::Worker> ending;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        state->stopping = true;
        state->wake.notify_all();
        ending.splice(ending.end(), state->workers);
    }
    for (State::Worker &w : ending) w.thread.join();
    std::lock_guard<std::mutex> hold(state->lock);
    state->stopping = false;
}

unsigned JobPool::threadsFor(size_t count, double itemCost) const {
    if (count == 0) return 1;
    const double byWork = double(count) * itemCost / kMinWorkPerThread;
    const double threads =
        std::min<double>({double(threadLimit()), double(kMaxRangeThreads), double(count), byWork});
    return std::max(1u, unsigned(threads));
}

void JobPool::forRanges(size_t count, double itemCost, const std::function<void(size_t, size_t)> &work) {
    if (count == 0) return;
    const unsigned threads = threadsFor(count, itemCost);
    if (threads <= 1) {
        work(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->count = count;
    job->piece = std::max<size_t>(1, count / (size_t(threads) * kPiecesPerThread));
    state->post(job, threads - 1);
    job->takePieces();
    // Every piece is taken: wait for those still being worked on.
    state->withdraw(*job);
}

bool JobPool::run(size_t count, unsigned threads, const std::function<void(size_t)> &task,
                  const std::function<bool(float)> &progress) {
    const auto report = [&progress](float value) { return !progress || progress(value); };
    if (!report(0.0f)) return false;
    if (count == 0) return report(1.0f);

    const std::function<void(size_t, size_t)> each = [&task](size_t first, size_t end) {
        for (size_t i = first; i < end; i++) task(i);
    };
    auto job = std::make_shared<Job>();
    job->work = &each;
    job->count = count;
    const unsigned cap = state->cap.load(std::memory_order_relaxed);
    size_t wanted = std::min<size_t>(resolveThreadCount(threads), MAX_THREADS);
    if (cap != 0) wanted = std::min<size_t>(wanted, cap);
    wanted = std::min(wanted, count);
    const auto interval = std::chrono::duration<double>(PROGRESS_INTERVAL);

    if (state->post(job, unsigned(wanted)) == 0) {
        // No thread to run them: the tasks run here, with the reports between them.
        auto last = Clock::now();
        for (size_t i = 0; i < count; i++) {
            task(i);
            job->done.fetch_add(1, std::memory_order_relaxed);
            if (Clock::now() - last >= interval) {
                if (!report(job->fraction())) return false;
                last = Clock::now();
            }
        }
        return report(1.0f);
    }
    {
        std::unique_lock<std::mutex> hold(job->lock);
        while (!job->changed.wait_for(hold, interval, [&] { return job->done.load() == count; })) {
            hold.unlock();
            const bool goOn = report(job->fraction());
            hold.lock();
            if (!goOn) {
                job->cancelled = true;
                break;
            }
        }
    }
    state->withdraw(*job);
    if (job->cancelled.load()) return false;
    return report(1.0f);
}

unsigned resolveThreadCount(unsigned threads) { return threads > 0 ? threads : hardwareThreads(); }
