#pragma once
// The time-zone table of places (zone1970.tab's layout): one row per zone,
// tab-separated country codes, the zone's principal place as ISO 6709
// coordinates (+-DDMM+-DDDMM or +-DDMMSS+-DDDMMSS), the zone name and an
// optional comment; '#' starts a comment line. Any thread.
#include <cstddef>
#include <string>
#include <vector>

namespace world {

struct ZonePlace {
  std::string codes;     // "AE,OM,RE"
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  std::string zone;      // "America/Port_of_Spain"
  std::string name;      // the zone name's last part, "_" read as a space: "Port of Spain"
  std::string comment;   // the fourth column, or empty
};

// Every row of the table, in order. False on the first bad row, with
// `error` naming the line, its byte offset, what was expected and what was
// found; `out` then holds the rows before it.
bool ReadZoneTable(const char* bytes, size_t size, std::vector<ZonePlace>& out, std::string& error);
bool ReadZoneTableFile(const std::string& path, std::vector<ZonePlace>& out, std::string& error);

}  // namespace world
