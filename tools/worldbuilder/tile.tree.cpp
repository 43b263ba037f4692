#include "tools/worldbuilder/tile.tree.h"

#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/node/node.h"

namespace world {

namespace {

TileNode MakeNode(uint64_t id, unsigned level) {
  AABR<double> r = base::Node::compute_region(id, false);
  const double k = 180.0 / earth::kPi;
  return TileNode{id, level, AABR<double>(r.min.x * k, r.min.y * k, r.max.x * k, r.max.y * k)};
}

unsigned SplitMode(uint64_t id, unsigned level) {
  return base::Node::compute_split_mode(base::Node::compute_region(id, false), level);
}

unsigned ChildCount(uint64_t id, unsigned level) { return SplitMode(id, level) == base::Node::kQuadrants ? 4 : 2; }

// A power-of-two tree meets a source's spacing only within a few percent
// (32 steps of an eleven-degree tile are 5 % wider than twenty minutes);
// one level more for that would quadruple the tiles for no visible detail.
const double kSpacingSlack = 1.1;

template <typename Split>
std::vector<TileNode> Walk(Split split) {
  std::vector<TileNode> nodes{MakeNode(0, 0)};
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TileNode parent = nodes[i];
    if (!split(parent)) continue;
    for (unsigned c = 0, n = ChildCount(parent.id, parent.level); c < n; ++c)
      nodes.push_back(MakeNode(4 * parent.id + 1 + c, parent.level + 1));
  }
  return nodes;
}

// Half-open intervals, closed at the globe's east and north edges.
bool Holds(double lo, double hi, double v, double edge) { return v >= lo && (v < hi || (v == edge && hi >= edge - 1e-9)); }

}  // namespace

bool SplitsFurther(const TileNode& node, const DepthRule& rule) {
  if (node.level >= kDeepestLevel) return false;
  const AABR<double>& r = node.region;
  const bool coarse_lon = (r.max.x - r.min.x) / rule.steps > rule.source_lon * kSpacingSlack;
  const bool coarse_lat = (r.max.y - r.min.y) / rule.steps > rule.source_lat * kSpacingSlack;
  // Only a split that divides a coarse direction adds detail; near the
  // poles the tree divides latitude alone, and a longitude the source holds
  // finer than the tile stays as it is there.
  switch (SplitMode(node.id, node.level)) {
    case base::Node::kSideBySide: return coarse_lon;
    case base::Node::kStacked: return coarse_lat;
    default: return coarse_lon || coarse_lat;
  }
}

std::vector<TileNode> ListNodes(const DepthRule& rule) {
  return Walk([&](const TileNode& n) { return SplitsFurther(n, rule); });
}

std::vector<TileNode> ListNodes(unsigned max_level) {
  return Walk([&](const TileNode& n) { return n.level < max_level; });
}

TileNode FindNode(double longitude, double latitude, unsigned level) {
  TileNode node = MakeNode(0, 0);
  while (node.level < level) {
    unsigned n = ChildCount(node.id, node.level);
    TileNode chosen = MakeNode(4 * node.id + 1, node.level + 1);
    for (unsigned c = 0; c < n; ++c) {
      TileNode child = MakeNode(4 * node.id + 1 + c, node.level + 1);
      if (Holds(child.region.min.x, child.region.max.x, longitude, 180.0) &&
          Holds(child.region.min.y, child.region.max.y, latitude, 90.0))
        chosen = child;
    }
    node = chosen;
  }
  return node;
}

}  // namespace world
