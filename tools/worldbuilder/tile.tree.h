#pragma once
// The tiles of a map, walked as the system walks its tile tree: the ids,
// split rule and regions are the globe data model's own.
#include <cstdint>
#include <vector>

#include "framework/generic/math/aabr.h"

namespace world {

struct TileNode {
  uint64_t id;
  unsigned level;
  AABR<double> region;  // degrees: x longitude, y latitude
};

// Every node of levels 0 to max_level, each parent before its children.
std::vector<TileNode> ListNodes(unsigned max_level);
// The node of that level whose region holds the point (degrees); a point on
// a dividing line goes east or north.
TileNode FindNode(double longitude, double latitude, unsigned level);

}  // namespace world
