#pragma once
// The vector layers as the planet drives them (global::layer_mgr): made
// once for the process (by the first planet's start-up when there is none)
// and never deleted; a planet attaches it in its start-up, calls it in every
// frame and detaches it before it releases its tiles. Main thread only.
#include "framework/generic/rawarray.h"

namespace base {
class Camera;
class ENode;
struct LoadData;
}  // namespace base
class ILayerTexture;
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
  // Where layer loads go: the planet's layer load slot counter (taken when
  // a load is queued, given back when it completes) and its first load
  // list. The planet keeps both; null pointers stop all loading.
  virtual void SetLoadQueue(unsigned* /*slots*/, qm::rawarray<base::LoadData>* /*list*/) {}
  // Lets go of everything of the attached planet while its tiles still
  // exist: the layers' trees, the root tile, the labelers and the load
  // queue. Loads in flight then complete without a counter or a tree.
  virtual void Detach() {}
  // Whether a frame would let a layer make progress (a load to queue, one
  // queued or in flight) or change what is drawn (a layer enabled or
  // disabled since the last frame).
  virtual bool WantsFrame() const { return false; }
  // Draped layer textures, before PreRender: the pool grown to `count`
  // (the frame's drawn tiles) with every texture unbound; then each drawn
  // tile keeps the texture that holds its drape (ILayerTexture::MarkBound)
  // or takes an unbound one. Null once the pool is spent (the tile is then
  // drawn without a drape). The pool owns the textures.
  virtual void PrepareTexturePool(unsigned /*count*/) {}
  virtual ILayerTexture* GetUnboundTexture() { return nullptr; }
};
