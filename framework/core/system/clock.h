#pragma once
// The one clock of the process. Every reading of the wall clock (timers, laps,
// dates, time stamps) goes through it, so tests can set the time instead of
// sleeping. By default it reads the system's wall clock.
#include <cstdint>

namespace core {
namespace Clock {

// Microseconds since the epoch: the system clock, or the set time.
uint64_t NowMicroseconds();

// Freezes the clock at `microseconds` since the epoch.
void Set(uint64_t microseconds);
// Moves a set clock forward (or starts a set clock at the system time plus `microseconds`).
void Advance(uint64_t microseconds);
// Back to the system's wall clock.
void UseSystem();
bool IsSet();

// Microseconds of CLOCK_MONOTONIC, which no Set moves: for waits and
// deadlines that must hold in real time even while the process clock is
// frozen (a headless run's tick clock).
uint64_t MonotonicMicroseconds();

}  // namespace Clock
}  // namespace core
