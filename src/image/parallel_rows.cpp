#include "image/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace imagework {

namespace {

// Work one thread should have at least, in rowCost units: enough to pay
// for starting it several times over.
const double kMinWorkPerThread = 150000;
const unsigned kMaxThreads = 16;
// Each thread's share is cut into this many pieces, taken first come first
// served: on a busy machine a helper that comes late finds the rows done
// and the caller never waits for it.
const int kPiecesPerThread = 4;

std::atomic<unsigned> maxThreads{0};

// A short wait in a loop that polls memory, kind to the other hardware
// thread of the core.
inline void spinPause() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#elif defined(__GNUC__) && defined(__aarch64__)
    asm volatile("yield");
#endif
}

// What the caller and its helpers share. Helpers hold it by shared pointer:
// one that comes to the work after it is finished only finds no rows left.
struct Shared {
    const std::function<void(int, int)> *work;
    int rows, piece;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable finished;
    int done = 0;  // rows finished, under `lock`

    // Takes pieces until none is left.
    void run() {
        for (;;) {
            int first = next.fetch_add(piece);
            if (first >= rows) return;
            int end = std::min(rows, first + piece);
            (*work)(first, end);
            std::lock_guard<std::mutex> hold(lock);
            done += end - first;
            if (done == rows) finished.notify_all();
        }
    }
};

// Helper threads that live as long as the program and sleep between jobs:
// starting a thread costs tens of microseconds (far more on a busy or
// virtual machine), as much as a whole small job, so each is started once,
// when a job first wants it. The pool is never destroyed: its threads may
// still sleep in it while the program exits.
class Pool {
public:
    static Pool &get() {
        static Pool *pool = new Pool;
        return *pool;
    }

    // Offers `job` to `helpers` helpers and returns at once.
    void post(const std::shared_ptr<Shared> &job, unsigned helpers) {
        std::lock_guard<std::mutex> hold(lock);
        while (started < helpers && started < kMaxThreads - 1) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error &) {
                break;  // out of threads: those there are (and the caller) do the rows
            }
            started++;
        }
        queue.push_back({job, helpers});
        offered.fetch_add(helpers, std::memory_order_release);
        // Helpers still looking for work find it themselves; only those
        // asleep are woken.
        for (unsigned k = 0; k < helpers && k < sleeping; k++) wake.notify_one();
    }

    // Takes back what no helper has picked up of `job`.
    void withdraw(const std::shared_ptr<Shared> &job) {
        std::lock_guard<std::mutex> hold(lock);
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->job == job) {
                offered.fetch_sub(it->helpers, std::memory_order_relaxed);
                queue.erase(it);
                return;
            }
    }

private:
    struct Offer {
        std::shared_ptr<Shared> job;
        unsigned helpers;  // helpers still wanted
    };

    // Loading a picture is often several jobs in a row (and a level of
    // textures many pictures), and a thread woken from sleep can take a
    // few hundred microseconds to run on a virtual machine: a helper that
    // has finished a job keeps looking for the next one for a while before
    // it sleeps.
    static constexpr auto kLookFor = std::chrono::microseconds(2000);

    void serve() {
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + kLookFor;
            for (unsigned spin = 0; offered.load(std::memory_order_acquire) == 0; spin++) {
                spinPause();
                if (spin % 64 == 63 && std::chrono::steady_clock::now() >= until) break;
            }
            std::shared_ptr<Shared> job;
            {
                std::unique_lock<std::mutex> hold(lock);
                if (queue.empty()) {
                    sleeping++;
                    wake.wait(hold, [&] { return !queue.empty(); });
                    sleeping--;
                }
                job = queue.front().job;
                offered.fetch_sub(1, std::memory_order_relaxed);
                if (--queue.front().helpers == 0) queue.pop_front();
            }
            job->run();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Offer> queue;
    std::atomic<unsigned> offered{0};  // helpers the queue still asks for
    unsigned started = 0;
    unsigned sleeping = 0;  // helpers waiting on `wake`, under `lock`
};

}  // namespace

void setMaxThreads(unsigned count) { maxThreads = count; }

unsigned threadsFor(int rows, double rowCost) {
    if (rows <= 0) return 1;
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    if (unsigned cap = maxThreads; cap != 0) hardware = std::min(hardware, cap);
    double byWork = double(rows) * rowCost / kMinWorkPerThread;
    return std::max(1u, unsigned(std::min<double>({double(hardware), double(kMaxThreads), double(rows), byWork})));
}

void parallelRows(int rows, double rowCost, const std::function<void(int, int)> &work) {
    if (rows <= 0) return;
    const unsigned threads = threadsFor(rows, rowCost);
    if (threads <= 1) {
        work(0, rows);
        return;
    }
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->rows = rows;
    shared->piece = std::max(1, rows / int(threads * kPiecesPerThread));
    Pool &pool = Pool::get();
    pool.post(shared, threads - 1);
    shared->run();
    pool.withdraw(shared);
    // Every piece is taken; wait for those still being worked on.
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->finished.wait(hold, [&] { return shared->done == rows; });
}

}  // namespace imagework
