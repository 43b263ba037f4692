#pragma once
// Processor time of the calling thread, in seconds: what tests and
// benchmarks time a piece of work by when a busy machine's other work must
// be left out. Any thread; each reads its own clock.
#include <time.h>

inline double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
