#pragma once
// The process's vector-layer manager: every layer in three lists (areas,
// lines, points; all layers in creation order, owned, and the enabled ones
// ordered by group id), the labelers and the attached planet's load queue
// and root tile. Made once and never deleted. Main thread only.
#include "framework/generic/containers.h"
#include "interfaces/layer/layer.mgr.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

class LayerContainer {
 public:
  ~LayerContainer();
  // A new layer, owned by the container.
  Layer* create();
  // Listed once, then ordered by group id (equal ids keep their order).
  void enable(Layer* layer);
  void disable(Layer* layer);
  const qm::vector<Layer*>& all() const { return m_all; }
  const qm::vector<Layer*>& enabled() const { return m_enabled; }

 private:
  qm::vector<Layer*> m_all;
  qm::vector<Layer*> m_enabled;
};

class LayerMgr : public ILayerMgr {
 public:
  // The process's manager, made on first use.
  static LayerMgr& Get();

  void Initialize(IPointLabeler* points, IHingedLabeler* lines) override;
  void SetRootNode(base::ENode* root) override;
  void PreRender(const base::Camera& camera, unsigned leaf_count) override;
  void Render(const base::Camera& camera, unsigned leaf_count) override;
  void SetAreas3D(bool on) override { m_areas_3d = on; }
  void SetLoadQueue(unsigned* slots, qm::rawarray<base::LoadData>* list) override;
  void Detach() override;
  bool WantsFrame() const override;

  // Each step of the load state machine for every enabled layer.
  void InitLayers();

  LayerContainer areas, lines, points;
  IPointLabeler* m_point_labeler = nullptr;
  IHingedLabeler* m_hinged_labeler = nullptr;
  bool m_areas_3d = false;

 private:
  LayerMgr() = default;
};

}  // namespace VectorLayer
