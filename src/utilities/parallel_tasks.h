// Runs numbered tasks on worker threads while the calling thread reports
// progress.
//
// Rule: the workers take task numbers from a shared counter until none are
// left, never waiting on anything; the calling thread sleeps on a condition
// between reports, which it makes at least every 1/20 s (and once before
// the first task and once after the last). A report that returns false
// stops the run: tasks not yet begun are skipped, running ones finish, and
// the result is false.
#pragma once

#include <cstddef>
#include <functional>

// Interval between two progress reports, in seconds.
constexpr double PARALLEL_PROGRESS_INTERVAL = 0.04;

// Runs task(0) ... task(count - 1), each exactly once, on `threads` workers
// (0 = one per hardware thread; never more than there are tasks). When no
// worker thread can be started the calling thread runs the tasks itself and
// reports between them. An empty `progress` is never called. True when
// every task ran.
bool runParallelTasks(size_t count, unsigned threads, const std::function<void(size_t)> &task,
                      const std::function<bool(float)> &progress);

// The worker count `threads` stands for: itself, or with 0 the hardware's
// thread count (1 when unknown).
unsigned resolveThreadCount(unsigned threads);
