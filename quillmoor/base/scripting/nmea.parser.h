#pragma once
// Turns NMEA sentences into a track: every GPGGA fix of quality above 0 with
// at least 3 satellites appends its position (radians) to a point list.
#include "framework/core/file/text.file.h"
#include "framework/core/port/nmea.sentence.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/vector.h"

// What a log file may hold: a day of a receiver talking at 1 Hz is a few
// tens of MiB (a larger file is refused), and a sentence is at most 82
// characters (4 KiB leaves room for comments and proprietary sentences; a
// longer line of text is no sentence and is skipped, nmea.log.h).
constexpr core::TextFileBounds kNmeaLogBounds = {64u << 20, 4096};

class NMEAParser : public NMEASentence {
 public:
  explicit NMEAParser(qm::vector<Vector2<double>>* points) : m_points(points) {}
  // Feeds one character; handles the sentence it completes, and then
  // answers true.
  bool feed(char c);
  void handle();

  // The last GPRMC date (kept, not otherwise used).
  double year = 0, month = 0, day = 0;
  // The last GPGGA values; longitude and latitude in degrees.
  double hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
  double longitude = 0, latitude = 0, altitude = 0;
  double quality = 0, satellites = 0, dilution = 0;

 private:
  qm::vector<Vector2<double>>* m_points;
};
