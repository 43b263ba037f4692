#pragma once
// The process's vector-layer manager: every layer in three lists (areas,
// lines, points; all layers in creation order, owned, and the enabled ones
// ordered by group id), the labelers, the attached planet's load queue and
// root tile, and the pool of draped layer textures the drawn tiles take
// each frame. Made once and never deleted. Main thread only.
#include "framework/generic/containers.h"
#include "interfaces/layer/layer.mgr.h"
#include "quillmoor/layer/labels/bounded.heap.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

class LayerTexture;

class LayerContainer {
 public:
  // `drawn_type`: the geometry type (as a header gives it) its layers are
  // drawn as.
  explicit LayerContainer(uint32_t drawn_type = 0) : m_drawn_type(drawn_type) {}
  ~LayerContainer();
  // A new layer, owned by the container, that knows what it is drawn as.
  Layer* create();
  // Listed once, then ordered by group id (equal ids keep their order).
  void enable(Layer* layer);
  void disable(Layer* layer);
  // Whether a layer was enabled or disabled since the last take_changed.
  bool changed() const { return m_changed; }
  bool take_changed() {
    const bool was = m_changed;
    m_changed = false;
    return was;
  }
  const qm::vector<Layer*>& all() const { return m_all; }
  const qm::vector<Layer*>& enabled() const { return m_enabled; }

 private:
  qm::vector<Layer*> m_all;
  qm::vector<Layer*> m_enabled;
  bool m_changed = false;
  uint32_t m_drawn_type;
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
  void PrepareTexturePool(unsigned count) override;
  ILayerTexture* GetUnboundTexture() override;

  // Each step of the load state machine for every enabled layer (a frame's
  // worth of loading, enabling and disabling seen).
  void InitLayers();

  // Every pooled texture forgets its tile: no tile keeps a drape painted
  // with a layer that was disabled.
  void ResetLayerTextures();
  // Each pass draws every enabled layer of its kind in list order: areas
  // with the camera's near multiplier at 1.1, lines through their rows'
  // pass matrices, dynamic point layers their points; tiled point layers
  // only run their load steps here (their labels are collected).
  void RenderAreas();
  void RenderLines();
  // Each label group of the enabled tiled point layers (in group order)
  // offers its best labels, at most its limit, to the point labeler.
  void CollectPointLabels(unsigned leaf_count);
  void RenderPoints();
  const qm::vector<LayerTexture*>& texture_pool() const { return m_pool; }
  // How many point labels a label group may offer per frame; replaces an
  // earlier limit. Reading a group never set enters it with limit 0.
  void SetLabelLimit(unsigned group, unsigned limit) { m_label_limits[group] = limit; }
  unsigned GetLabelLimit(unsigned group) { return m_label_limits[group]; }

  // The group's limit without entering it (0 when never set).
  uint32_t LabelLimit(uint32_t group) const;
  // At least one leaf heap per leaf tile of the frame.
  void EnsureLeafHeaps(unsigned leaf_count);
  // A group's collection starts: every leaf heap emptied and sized
  // limit / leaf count + 1.
  void BeginGroup(uint32_t group);
  // It ends: the best `limit` entries of the leaf heaps offered to the
  // point labeler, best first and forced; the heaps emptied.
  void EndGroup(uint32_t group);
  PointLabelHeap& LeafHeap(unsigned leaf) { return m_leaf_heaps[leaf]; }

  LayerContainer areas{3}, lines{2}, points{0};
  IPointLabeler* m_point_labeler = nullptr;
  IHingedLabeler* m_hinged_labeler = nullptr;
  bool m_areas_3d = false;
  const base::Camera* m_camera = nullptr;  // the frame's, from PreRender and Render
  unsigned m_leaf_count = 0;

 private:
  LayerMgr() = default;
  qm::vector<LayerTexture*> m_pool;  // owned; grows, never shrinks
  qm::map<unsigned, unsigned> m_label_limits;
  qm::vector<PointLabelHeap> m_leaf_heaps;  // one per leaf tile; grows
  PointLabelHeap m_merge;                   // a group's best, kept between groups
  // Marks the tiles one group's collection in one frame touched.
  void NextCollectionStamp();
  uint32_t m_collection_stamp = 0;
  size_t m_next_unbound = 0;
};

}  // namespace VectorLayer
