#pragma once
// The vector layers as the planet drives them (global::layer_mgr): the
// planet creates the manager in its start-up and calls it in every frame.
// Main thread only; the planet owns it.
namespace base {
class Camera;
class ENode;
}  // namespace base
class IPointLabeler;
class IHingedLabeler;

class ILayerMgr {
 public:
  virtual ~ILayerMgr() = default;
  // The labelers the layers offer their labels to.
  virtual void Initialize(IPointLabeler* points, IHingedLabeler* lines) = 0;
  virtual void SetRootNode(base::ENode* root) = 0;
  // Before the surface pass, with the leaves of this frame's subdivision.
  virtual void PreRender(const base::Camera& camera, unsigned leaf_count) = 0;
  // After the surface pass.
  virtual void Render(const base::Camera& camera, unsigned leaf_count) = 0;
  // Areas drawn in 3D (with the stencil) instead of draped as tile textures.
  virtual void SetAreas3D(bool on) = 0;
};
