// Shares rows of work out over several threads when there is enough of it.
#pragma once

#include <cstddef>
#include <functional>

namespace imagework {

// Calls `work(first, end)` over ranges of rows that together cover rows 0
// to rows - 1, each row exactly once, from the calling thread and helper
// threads at once; `work` must be safe to call that way (it may call
// parallelRows itself). `rowCost` is a rough cost of one row in units of
// about a nanosecond: work below a few hundred microseconds in total stays
// on the calling thread, since handing work to a helper costs tens of
// microseconds. The helpers are started once and kept, sleeping when there
// is nothing to do. Returns when every row is done. When a thread cannot be
// started, or comes late, the others do its rows.
void parallelRows(int rows, double rowCost, const std::function<void(int first, int end)> &work);

// The number of threads parallelRows would use for the same arguments.
unsigned threadsFor(int rows, double rowCost);

// Caps the number of threads parallelRows uses (1: the calling thread
// only; 0: as many as the processor has, the default). For measurements
// and for programs that must leave cores to others.
void setMaxThreads(unsigned count);

}  // namespace imagework
