#pragma once
// The stand-in layer manager the planet starts with until the vector layers'
// manager exists: it takes every call and does nothing. Main thread only.
#include "interfaces/labeler.h"
#include "interfaces/layer/layer.mgr.h"

namespace client {

class NullLayerMgr : public ILayerMgr {
 public:
  void Initialize(IPointLabeler*, IHingedLabeler*) override {}
  void SetRootNode(base::ENode*) override {}
  void PreRender(const base::Camera&, unsigned) override {}
  void Render(const base::Camera&, unsigned) override {}
  void SetAreas3D(bool on) override { m_areas_3d = on; }
  bool m_areas_3d = false;
};

// The layer manager the planet makes at start-up.
ILayerMgr* CreateLayerMgr();

}  // namespace client
