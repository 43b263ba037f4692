// Node ids, tile paths, regions and the split rule.
#include <charconv>
#include <cmath>
#include <cstring>

#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/node.h"

namespace base {

const uint64_t g_offset_table[16] = {0,       1,        5,         21,        85,        341,        1365,      5461,
                                     21845,   87381,    349525,    1398101,   5592405,   22369621,   89478485,  357913941};

unsigned Node::collect_digits(uint64_t id, uint8_t (&digits)[kMaxDigits]) {
  unsigned n = 0;
  while (id != 0) {
    digits[n++] = uint8_t((id - 1) & 3);
    id = (id - 1) >> 2;
  }
  return n;
}

unsigned Node::compute_depth(uint64_t id) {
  unsigned level = 0;
  for (; id != 0; id = (id - 1) >> 2) ++level;
  return level;
}

bool Node::compute_index_path(qm::vector<uint8_t>& digits, uint64_t id, uint64_t ancestor_id) {
  digits.clear();
  while (id != 0 && id != ancestor_id) {
    digits.push_back(uint8_t((id - 1) & 3));
    id = (id - 1) >> 2;
  }
  return id == ancestor_id;
}

Node* Node::find_node(Node* start, uint64_t id) {
  // A local digit list: the lookup is reentrant and shares nothing.
  uint8_t digits[kMaxDigits];
  unsigned n = collect_digits(id, digits);
  Node* node = start;
  while (node && n > 0) node = node->m_children[digits[--n]];
  return node;
}

namespace {

// Room kept at the end of a path for the file name's extension (".eif")
// that most callers add.
constexpr size_t kPathSpare = 4;

// Appends "level/hex" to `out`, the hex padded with zeros to the level's
// width and grouped by three from the right. Built in place: a cached tile's
// path is made for every read, and formatting it piece by piece into
// temporary strings cost as much as a tenth of reading a small tile.
void AppendNodePath(qm::string& out, uint64_t id, unsigned level) {
  uint64_t index = id - g_offset_table[level & 15];
  char hex[16];  // least significant digit first
  unsigned len = 0;
  do {
    hex[len++] = "0123456789ABCDEF"[index & 15];
    index >>= 4;
  } while (index != 0);
  const unsigned width = (level & 1) + level / 2;
  const size_t digits = width > len ? width : len;
  char level_text[12];
  const std::to_chars_result level_end = std::to_chars(level_text, level_text + sizeof level_text, level);
  out.reserve(out.size() + size_t(level_end.ptr - level_text) + 1 + digits + digits / 3 + kPathSpare);
  out.append(level_text, level_end.ptr);
  out += '/';
  for (size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) out += '/';
    const size_t from_right = digits - 1 - i;
    out += from_right < len ? hex[from_right] : '0';
  }
}

}  // namespace

qm::string Node::compute_path(uint64_t id, unsigned level) {
  qm::string path;
  AppendNodePath(path, id, level);
  return path;
}

qm::string Node::compute_path(const char* stack, unsigned format, uint64_t id, unsigned level) {
  const char* kind = format == Eif::kTerrain ? "terrain/" : "imagery/";
  const char* format_name = Eif::GetFormatString(format);
  if (!stack) stack = "";
  qm::string path;
  // Room for the node's part at the deepest levels (24 characters at 31).
  path.reserve(std::strlen(kind) + std::strlen(format_name) + std::strlen(stack) + 2 + 26 + kPathSpare);
  path += kind;
  path += format_name;
  path += '/';
  path += stack;
  path += '/';
  AppendNodePath(path, id, level);
  return path;
}

unsigned Node::compute_split_mode(const AABR<double>& r, unsigned level) {
  if (level == 0) return kSideBySide;
  // Operation order and strict comparisons are part of the tile addressing:
  // every tile source must split the same cells the same way.
  double dlat = r.max.y - r.min.y;
  double dlon = r.max.x - r.min.x;
  double aspect = dlat / (dlon * std::cos((r.max.y + r.min.y) * 0.5));
  if (aspect < 0.7071067811865476) return kSideBySide;
  if (aspect > 1.4142135623730951) return kStacked;
  return kQuadrants;
}

AABR<double> Node::compute_region(uint64_t id, bool widen) {
  uint8_t digits[kMaxDigits];
  unsigned n = collect_digits(id, digits);
  AABR<double> region(-earth::kPi, -earth::kHalfPi, earth::kPi, earth::kHalfPi);
  for (unsigned depth = 0; depth < n; ++depth) {
    unsigned mode = compute_split_mode(region, depth);
    region = GetSubRegion(region, 2 * mode - 2 + digits[n - 1 - depth]);
  }
  if (widen) {
    double wx = (region.max.x - region.min.x) * 0.015625;
    double wy = (region.max.y - region.min.y) * 0.015625;
    region = AABR<double>(region.min.x - wx, region.min.y - wy, region.max.x + wx, region.max.y + wy);
  }
  return region;
}

const unsigned* SortNode(const Vector2<double>& eye, const Vector2<double>& centre, unsigned mode) {
  static const unsigned kOrders[][4] = {
      {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}, {0, 1, 2, 3}, {1, 0, 2, 3},
  };
  bool south = eye.y < centre.y, west = eye.x < centre.x;
  switch (mode) {
    case Node::kQuadrants:
      if (south) return west ? kOrders[0] : kOrders[1];
      return west ? kOrders[2] : kOrders[3];
    case Node::kSideBySide: return west ? kOrders[4] : kOrders[3];
    case Node::kStacked: return south ? kOrders[4] : kOrders[3];
    default: return kOrders[3];
  }
}

}  // namespace base
