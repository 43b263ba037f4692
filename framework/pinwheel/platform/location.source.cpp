/*
 * Turns positions from an option's text, a receiver log or a direct caller into fixes in degrees
 * and passes them to one callback. The two readers only produce fixes; the class stores a start
 * fix and a track and lets Tick pace them. Both end in Offer, which measures against the last fix
 * delivered and so decides whether the callback runs.
 */
#include "framework/pinwheel/platform/location.source.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "framework/core/api/qmclass.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/file/text.file.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/base/scripting/nmea.parser.h"
#include "quillmoor/base/scripting/vertex.array.h"

namespace platform {

namespace {

const double kRadians = M_PI / 180.0;
const double kSphereMetres = 6372795.0;
enum { kNmeaParse = 1 };

bool Coordinate(const std::string& text, double low, double high, double* value) {
  // strtod takes nothing from an empty text and leaves `end` at its end, so without this test
  // "10," would pass as latitude 0.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, which refuses "12x"; "nan" and "inf" do parse, and isfinite
  // refuses them.
  return end == text.c_str() + text.size() && std::isfinite(*value) && *value >= low && *value <= high;
}

}  // namespace

double GreatCircleMetres(double lon0, double lat0, double lon1, double lat1) {
  const double dlat = (lat1 - lat0) * kRadians, dlon = (lon1 - lon0) * kRadians;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat0 * kRadians) * std::cos(lat1 * kRadians) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // Rounding can lift the root just above 1 for opposite points, where asin gives NaN; the min
  // prevents that. One degree of latitude comes to about 111,226 m.
  return 2 * kSphereMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

bool ParseLocationOption(const std::string& text, Fix* fix, std::string* error) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty parts are kept: "1,2," gives three, and the empty third is refused as an altitude.
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  Fix f;
  if (parts.size() < 2 || parts.size() > 3) {
    *error = "--location expects LON,LAT[,ALT], found \"" + text + "\"";
    return false;
  }
  if (!Coordinate(parts[0], -180, 180, &f.lon)) {
    *error = "--location: expected a longitude from -180 to 180, found \"" + parts[0] + "\"";
    return false;
  }
  if (!Coordinate(parts[1], -90, 90, &f.lat)) {
    *error = "--location: expected a latitude from -90 to 90, found \"" + parts[1] + "\"";
    return false;
  }
  if (parts.size() == 3 && !Coordinate(parts[2], -12000, 1e8, &f.alt)) {
    *error = "--location: expected an altitude in metres from -12000 to 1e8, found \"" + parts[2] + "\"";
    return false;
  }
  *fix = f;
  return true;
}

bool ReadNmeaTrack(qmHandle ctx, const std::string& path, std::vector<Fix>* track, std::string* error) {
  track->clear();
  // qmNMEA says only that it could not open the file: the same check first,
  // so the message can say why.
  std::string text;
  if (!core::ReadBoundedFile(path, kNmeaLogBounds.max_bytes, &text, error)) return false;
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmNMEA::classTag);
  const qmHandle nmea = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  if (!nmea) {
    *error = path + ": no NMEA reader (the base component is not started)";
    return false;
  }
  qmSend(ctx, nmea, kNmeaParse, "*", path.c_str());
  auto* points = dynamic_cast<qmVertexArray*>(APIManager::objectForHandle(qmGeti(ctx, ctx, QM_ATTR_RESULT)));
  if (!points) {
    *error = path + ": the NMEA reader gave no track";
    return false;
  }
  // The reader's points are in radians, x the longitude: pi/2 becomes 90. Altitude is set to 0.
  for (const Vector2<double>& p : points->points) track->push_back({p.x / kRadians, p.y / kRadians, 0});
  return true;
}

void LocationSource::SetStartFix(const Fix& fix) {
  m_start = fix;
  m_have_start = true;
}

void LocationSource::SetTrack(std::vector<Fix> track, bool wait_for_start) {
  m_track = std::move(track);
  m_next = 0;
  m_replaying = !wait_for_start;
  m_ticks_to_next = 0;
}

// Goes on from m_next without rewinding; clearing the wait makes the next tick deliver.
void LocationSource::StartReplay() {
  m_replaying = true;
  m_ticks_to_next = 0;
}

void LocationSource::Offer(const Fix& fix) {
  // The phone's location manager reports a fix only once it lies at least
  // the filter's distance from the last one it reported.
  if (m_have_last && GreatCircleMetres(m_last.lon, m_last.lat, fix.lon, fix.lat) < kDistanceFilterMetres) return;
  // Only a delivered fix becomes the reference, so small steps add up: of fixes at 0, 60 and 120 m
  // along a line, the second is dropped and the third delivered.
  m_last = fix;
  m_have_last = true;
  m_deliver(fix);
}

void LocationSource::Tick() {
  if (m_have_start) {
    // Cleared before the call, so a start fix set from within the callback is kept for the next
    // tick.
    m_have_start = false;
    Offer(m_start);
  }
  if (!m_replaying || m_next >= m_track.size()) return;
  if (m_ticks_to_next-- > 0) return;
  // After a fix the count is 24: the next 24 ticks return above and the 25th delivers. A fix the
  // filter drops still uses up its turn.
  m_ticks_to_next = kTicksPerFix - 1;
  Offer(m_track[m_next++]);
}

}  // namespace platform
