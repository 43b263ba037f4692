#pragma once
// How soon the loading thread may serialize the cache index again for a
// periodic save. Serializing takes time in proportion to the index, and a
// small index is then written on the loading thread too; the next save
// waits until kSpacing times that long has passed, so however fast touches
// come, serializing and writing (or handing to the writer thread) take at
// most about 1/(kSpacing + 1) of the loading thread's time. A small index
// takes tens of microseconds and is saved at every 32nd touch unless 32
// touches come sooner than 31 saves take; a save that has to wait is made
// by a touch soon after the wait (or by the save at shutdown), with the
// index as it is then. One owner thread.
#include <chrono>

namespace server {

class SavePacer {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = Clock::time_point (*)();
  static constexpr int kSpacing = 31;

  Clock::time_point Now() const { return m_now(); }
  bool Due(Clock::time_point now) const { return now >= m_not_before; }
  // A serialization ran from `start` to `end`.
  void Served(Clock::time_point start, Clock::time_point end) { m_not_before = end + (end - start) * kSpacing; }
  void Reset() { m_not_before = Clock::time_point{}; }
  // Tests: another clock (null: the steady clock again).
  void SetClock(NowFunction now) { m_now = now ? now : &Clock::now; }

 private:
  NowFunction m_now = &Clock::now;
  Clock::time_point m_not_before{};
};

}  // namespace server
