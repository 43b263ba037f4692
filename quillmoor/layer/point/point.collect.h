#pragma once
// Point-label collection: the features of a tiled point layer that lie in
// the frame's visible leaf tiles, in front of the horizon, gathered into one
// bounded heap per leaf tile (the manager's), so that a label group's best
// labels spread fairly over the screen. Tiles remember per group whether
// every heap below them is full and the worst rank held there, so that a
// tile that cannot improve the result is not entered. Main thread only.
#include <cstdint>

#include "framework/generic/math/vector.h"
#include "quillmoor/layer/labels/bounded.heap.h"

namespace base {
class Camera;
class Node;
}  // namespace base

namespace VectorLayer {

class Layer;

// What one group's collection works with; the heaps are not owned.
struct PointCollection {
  const base::Camera* camera = nullptr;
  PointLabelHeap* leaf_heaps = nullptr;
  unsigned leaf_count = 0;
  uint32_t group = 0;
  // Marks the tiles this collection touched. New for every group of every
  // frame: a tile's full flag and threshold describe heaps that are
  // emptied when the collection ends, so a later frame must not prune by
  // them (stamped with the group alone, a layer's labels would depend on
  // what earlier frames held).
  uint32_t stamp = 0;
};

// One layer's part of its group: at most `limit` labels accepted (the
// layer's label budget), nothing for a limit of 0 or a layer not ready.
void CollectLayerPointLabels(Layer& layer, unsigned limit, const PointCollection& c);

// The label into the leaf heap below `tile` that holds `position`
// (longitude, latitude in radians): false when the tile is full of better
// ranks for the group, the position's child was not traversed, or the
// leaf index is not one of the frame's leaves.
bool InsertPointLabel(base::Node* tile, const BasePointLabel& label, const Vector2<double>& position,
                      const PointCollection& c);

}  // namespace VectorLayer
