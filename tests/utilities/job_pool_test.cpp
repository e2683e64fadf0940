// The job pool: every item once on every path (workers, caller, no thread),
// progress and cancel, the thread cap, nested jobs, and the threads' life:
// started on demand, ended when idle, joined by stop() and the destructor.
#include "utilities/job_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class EveryTaskOnce : public ::testing::TestWithParam<unsigned> {};

TEST_P(EveryTaskOnce, WithProgressFromZeroToOne) {
    JobPool pool;
    const size_t count = 500;
    std::vector<std::atomic<int>> runs(count);
    std::vector<float> reports;
    const bool ok = pool.run(
        count, GetParam(), [&](size_t i) { runs[i].fetch_add(1); },
        [&](float f) {
            reports.push_back(f);
            return true;
        });
    EXPECT_TRUE(ok);
    for (size_t i = 0; i < count; i++) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_EQ(reports.back(), 1.0f);
    for (size_t i = 1; i < reports.size(); i++) EXPECT_LE(reports[i - 1], reports[i]);
}

// One worker, several, more workers than tasks, and all hardware threads.
INSTANTIATE_TEST_SUITE_P(JobPool, EveryTaskOnce, ::testing::Values(1u, 2u, 7u, 1000u, 0u));

TEST(JobPool, NoTasksAndNoProgressCallback) {
    JobPool pool;
    EXPECT_TRUE(pool.run(0, 4, [](size_t) { FAIL() << "no task to run"; }, nullptr));
    std::atomic<int> ran{0};
    EXPECT_TRUE(pool.run(10, 3, [&](size_t) { ran++; }, nullptr));
    EXPECT_EQ(ran.load(), 10);
}

TEST(JobPool, CancelAtTheFirstReportRunsNothing) {
    JobPool pool;
    std::atomic<int> ran{0};
    EXPECT_FALSE(pool.run(100, 4, [&](size_t) { ran++; }, [](float) { return false; }));
    EXPECT_EQ(ran.load(), 0);
}

TEST(JobPool, CancelWhileRunningSkipsTheTasksNotBegunAndWaitsForTheRunningOnes) {
    // The tasks hold their workers until the caller has been asked to
    // cancel, so the cancel arrives while the workers are busy and long
    // before they could get through the rest. When run() returns, no task
    // may still be running: they use the caller's stack.
    JobPool pool;
    const size_t count = 1000000;
    std::atomic<bool> cancelled{false};
    std::atomic<size_t> ran{0};
    std::atomic<int> running{0};
    int reports = 0;
    const bool ok = pool.run(
        count, 2,
        [&](size_t) {
            running++;
            ran++;
            while (!cancelled.load()) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            running--;
        },
        [&](float) {
            if (++reports < 2) return true;
            cancelled = true;
            return false;
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(running.load(), 0);
    EXPECT_GE(ran.load(), 1u);
    EXPECT_LT(ran.load(), count);
}

TEST(JobPool, ThreadCountZeroMeansTheHardware) {
    EXPECT_GE(resolveThreadCount(0), 1u);
    EXPECT_EQ(resolveThreadCount(3), 3u);
}

// forRanges covers every item once, whether the work stays on the caller
// (little of it, or a cap of one thread) or is shared out.
TEST(JobPool, RangesCoverEveryItemOnceOnEveryPath) {
    JobPool pool;
    const struct {
        size_t count;
        double cost;
        unsigned cap;
    } cases[] = {
        {1, 1, 0},           // one item, cheap: the caller alone
        {1000, 1, 0},        // many cheap items: still the caller alone
        {1000, 1e6, 0},      // costly: shared out
        {1000, 1e6, 1},      // costly, capped to the caller
        {3, 1e9, 0},         // fewer items than threads
        {100003, 1e4, 2},    // a count the pieces do not divide
    };
    for (const auto &c : cases) {
        pool.setThreadCap(c.cap);
        std::vector<std::atomic<int>> seen(c.count);
        pool.forRanges(c.count, c.cost, [&](size_t first, size_t end) {
            ASSERT_LT(first, end);
            ASSERT_LE(end, c.count);
            for (size_t i = first; i < end; i++) seen[i]++;
        });
        size_t wrong = 0;
        for (auto &s : seen) wrong += s.load() != 1;
        EXPECT_EQ(wrong, 0u) << c.count << " items at " << c.cost << " ns, cap " << c.cap;
        if (c.cap == 1) {
            EXPECT_EQ(pool.threadsFor(c.count, c.cost), 1u);
        }
    }
}

TEST(JobPool, TheCapLimitsTheThreadsOfEveryKindOfJob) {
    JobPool pool;
    pool.setThreadCap(2);
    EXPECT_EQ(pool.threadLimit(), 2u);
    EXPECT_LE(pool.threadsFor(1000, 1e9), 2u);
    std::mutex lock;
    std::vector<std::thread::id> seen;
    pool.run(64, 8, [&](size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
            seen.push_back(std::this_thread::get_id());
    }, nullptr);
    EXPECT_LE(seen.size(), 2u);
    EXPECT_LE(pool.liveThreads(), 2u);
}

TEST(JobPool, AJobMayStartAJobOfItsOwn) {
    JobPool pool;
    std::atomic<size_t> items{0};
    pool.forRanges(16, 1e6, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; i++) {
            pool.forRanges(100, 1e5, [&](size_t a, size_t b) { items += b - a; });
        }
    });
    EXPECT_EQ(items.load(), 1600u);
}

