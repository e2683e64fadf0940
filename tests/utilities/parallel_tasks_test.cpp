#include "utilities/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

class EveryTaskOnce : public ::testing::TestWithParam<unsigned> {};

TEST_P(EveryTaskOnce, WithProgressFromZeroToOne) {
    const size_t count = 500;
    std::vector<std::atomic<int>> runs(count);
    std::vector<float> reports;
    const bool ok = runParallelTasks(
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
INSTANTIATE_TEST_SUITE_P(ParallelTasks, EveryTaskOnce, ::testing::Values(1u, 2u, 7u, 1000u, 0u));

TEST(ParallelTasks, NoTasksAndNoProgressCallback) {
    EXPECT_TRUE(runParallelTasks(0, 4, [](size_t) { FAIL() << "no task to run"; }, nullptr));
    std::atomic<int> ran{0};
    EXPECT_TRUE(runParallelTasks(10, 3, [&](size_t) { ran++; }, nullptr));
    EXPECT_EQ(ran.load(), 10);
}

TEST(ParallelTasks, CancelAtTheFirstReportRunsNothing) {
    std::atomic<int> ran{0};
    EXPECT_FALSE(runParallelTasks(100, 4, [&](size_t) { ran++; }, [](float) { return false; }));
    EXPECT_EQ(ran.load(), 0);
}

TEST(ParallelTasks, CancelWhileRunningSkipsTheTasksNotBegun) {
    // The tasks hold their workers until the caller has been asked to
    // cancel, so the cancel arrives while the workers are busy and long
    // before they could get through the rest.
    const size_t count = 1000000;
    std::atomic<bool> cancelled{false};
    std::atomic<size_t> ran{0};
    int reports = 0;
    const bool ok = runParallelTasks(
        count, 2,
        [&](size_t) {
            ran++;
            while (!cancelled.load()) {
            }
        },
        [&](float) {
            if (++reports < 2) return true;
            cancelled = true;
            return false;
        });
    EXPECT_FALSE(ok);
    EXPECT_GE(ran.load(), 1u);
    EXPECT_LT(ran.load(), count);
}

TEST(ParallelTasks, ThreadCountZeroMeansTheHardware) {
    EXPECT_GE(resolveThreadCount(0), 1u);
    EXPECT_EQ(resolveThreadCount(3), 3u);
}

}  // namespace
