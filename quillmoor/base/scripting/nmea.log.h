#pragma once
// A receiver's log read sentence by sentence. Receivers interleave binary
// records of their own protocol with the NMEA sentences, and a log may end
// its lines in CR alone: neither is a reason to refuse the log. A line of
// text longer than the bound is left out whole; binary bytes go through the
// sentence reader, which drops them and finds the next "$" after them.
// Any thread; the caller owns the points it gets.
#include <cstddef>
#include <string>

#include "quillmoor/base/scripting/nmea.parser.h"

struct NmeaLogSkips {
  size_t long_lines = 0;        // text lines longer than the bound
  size_t binary_stretches = 0;  // runs of binary bytes between two sentences
};

// Feeds `size` bytes of a log to `parser`; lines end in LF, CR or CRLF.
NmeaLogSkips FeedNmeaLog(const char* bytes, size_t size, size_t max_line_bytes, NMEAParser& parser);

// Reads the log at `path` (a regular file within kNmeaLogBounds.max_bytes)
// and appends its fixes to `points`; what was skipped is logged as one
// warning on channel "nmea". False, with `error` saying why, when the file
// cannot be read.
bool ReadNmeaLog(const std::string& path, qm::vector<Vector2<double>>* points, std::string* error);
