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

unsigned ChildCount(uint64_t id, unsigned level) {
  unsigned mode = base::Node::compute_split_mode(base::Node::compute_region(id, false), level);
  return mode == base::Node::kQuadrants ? 4 : 2;
}

// Half-open intervals, closed at the globe's east and north edges.
bool Holds(double lo, double hi, double v, double edge) { return v >= lo && (v < hi || (v == edge && hi >= edge - 1e-9)); }

}  // namespace

std::vector<TileNode> ListNodes(unsigned max_level) {
  std::vector<TileNode> nodes{MakeNode(0, 0)};
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TileNode parent = nodes[i];
    if (parent.level == max_level) continue;
    for (unsigned c = 0, n = ChildCount(parent.id, parent.level); c < n; ++c)
      nodes.push_back(MakeNode(4 * parent.id + 1 + c, parent.level + 1));
  }
  return nodes;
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
