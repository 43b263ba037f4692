#pragma once
// Dynamic (in-memory) point layers drawn after the terrain: row 0's style
// decides whether the points are drawn and how many spans of each node
// offer their vertices to the point labeler (unforced, keyed per node and
// vertex). Tiled point layers are not drawn here: they reach the screen
// only as collected labels. Main thread, with the GL context current;
// nothing without a device.
namespace base {
class Camera;
}
class IPointLabeler;

namespace VectorLayer {

class Layer;

void RenderPointLayer(Layer& layer, const base::Camera& camera, IPointLabeler* labeler);

}  // namespace VectorLayer
