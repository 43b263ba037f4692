#pragma once
// The location service's stand-in: fixes from the command line
// (`--location LON,LAT[,ALT]`), from a receiver log read by the base
// component's qmNMEA ("parse"), or from the script, each passed through the
// phone's 100 m distance filter before the delegate sees it. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"

namespace platform {

struct Fix {
  double lon = 0, lat = 0;  // degrees
  double alt = 0;           // metres
};

// Great-circle distance in metres on the 6,372,795 m sphere (haversine).
double GreatCircleMetres(double lon0, double lat0, double lon1, double lat1);

// "LON,LAT" or "LON,LAT,ALT": finite numbers, longitude within ±180,
// latitude within ±90. On failure `error` says what was wrong.
bool ParseLocationOption(const std::string& text, Fix* fix, std::string* error);

// The log's fixes through qmNMEA "parse" on `ctx` (the base component must
// be started), in degrees. False with `error` naming the file when it
// cannot be read; a log without a fix gives an empty track.
bool ReadNmeaTrack(qmHandle ctx, const std::string& path, std::vector<Fix>* track, std::string* error);

class LocationSource {
 public:
  static constexpr double kDistanceFilterMetres = 100.0;
  // A replayed log delivers one fix per this many ticks (1 Hz at 25 Hz).
  static constexpr int kTicksPerFix = 25;

  // `deliver` receives every fix that passes the distance filter.
  explicit LocationSource(std::function<void(const Fix&)> deliver) : m_deliver(std::move(deliver)) {}

  // A fix delivered at the first tick.
  void SetStartFix(const Fix& fix);
  // A track to replay; it starts at the first tick unless `wait_for_start`.
  void SetTrack(std::vector<Fix> track, bool wait_for_start);
  // Starts the replay at the next tick (the script's "nmea").
  void StartReplay();
  // Delivers now, through the filter (the script's "location").
  void Offer(const Fix& fix);
  // Called once per tick.
  void Tick();

  bool HasTrack() const { return !m_track.empty(); }
  bool ReplayDone() const { return m_next >= m_track.size(); }
  // Whether a coming tick delivers a fix: the start fix, or a replay running.
  bool Delivering() const { return m_have_start || (m_replaying && !ReplayDone()); }

 private:
  std::function<void(const Fix&)> m_deliver;
  bool m_have_start = false;
  Fix m_start;
  std::vector<Fix> m_track;
  size_t m_next = 0;
  bool m_replaying = false;
  int m_ticks_to_next = 0;
  bool m_have_last = false;
  Fix m_last;
};

}  // namespace platform
