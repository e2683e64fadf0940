#include "image/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
// served: on a busy machine a helper that starts late finds the rows done
// and the caller never waits for it.
const int kPiecesPerThread = 4;

std::atomic<unsigned> maxThreads{0};

// What the caller and its helpers share. Helpers hold it by shared pointer
// and are detached: one that is scheduled after the work is finished only
// finds no rows left and ends.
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

}  // namespace

void setMaxThreads(unsigned count) { maxThreads = count; }

void parallelRows(int rows, double rowCost, const std::function<void(int, int)> &work) {
    if (rows <= 0) return;
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    if (unsigned cap = maxThreads; cap != 0) hardware = std::min(hardware, cap);
    double byWork = double(rows) * rowCost / kMinWorkPerThread;
    unsigned threads = unsigned(std::min<double>({double(hardware), double(kMaxThreads), double(rows), byWork}));
    if (threads <= 1) {
        work(0, rows);
        return;
    }
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->rows = rows;
    shared->piece = std::max(1, rows / int(threads * kPiecesPerThread));
    try {
        for (unsigned t = 1; t < threads; t++) std::thread([shared] { shared->run(); }).detach();
    } catch (const std::system_error &) {
        // Out of threads: the caller does what the others would have.
    }
    shared->run();
    // Every piece is taken; wait for those still being worked on.
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->finished.wait(hold, [&] { return shared->done == rows; });
}

}  // namespace imagework
