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

// How deep a map's tree goes: a node gets children while its tile holds
// less detail than the source in a direction its split divides. The split
// rule keeps a tile's ground size square, so level for level a tile north of
// 45 degrees spans twice the longitude of one south of it: one depth for the
// whole map leaves a band coarser than its neighbours.
struct DepthRule {
  unsigned steps;      // sample steps across a tile (256 imagery, 32 terrain)
  double source_lon;   // the source's degrees between samples, east-west
  double source_lat;   // and north-south
};
// The deepest level any map reaches: tile paths address levels 0 to 15.
constexpr unsigned kDeepestLevel = 15;

bool SplitsFurther(const TileNode& node, const DepthRule& rule);
// Every node the rule reaches, each parent before its children.
std::vector<TileNode> ListNodes(const DepthRule& rule);
// Every node of levels 0 to max_level, each parent before its children.
std::vector<TileNode> ListNodes(unsigned max_level);
// The node of that level whose region holds the point (degrees); a point on
// a dividing line goes east or north.
TileNode FindNode(double longitude, double latitude, unsigned level);

}  // namespace world
