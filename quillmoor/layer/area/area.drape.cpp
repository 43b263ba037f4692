#include "quillmoor/layer/area/area.drape.h"

#include <cmath>

#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

constexpr int kOff = -1;  // a vertex that is not a number: its edges are skipped

struct Cell {
  int x, y;
};

// The vertex on the grid, clamped to [0, 128]: splits and editing can put
// vertices outside the tile, and a cell past the grid would paint past the
// image. Rounded to the nearest grid line, not truncated: a vertex on a
// tile's edge computes to 127.99999 as often as to 128, which would leave
// a seam of uncovered cells between neighbouring tiles.
Cell ToCell(const Vector2<double>& v, const AABR<double>& region) {
  const double w = region.max.x - region.min.x, h = region.max.y - region.min.y;
  const double x = (v.x - region.min.x) / w * cpoly::kCells, y = (v.y - region.min.y) / h * cpoly::kCells;
  if (!std::isfinite(x) || !std::isfinite(y)) return {kOff, kOff};
  auto clamp = [](double c) { return int(c < 0 ? 0 : c > cpoly::kCells ? cpoly::kCells : std::floor(c + 0.5)); };
  return {clamp(x), clamp(y)};
}

// Calls edge(a, b) for each edge of the polygon's rings of more than three
// vertices, the closing edge included (nothing for a ring that ends on its
// first vertex).
template <typename F>
void ForEachEdge(const LayerNode& node, const PolygonX& p, const qm::vector<Cell>& cells, F edge) {
  for (uint32_t r = p.first; r < p.end && r < node.m_spans.size(); ++r) {
    const FeatureRef& ring = node.m_spans[r];
    if (ring.end > cells.size() || ring.end <= ring.first || ring.end - ring.first <= 3) continue;
    for (uint32_t j = ring.first + 1; j <= ring.end; ++j) {
      const Cell& a = cells[j - 1];
      const Cell& b = cells[j == ring.end ? ring.first : j];
      if (a.x == kOff || b.x == kOff) continue;
      edge(a, b);
    }
  }
}

}  // namespace

void prepare2d(LayerNode& node) {
  if (node.m_prepared) return;
  node.m_prepared = true;
  if (!node.m_owner) return;
  const AABR<double>& region = node.m_owner->m_region;
  qm::vector<Cell> cells;
  cells.reserve(node.m_vertices.size());
  for (const Vector2<double>& v : node.m_vertices) cells.push_back(ToCell(v, region));
  for (PolygonX& p : node.m_polygons) {
    p.scan.release();
    p.flags &= ~PolygonX::kCoverageBits;
    ForEachEdge(node, p, cells, [&p](const Cell& a, const Cell& b) {
      p.scan.count += cpoly::edge_entries(unsigned(a.y), unsigned(b.y));
    });
    p.scan.allocate_buffer();
    ForEachEdge(node, p, cells, [&p](const Cell& a, const Cell& b) {
      p.scan.add_edge(unsigned(a.x), unsigned(a.y), unsigned(b.x), unsigned(b.y));
    });
    const unsigned covered = p.scan.scan_convert();
    if (covered >= cpoly::kGridCells) {
      p.scan.release();
      p.flags |= PolygonX::kWhole;
    } else if (covered > 0) {
      p.flags |= PolygonX::kPartial;
    }
  }
}

void Render2D(Layer& layer, LayerNode* node) {
  base::Node* tile = node ? node->m_owner : nullptr;
  if (!tile) return;
  if (tile->m_drawn) return RenderGeometry2D(layer, node);
  LayerNode* children[4];
  const unsigned traversed = tile->m_traversed;
  const unsigned got = node->load_children(layer, traversed, traversed, children);
  const unsigned count = tile->get_child_count();
  for (unsigned i = 0; i < count && i < 4; ++i)
    if ((got & (1u << i)) && children[i] && node->child_state(i) == LayerNode::kFinal)
      Render2D(layer, children[i]);
}

void RenderGeometry2D(Layer& layer, LayerNode* node) {
  if (node->m_polygons.empty()) return;
  auto* texture = static_cast<LayerTexture*>(node->m_owner->m_layer_texture);
  if (!texture) return;  // the planet ran out of textures for this tile
  // New content for this tile: paint it even when the tile is the same.
  if (!node->m_prepared) texture->Invalidate();
  if (!layer.feature_filters.empty() && node->filter_color(layer.feature_filters[0])) texture->Invalidate();
  prepare2d(*node);
  for (const PolygonX& p : node->m_polygons) {
    if (p.coverage() == PolygonX::kWhole) texture->AppendPoly(nullptr, p.colour);
    if (p.coverage() == PolygonX::kPartial) texture->AppendPoly(&p.scan, p.colour);
  }
}

}  // namespace VectorLayer
