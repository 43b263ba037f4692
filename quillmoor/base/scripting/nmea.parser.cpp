#include "quillmoor/base/scripting/nmea.parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
const double kRadians = 0.017453292519943295;
}

bool NMEAParser::feed(char c) {
  if (!read(c)) return false;
  handle();
  return true;
}

void NMEAParser::handle() {
  if (field_count < 1) return;
  if (std::strcmp(fields[0], "GPRMC") == 0) {
    if (std::strcmp(fields[2], "A") == 0) to_date(fields[9], year, month, day);
    return;
  }
  if (std::strcmp(fields[0], "GPGGA") != 0) return;
  to_time(fields[1], hours, minutes, seconds, milliseconds);
  latitude = to_degrees(fields[2]);
  if (fields[3][0] == 'S') latitude = -latitude;
  longitude = to_degrees(fields[4]);
  if (fields[5][0] == 'W') longitude = -longitude;
  quality = std::atof(fields[6]);
  satellites = std::atof(fields[7]);
  dilution = std::atof(fields[8]);
  altitude = std::atof(fields[9]);
  // A position off the globe (or not a number) is garbage from the receiver
  // or the file, not a fix: the track leaves it out.
  if (!(std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180)) return;
  if (quality > 0 && satellites >= 3) m_points->push_back(Vector2<double>(longitude * kRadians, latitude * kRadians));
}
