#pragma once
// Line layers drawn after the terrain: the layer's tree walked along the
// frame's tiles, each node's vertices placed on the relief and drawn by
// the four rows of node filters (points or lines, per-row size, colour,
// depth state and pass matrix), and the rows' line labels offered to the
// labelers. Main thread, with the GL context current; nothing without a
// device.
#include <cstdint>

#include "framework/generic/math/vector.h"

namespace base {
class Camera;
class ENode;
}  // namespace base

class IPointLabeler;
class IHingedLabeler;

namespace VectorLayer {

class Layer;
class LayerNode;

// The four pass matrices: the camera's projection times view with the
// near multiplier at 1.009, 1.010, 1.011 and 1.012 (a higher depth order
// wins the depth test against a lower one); the camera is left at 1.0.
void BuildPassMatrices(Layer& layer, const base::Camera& camera);

// The state a line or point pass draws in, and the pass matrices; the end
// puts sizes, smoothing, depth state and blending back.
// A packed colour (red in the low byte) as four floats.
Vector4<float> ColourFloats(uint32_t packed);

void BeginLayerPass(Layer& layer, const base::Camera& camera);
void EndLayerPass();

// One line layer's pass (nothing unless it is ready with a root that has
// vertices). The labelers may be null: no labels then.
void RenderLineLayer(Layer& layer, const base::Camera& camera, IPointLabeler* points, IHingedLabeler* lines);

}  // namespace VectorLayer
