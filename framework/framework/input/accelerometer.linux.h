#pragma once
// Where the accelerometer's readings come from on this platform: a source
// that delivers (x, y, z) in units of gravity on the main thread, between
// frames. The default source is silent (the shell then uses its upright
// fallback); "upright" gives one portrait reading (0, -1, 0); a queue takes
// readings from a file or a script and hands them over one per pump.
#include "framework/generic/containers.h"

class AccelerometerSink {
 public:
  virtual ~AccelerometerSink() = default;
  virtual void OnReading(double x, double y, double z) = 0;
};

namespace accelerometer {

struct Reading {
  double time, x, y, z;  // seconds, then units of gravity
};

// Connects and disconnects devices; readings go to every connected one.
void Connect(AccelerometerSink* sink);
void Disconnect(AccelerometerSink* sink);

// The source: silent by default.
void UseSilent();
// One reading (0, -1, 0) at the next pump.
void UseUpright();
// Readings in time order, each delivered by the pump once its time is reached.
void UseQueue(const qm::vector<Reading>& readings);
// Lines "time x y z" (blank lines and lines starting with '#' skipped). False,
// with the line logged, when the file cannot be read or a line is malformed;
// the source is then unchanged.
bool UseFile(const qm::string& path);

// Hands over the readings due at `now`, in seconds since the source was
// chosen. Returns the number delivered.
unsigned Pump(double now);
// Seconds of the process clock until the next reading is due: 0 or less
// when one is due already, +infinity when none is left. A driver that
// sleeps while nothing moves wakes for it.
double SecondsToNextReading();
// Pump at the process clock's time; the window's message processing calls it
// between frames, so readings arrive on the main thread as on the phone.
unsigned PumpDue();

}  // namespace accelerometer
