#pragma once
// Where the accelerometer's readings come from on this platform: a source
// that delivers (x, y, z) in units of gravity on the main thread, between
// frames. The default source is silent (the shell then uses its upright
// fallback); "upright" gives one portrait reading (0, -1, 0); a queue takes
// readings from a file or a script and hands them over one per pump.
#include "framework/core/file/text.file.h"
#include "framework/generic/containers.h"

class AccelerometerSink {
 public:
  virtual ~AccelerometerSink() = default;
  virtual void OnReading(double x, double y, double z) = 0;
};

namespace accelerometer {

// A readings file: a million readings at most, each on a short line.
constexpr core::TextFileBounds kReadingsFileBounds = {16u << 20, 1024};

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
// Lines "time x y z" (blank lines and lines starting with '#' skipped) from
// a regular file within kReadingsFileBounds. False, with the reason logged
// and in `error` (the file, and the line at fault), when the file cannot be
// read, is no regular file, is too large or a line is malformed or too
// long; the source is then unchanged.
bool UseFile(const qm::string& path, qm::string* error = nullptr);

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
