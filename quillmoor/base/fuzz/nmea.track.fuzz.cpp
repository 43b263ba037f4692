// A receiver log as the "qmNMEA" class reads it: fed line by line to the
// track parser, which turns GPGGA fixes into points and keeps GPRMC dates,
// skipping overlong lines and reading past binary records. A small line
// bound (a sentence's longest) lets short inputs reach the skipping.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "quillmoor/base/scripting/nmea.log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t kMaxLine = 100;
  qm::vector<Vector2<double>> points;
  NMEAParser parser(&points);
  const NmeaLogSkips skips = FeedNmeaLog(reinterpret_cast<const char*>(data), size, kMaxLine, parser);
  // Every point the parser keeps is a position on the globe.
  for (const Vector2<double>& p : points) {
    if (!(std::fabs(p.x) <= 7.0 && std::fabs(p.y) <= 7.0)) std::abort();
  }
  // A skipped line holds more than the bound; each stretch at least a byte.
  if (skips.long_lines > size / (kMaxLine + 1) || skips.binary_stretches > size) std::abort();
  return 0;
}
