#pragma once
// An alarm on another process's CPU time: a POSIX timer on the process's
// CPU clock, which the kernel fires once the process has used the time
// given, whatever it does with its own signals, and which costs nothing
// until then (no look at the process's clock a second). Its signal is
// queued to the thread that armed it, which blocks it, and is read from a
// signalfd: a descriptor a sleeping loop waits on. The alarms of one thread
// share that signal, so a wake-up only says "look": Fired reads the alarm's
// own timer.
// Made on any thread; the one that arms it polls its descriptor and calls
// Fired. The timer and the descriptor (made with the alarm, so that the
// descriptors a caller holds do not change as it is armed) are the
// alarm's, ended with it.
#include <sys/types.h>
#include <time.h>

#include <cstdint>

namespace page {

class CpuAlarm {
 public:
  CpuAlarm();
  ~CpuAlarm();
  CpuAlarm(const CpuAlarm&) = delete;
  CpuAlarm& operator=(const CpuAlarm&) = delete;

  // Fires once `pid` has used `cpu_microseconds` of CPU time in all (a
  // time it has used already fires at once); replaces the alarm set before.
  // False when it cannot be set (no such process, no timer).
  bool Arm(pid_t pid, uint64_t cpu_microseconds);
  void Disarm();
  bool Armed() const { return m_armed; }
  // Readable once this alarm (or another of the thread) fired; -1 when
  // the system has none to give.
  int Fd() const { return m_fd; }
  // Whether the alarm armed fired; wake-ups waiting on the descriptor are
  // read.
  bool Fired();

 private:
  int m_fd = -1;
  timer_t m_timer{};
  bool m_timer_made = false;
  bool m_armed = false;
};

}  // namespace page
