/*
 * Serves all callers from one sequence, so an extra draw shifts every later value.
 */
#include "utilities/random.h"

namespace {
RandomSequence processSequence;
}

int randomInt() { return processSequence.next(); }
