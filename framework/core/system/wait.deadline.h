#pragma once
// The wall-clock deadline a timed wait hands to its condition variable:
// `ms` after `now`, its nanoseconds carried into seconds so that they stay
// below one (pthread refuses the deadline otherwise). Any thread.
#include <sys/time.h>
#include <time.h>

namespace core {

timespec WaitDeadline(const timeval& now, unsigned ms);

}  // namespace core
