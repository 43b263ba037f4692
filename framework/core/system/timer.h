#pragma once
// Wall-clock time in seconds and lap statistics. The clock is the settable
// process clock (core::Clock), so laps can be tested without sleeping.
namespace core {

struct Lap {
  double last = 0;   // time at which the current lap started
  double lap = 0;    // length of the last finished lap
  double count = 0;  // laps since the last reset
  double total = 0;  // sum of the laps since the last reset
  double min = 0;    // smallest lap since the last reset, starting from 0
  double max = 0;    // largest lap since the last reset, starting from 0
};

class Timer {
 public:
  explicit Timer(double period = 0) : m_period(period) {}

  // Ends the current lap at `t`; true when the statistics were reset because
  // their total passed the period.
  bool NewLap(double t);
  bool NewLap() { return NewLap(Time()); }
  double Start();

  double GetPeriod() const { return m_period; }
  const Lap& GetLap() const { return m_lap; }

  // Seconds since the epoch; 0 until Initialize has run.
  static double Time();
  static void StartNewFrame();
  static void Initialize();

  static double tick_time;    // seconds per clock tick (one microsecond)
  static double frame_begin;  // time of the last StartNewFrame (main thread)

 private:
  double m_period;
  Lap m_lap;
};

}  // namespace core
