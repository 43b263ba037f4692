// Node ids, tile paths, regions and the split rule.
#include <cinttypes>
#include <cmath>
#include <cstdio>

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

qm::string Node::compute_path(uint64_t id, unsigned level) {
  char hex[24];
  int len = std::snprintf(hex, sizeof hex, "%" PRIX64, id - g_offset_table[level & 15]);
  unsigned width = (level & 1) + level / 2;
  qm::string digits(width > unsigned(len) ? width - unsigned(len) : 0, '0');
  digits.append(hex, size_t(len));
  qm::string path = std::to_string(level) + "/";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) path += '/';
    path += digits[i];
  }
  return path;
}

qm::string Node::compute_path(const char* stack, unsigned format, uint64_t id, unsigned level) {
  qm::string path = format == Eif::kTerrain ? "terrain/" : "imagery/";
  path += Eif::GetFormatString(format);
  path += '/';
  path += stack ? stack : "";
  path += '/';
  return path + compute_path(id, level);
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
