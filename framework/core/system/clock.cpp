/*
 * Answers wall-clock readings from the system or from a stored time, as g_set says at each call,
 * while monotonic readings bypass both.
 */
#include "framework/core/system/clock.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace core {
namespace Clock {
namespace {

// Read from every thread; plain atomics keep it lock-free and sound.
std::atomic<bool> g_set{false};
std::atomic<uint64_t> g_now{0};

uint64_t SystemMicroseconds() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

}  // namespace

uint64_t NowMicroseconds() { return g_set.load() ? g_now.load() : SystemMicroseconds(); }

void Set(uint64_t microseconds) {
  // The time goes in before the flag, so a reader that sees the flag set does not pick up the
  // initial 0.
  g_now.store(microseconds);
  g_set.store(true);
}

void Advance(uint64_t microseconds) {
  if (!g_set.load()) {
    Set(SystemMicroseconds() + microseconds);
    return;
  }
  g_now.fetch_add(microseconds);
}

// g_now keeps its old value, but a later Advance starts from the system time again because it
// tests the flag.
void UseSystem() { g_set.store(false); }

bool IsSet() { return g_set.load(); }

uint64_t MonotonicMicroseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

}  // namespace Clock
}  // namespace core
