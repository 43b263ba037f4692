// An NMEA script file as the "qmNMEA" class reads it: every byte fed to the
// track parser, which turns GPGGA fixes into points and keeps GPRMC dates.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "quillmoor/base/scripting/nmea.parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::vector<Vector2<double>> points;
  NMEAParser parser(&points);
  for (size_t i = 0; i < size; ++i) parser.feed(static_cast<char>(data[i]));
  // Every point the parser keeps is a position on the globe.
  for (const Vector2<double>& p : points) {
    if (!(std::fabs(p.x) <= 7.0 && std::fabs(p.y) <= 7.0)) std::abort();
  }
  return 0;
}
