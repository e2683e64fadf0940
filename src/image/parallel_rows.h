// Shares rows of work out over several threads when there is enough of it.
#pragma once

#include <cstddef>
#include <functional>

namespace imagework {

// Calls `work(first, end)` over ranges of rows that together cover rows 0
// to rows - 1, each row exactly once, from the calling thread and helper
// threads at once; `work` must be safe to call that way. `rowCost` is a
// rough cost of one row in units of about a nanosecond: work below a few
// hundred microseconds in total stays on the calling thread, since starting
// a thread costs tens of microseconds. Returns when every row is done. When
// a thread cannot be started, or starts late, the others do its rows.
void parallelRows(int rows, double rowCost, const std::function<void(int first, int end)> &work);

// Caps the number of threads parallelRows uses (1: the calling thread
// only; 0: as many as the processor has, the default). For measurements
// and for programs that must leave cores to others.
void setMaxThreads(unsigned count);

}  // namespace imagework
