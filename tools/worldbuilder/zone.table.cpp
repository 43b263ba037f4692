/*
 * Turns the text of a time-zone table into ZonePlace records, refusing the whole read at the first
 * row that breaks the layout. ReadZoneTableFile loads the bytes and hands them to ReadZoneTable,
 * which cuts them into lines, splits each on tabs and passes the fields through Codes, Coordinates
 * and ZoneName before a place is stored. The helpers only answer yes or no; ReadZoneTable words
 * the error through Fail, and the file reader puts the path in front. No state outlives a call.
 */
#include "tools/worldbuilder/zone.table.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace world {

namespace {

// The table is some 18 KB; anything far larger is not one.
constexpr size_t kMaxTableBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 4096;

struct Row {
  size_t line;    // from 1
  size_t offset;  // of the line's first byte
};

// Returns false in every case, so a caller can report and leave in one statement. The 64-byte
// buffer holds the position even when both numbers have 20 digits.
bool Fail(const Row& row, const std::string& expected, const std::string& found, std::string& error) {
  char where[64];
  std::snprintf(where, sizeof where, "line %zu (byte %zu): ", row.line, row.offset);
  error = where + std::string("expected ") + expected + ", found \"" + found + "\"";
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `digits` decimal digits at p as a number.
int Number(const char* p, int digits) {
  int v = 0;
  for (int i = 0; i < digits; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// One signed angle of `degree_digits` degree digits, minutes and, with
// `seconds`, seconds. False when a part is not a digit or out of range.
bool Angle(const char* p, int degree_digits, bool seconds, int limit, double& out) {
  // Sign, degrees, minutes and optional seconds: "+2518" is 5 characters, "+0551800" is 8. The
  // caller must supply that many, as nothing here checks for the end of the text.
  const int length = 1 + degree_digits + 2 + (seconds ? 2 : 0);
  if (p[0] != '+' && p[0] != '-') return false;
  for (int i = 1; i < length; ++i)
    if (!IsDigit(p[i])) return false;
  const int degrees = Number(p + 1, degree_digits);
  const int minutes = Number(p + 1 + degree_digits, 2);
  const int secs = seconds ? Number(p + 3 + degree_digits, 2) : 0;
  if (minutes > 59 || secs > 59) return false;
  const double value = degrees + minutes / 60.0 + secs / 3600.0;
  // Tested on the full value, not the degrees alone, so with a limit of 90 "+9000" passes and
  // "+9001" is refused.
  if (value > limit) return false;
  out = p[0] == '-' ? -value : value;
  return true;
}

// The length alone picks the form: 5 + 6 characters without seconds, 7 + 8 with them.
// "+2518+05518" gives latitude 25 + 18/60 = 25.3 and longitude 55.3.
bool Coordinates(const std::string& text, ZonePlace& place) {
  if (text.size() == 11) {
    return Angle(text.data(), 2, false, 90, place.latitude) && Angle(text.data() + 5, 3, false, 180, place.longitude);
  }
  if (text.size() == 15) {
    return Angle(text.data(), 2, true, 90, place.latitude) && Angle(text.data() + 7, 3, true, 180, place.longitude);
  }
  return false;
}

// n codes take 3n - 1 characters, so the remainder by 3 must be 2; this also refuses an empty
// field and a trailing comma.
bool Codes(const std::string& text) {
  // Two capital letters, comma-separated.
  if (text.size() % 3 != 2) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i % 3 == 2 ? c != ',' : !(c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

bool ZoneName(const std::string& text) {
  if (text.empty() || text.front() == '/' || text.back() == '/') return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '/' || c == '_' ||
                    c == '-' || c == '+';
    if (!ok) return false;
  }
  return text.find("//") == std::string::npos;
}

std::string PlaceName(const std::string& zone) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole zone name is kept.
  std::string name = zone.substr(zone.rfind('/') + 1);
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

// Starts with one field and adds one per tab, so empty fields count and a trailing tab yields an
// empty last field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

bool ReadZoneTable(const char* bytes, size_t size, std::vector<ZonePlace>& out, std::string& error) {
  out.clear();
  if (size > kMaxTableBytes) {
    return Fail(Row{0, 0}, "at most " + std::to_string(kMaxTableBytes) + " bytes", std::to_string(size) + " bytes",
                error);
  }
  size_t start = 0;
  // The line number also advances on skipped comments and blank lines, so errors match the file's
  // own numbering.
  for (Row row{1, 0}; start < size; ++row.line) {
    row.offset = start;
    size_t end = start;
    while (end < size && bytes[end] != '\n') ++end;
    const std::string line(bytes + start, end - start);
    // Steps over the newline; after a last line without one, start passes size and the loop ends.
    start = end + 1;
    if (line.size() > kMaxLineBytes) {
      return Fail(row, "a line of at most " + std::to_string(kMaxLineBytes) + " bytes",
                  std::to_string(line.size()) + " bytes", error);
    }
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Split(line);
    if (fields.size() < 3 || fields.size() > 4) {
      return Fail(row, "3 or 4 tab-separated fields", std::to_string(fields.size()) + " fields", error);
    }
    ZonePlace place;
    place.codes = fields[0];
    if (!Codes(place.codes)) return Fail(row, "country codes like \"AE,OM\"", place.codes, error);
    if (!Coordinates(fields[1], place)) {
      return Fail(row, "ISO 6709 coordinates +-DDMM+-DDDMM or +-DDMMSS+-DDDMMSS", fields[1], error);
    }
    place.zone = fields[2];
    if (!ZoneName(place.zone)) return Fail(row, "a zone name like \"Area/Place_Name\"", place.zone, error);
    place.name = PlaceName(place.zone);
    if (fields.size() == 4) place.comment = fields[3];
    out.push_back(place);
  }
  return true;
}

bool ReadZoneTableFile(const std::string& path, std::vector<ZonePlace>& out, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::string bytes;
  char block[4096];
  // The last, short block makes read fail yet leaves gcount above 0, so it is still appended.
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    bytes.append(block, static_cast<size_t>(file.gcount()));
    if (bytes.size() > kMaxTableBytes) break;  // refused by the reader
  }
  if (!ReadZoneTable(bytes.data(), bytes.size(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace world
