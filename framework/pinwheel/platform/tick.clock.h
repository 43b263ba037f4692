#pragma once
// The 25 Hz tick's deadlines in wall time (the window, --realtime, --idle):
// a tick that comes late runs at once, and the deadlines it missed are
// skipped rather than run back to back. Pure; microseconds.
#include <cstdint>

namespace platform {

constexpr uint64_t kTickMicroseconds = 40000;

// The first deadline after `now` of the series previous + k * period, k >= 1;
// `skipped` (may be null) receives how many of the series were passed over.
inline uint64_t NextDeadline(uint64_t previous, uint64_t now, uint64_t period = kTickMicroseconds,
                             uint64_t* skipped = nullptr) {
  uint64_t k = 1;
  if (now >= previous + period) k = (now - previous) / period + 1;
  if (skipped) *skipped = k - 1;
  return previous + k * period;
}

}  // namespace platform
