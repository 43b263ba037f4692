// Area layers drawn in 3D after the terrain (the manager's 3D switch):
// each polygon on the relief as triangle fans of its rings through the
// stencil, so that the cells covered by an odd number of rings are coloured
// (holes stay open) and the stencil is zero again afterwards. Only layers
// with a feature filter are drawn (it gives the colours). Main thread, with
// the GL context current; nothing without a device.
#pragma once

namespace base {
class Camera;
class ENode;
}  // namespace base

namespace VectorLayer {

class Layer;
class LayerNode;

// GL state for the pass; the layer's pass matrix 0 from the camera with
// its near multiplier at 1.1.
void RenderBegin(Layer& layer, const base::Camera& camera);
// Walks the layer's tree along the tiles of this frame and draws the nodes
// where the walk ends.
void Render3D(Layer& layer, LayerNode* node, const base::ENode* elevation);
void RenderGeometry3D(Layer& layer, LayerNode* node, const base::ENode* elevation);
// Puts back what the pass changed: face culling on, stencil test off with
// every stencil bit writable again, depth writes on, depth test and
// blending off.
void RenderEnd();

}  // namespace VectorLayer
