/*
 * Keeps a time-sorted queue of readings and hands those that are due to the connected sinks.
 * Choosing a source replaces the whole queue, rewinds the cursor and restarts the clock origin, so
 * reading times count from that moment. PumpDue works out the time since the origin and Pump
 * delivers up to it. One mutex guards the sinks, queue, cursor and origin.
 */
#include "framework/framework/input/accelerometer.linux.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "framework/core/debug/log.h"
#include "framework/core/file/text.file.h"
#include "framework/core/system/clock.h"

namespace accelerometer {

namespace {

// Readings arrive on the main thread; the lock only guards the setup calls
// of tests and scripts made from elsewhere.
std::mutex g_mutex;
qm::vector<AccelerometerSink*> g_sinks;
qm::vector<Reading> g_queue;
// Index of the first reading not yet delivered; everything before it is spent.
size_t g_next = 0;
double g_origin = 0;  // clock time at which the source was chosen, seconds

double ClockSeconds() { return static_cast<double>(core::Clock::NowMicroseconds()) / 1e6; }

void Replace(const qm::vector<Reading>& readings) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_queue = readings;
  // Stable, so readings with equal times keep the order they were given in. A NaN time would break
  // the ordering; UseFile refuses it, callers of UseQueue must do so themselves.
  std::stable_sort(g_queue.begin(), g_queue.end(), [](const Reading& a, const Reading& b) { return a.time < b.time; });
  g_next = 0;
  g_origin = ClockSeconds();
}

}  // namespace

void Connect(AccelerometerSink* sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sinks.push_back(sink);
}

void Disconnect(AccelerometerSink* sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sinks.erase(std::remove(g_sinks.begin(), g_sinks.end(), sink), g_sinks.end());
}

void UseSilent() { Replace({}); }
void UseUpright() { Replace({Reading{0, 0, -1, 0}}); }
void UseQueue(const qm::vector<Reading>& readings) { Replace(readings); }

bool UseFile(const qm::string& path, qm::string* error) {
  qm::string text, message;
  qm::vector<Reading> readings;
  if (core::ReadTextFile(path, kReadingsFileBounds, &text, &message)) {
    size_t start = 0;
    for (unsigned number = 1; start < text.size() && message.empty(); ++number) {
      // find gives npos on a last line without a newline; min turns that into the end of the text,
      // and start then lands past it and ends the loop.
      const size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      const size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#') continue;
      Reading r;
      char rest = 0;
      const std::string where = path + ":" + std::to_string(number) + ": ";
      // A NUL byte would hide the rest of the line from sscanf. The final %c catches extra text:
      // "0 0 -1 0 5" converts five items and is refused, while trailing blanks still leave four.
      if (line.find('\0') != std::string::npos ||
          std::sscanf(line.c_str(), "%lf %lf %lf %lf %c", &r.time, &r.x, &r.y, &r.z, &rest) != 4) {
        message = where + "expected \"time x y z\"";
      } else if (!std::isfinite(r.time) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) {
        // A time that is not a number cannot be ordered, nor a value drawn.
        message = where + "expected finite numbers, found \"" + line + "\"";
      } else {
        readings.push_back(r);
      }
    }
  }
  if (!message.empty()) {
    debug::LogError("accelerometer", "%s\n", message.c_str());
    if (error) *error = message;
    return false;
  }
  // Reached only when every line parsed, so a bad file leaves the old source running. A file of
  // comments alone succeeds and empties the queue.
  Replace(readings);
  return true;
}

double SecondsToNextReading() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_next >= g_queue.size()) return std::numeric_limits<double>::infinity();
  // With the source chosen at 100 s and a reading at 2 s, a clock of 101.5 gives 0.5 and a clock
  // of 103 gives -1.
  return g_origin + g_queue[g_next].time - ClockSeconds();
}

unsigned PumpDue() {
  double origin;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied out and the lock dropped before Pump, which takes the same non-recursive mutex.
    origin = g_origin;
  }
  return Pump(ClockSeconds() - origin);
}

unsigned Pump(double now) {
  qm::vector<Reading> due;
  qm::vector<AccelerometerSink*> sinks;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    while (g_next < g_queue.size() && g_queue[g_next].time <= now) due.push_back(g_queue[g_next++]);
    // Sinks are called from a copy with the lock released, so OnReading may itself connect,
    // disconnect or change the source. A sink disconnected during the delivery still gets the
    // remaining readings of this batch and must stay alive until it ends.
    sinks = g_sinks;
  }
  for (const Reading& r : due)
    for (AccelerometerSink* sink : sinks) sink->OnReading(r.x, r.y, r.z);
  return static_cast<unsigned>(due.size());
}

}  // namespace accelerometer
