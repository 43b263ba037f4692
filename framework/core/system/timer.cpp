/*
 * Scales the process clock's microseconds to seconds and accumulates lap statistics, which start
 * over once their total exceeds a nonzero period.
 */
#include "framework/core/system/timer.h"

#include "framework/core/system/clock.h"

namespace core {

double Timer::tick_time = 0;
double Timer::frame_begin = 0;

bool Timer::NewLap(double t) {
  Lap& l = m_lap;
  l.lap = t - l.last;
  l.last = t;
  l.total += l.lap;
  if (l.lap < l.min) l.min = l.lap;
  if (l.lap > l.max) l.max = l.lap;
  l.count += 1.0;
  if (m_period != 0 && l.total > m_period) {
    l = Lap();
    // Lap() also zeroed the start time; without t here the next lap would be measured from 0.
    l.last = t;
    return true;
  }
  return false;
}

double Timer::Start() {
  m_lap.last = Time();
  return m_lap.last;
}

double Timer::Time() { return static_cast<double>(Clock::NowMicroseconds()) * tick_time; }

void Timer::StartNewFrame() { frame_begin = Time(); }

void Timer::Initialize() { tick_time = 1e-6; }

}  // namespace core