TEST(JobPool, ThreadsStartOnDemandEndWhenIdleAndAreJoinedByStop) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread: no workers";
    // run() hands every task to its workers. What a task sees is checked
    // while the job runs: after run() returns, the workers may already have
    // gone idle and ended (a test thread held off the processor for longer
    // than the idle wait sees none), so no check rests on how quickly the
    // test thread gets to it.
    struct Seen {
        std::atomic<int> ran{0};
        std::atomic<int> onWorker{0};  // tasks run on a thread other than the caller's
        std::atomic<int> withLive{0};  // tasks that saw at least one live worker
    };
    JobPool pool;
    const std::thread::id caller = std::this_thread::get_id();
    const auto runJob = [&](Seen &seen) {
        return pool.run(8, 2, [&](size_t) {
            seen.ran++;
            if (std::this_thread::get_id() != caller) seen.onWorker++;
            if (pool.liveThreads() >= 1) seen.withLive++;
        }, nullptr);
    };
    // How long the test waits for the idle threads to end at most: far
    // beyond the idle wait, only so that a pool whose threads never end
    // fails instead of hanging.
    const auto hangGuard = std::chrono::seconds(60);

    EXPECT_EQ(pool.liveThreads(), 0u);  // nothing runs before the first job
    pool.setWaits(std::chrono::microseconds(0), std::chrono::milliseconds(20));
    Seen first;
    EXPECT_TRUE(runJob(first));
    EXPECT_EQ(first.ran.load(), 8);
    EXPECT_EQ(first.onWorker.load(), 8) << "the tasks ran on the caller, not on started threads";
    EXPECT_EQ(first.withLive.load(), 8);
    // Without work the threads end: wait until none is left.
    const auto until = std::chrono::steady_clock::now() + hangGuard;
    while (pool.liveThreads() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pool.liveThreads(), 0u) << "idle threads did not end";
    // And they come back for the next job.
    pool.setWaits(JobPool::DEFAULT_SPIN, JobPool::DEFAULT_IDLE);
    Seen second;
    EXPECT_TRUE(runJob(second));
    EXPECT_EQ(second.ran.load(), 8);
    EXPECT_EQ(second.onWorker.load(), 8);
    EXPECT_EQ(second.withLive.load(), 8);
    pool.stop();
    EXPECT_EQ(pool.liveThreads(), 0u);
    // A pool left with its threads sleeping joins them as it goes (a hang
    // here, or a crash under the sanitizers, is the fault).
    auto other = std::make_unique<JobPool>();
    other->run(8, 2, [](size_t) {}, nullptr);
    other.reset();
}

}  // namespace
