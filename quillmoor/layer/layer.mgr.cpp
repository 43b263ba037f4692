#include "quillmoor/layer/layer.mgr.h"

#include <algorithm>

#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/layer/area/area.drape.h"
#include "quillmoor/layer/area/area.render3d.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/filters/filter.changes.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/line/line.render.h"
#include "quillmoor/layer/point/point.collect.h"
#include "quillmoor/layer/point/point.render.h"

namespace VectorLayer {

LayerContainer::~LayerContainer() {
  for (Layer* l : m_all) delete l;
}

Layer* LayerContainer::create() {
  m_all.push_back(new Layer());
  m_all.back()->drawn_type = m_drawn_type;
  return m_all.back();
}

void LayerContainer::enable(Layer* layer) {
  if (std::find(m_enabled.begin(), m_enabled.end(), layer) != m_enabled.end()) return;
  m_enabled.push_back(layer);
  m_changed = true;
  std::stable_sort(m_enabled.begin(), m_enabled.end(),
                   [](const Layer* a, const Layer* b) { return a->group_id < b->group_id; });
}

void LayerContainer::disable(Layer* layer) {
  auto gone = std::remove(m_enabled.begin(), m_enabled.end(), layer);
  if (gone == m_enabled.end()) return;
  m_enabled.erase(gone, m_enabled.end());
  m_changed = true;
}

LayerMgr& LayerMgr::Get() {
  // Never deleted: layers and the scripts' objects refer into it until the
  // process ends.
  static LayerMgr* manager = new LayerMgr();
  return *manager;
}

void LayerMgr::Initialize(IPointLabeler* points, IHingedLabeler* lines_) {
  m_point_labeler = points;
  m_hinged_labeler = lines_;
}

void LayerMgr::SetRootNode(base::ENode* root) { CurrentLoadQueue().root_tile = root; }

void LayerMgr::SetLoadQueue(unsigned* slots, qm::rawarray<base::LoadData>* list) {
  CurrentLoadQueue().slots = slots;
  CurrentLoadQueue().list = list;
}

namespace {

// An area layer's pass: its load step, then its drape or its 3D polygons.
void RenderArea(Layer& layer, bool three_d, const base::Camera& camera) {
  if (!layer.Init()) return;
  if (!three_d) return Render2D(layer, layer.root);
  RenderBegin(layer, camera);
  Render3D(layer, layer.root, nullptr);
  RenderEnd();
}

}  // namespace

void LayerMgr::InitLayers() {
  for (LayerContainer* c : {&areas, &lines, &points}) {
    c->take_changed();
    for (Layer* l : c->enabled()) l->Init();
  }
}

void LayerMgr::PreRender(const base::Camera& camera, unsigned leaf_count) {
  FiltersShown();  // this frame shows what the filters changed
  if (leaf_count == 0) return;
  m_camera = &camera;
  m_leaf_count = leaf_count;
  // The frame that enabling or disabling asked for.
  for (LayerContainer* c : {&areas, &lines, &points}) c->take_changed();
  if (!m_areas_3d && !areas.enabled().empty()) RenderAreas();
}

void LayerMgr::Render(const base::Camera& camera, unsigned leaf_count) {
  if (leaf_count == 0) return;
  m_camera = &camera;
  m_leaf_count = leaf_count;
  if (m_areas_3d && !areas.enabled().empty()) RenderAreas();
  if (!lines.enabled().empty()) RenderLines();
  if (!points.enabled().empty()) {
    CollectPointLabels(leaf_count);
    RenderPoints();
  }
}

void LayerMgr::RenderAreas() {
  if (!m_camera) return;
  for (Layer* l : areas.enabled()) RenderArea(*l, m_areas_3d, *m_camera);
}

void LayerMgr::RenderLines() {
  for (Layer* l : lines.enabled()) {
    if (m_camera)
      RenderLineLayer(*l, *m_camera, m_point_labeler, m_hinged_labeler);
    else
      l->Init();
  }
}

void LayerMgr::CollectPointLabels(unsigned leaf_count) {
  m_leaf_count = leaf_count;
  EnsureLeafHeaps(leaf_count);
  const qm::vector<Layer*>& enabled = points.enabled();
  if (enabled.empty()) return;
  uint32_t group = enabled.front()->group_id;
  BeginGroup(group);
  NextCollectionStamp();
  for (Layer* l : enabled) {
    if (!l->Init() || (l->flags & Layer::kDynamic)) continue;
    if (l->group_id != group) {
      EndGroup(group);
      group = l->group_id;
      BeginGroup(group);
      NextCollectionStamp();
    }
    PointCollection c;
    c.camera = m_camera;
    c.leaf_heaps = m_leaf_heaps.data();
    c.leaf_count = leaf_count;
    c.group = group;
    c.stamp = m_collection_stamp;
    CollectLayerPointLabels(*l, LabelLimit(group), c);
  }
  EndGroup(group);
}

void LayerMgr::RenderPoints() {
  for (Layer* l : points.enabled()) {
    if (m_camera && (l->flags & Layer::kDynamic))
      RenderPointLayer(*l, *m_camera, m_point_labeler);
    else
      l->Init();
  }
}

void LayerMgr::NextCollectionStamp() {
  // 0 is what a new tile carries.
  if (++m_collection_stamp == 0) m_collection_stamp = 1;
}

uint32_t LayerMgr::LabelLimit(uint32_t group) const {
  auto found = m_label_limits.find(group);
  return found == m_label_limits.end() ? 0 : found->second;
}

void LayerMgr::EnsureLeafHeaps(unsigned leaf_count) {
  while (m_leaf_heaps.size() < leaf_count) m_leaf_heaps.emplace_back();
}

void LayerMgr::BeginGroup(uint32_t group) {
  const uint32_t limit = LabelLimit(group);
  // Each leaf keeps a fair share, one more so a leaf short of its share
  // leaves room to the others.
  const uint32_t share = m_leaf_count ? limit / m_leaf_count + 1 : 1;
  EnsureLeafHeaps(m_leaf_count);
  for (PointLabelHeap& h : m_leaf_heaps) {
    h.setsize(share);
    h.clear();
  }
}

void LayerMgr::EndGroup(uint32_t group) {
  m_merge.setsize(LabelLimit(group));
  m_merge.clear();
  for (unsigned i = 0; i < m_leaf_count && i < m_leaf_heaps.size(); ++i) {
    for (const BasePointLabel& l : m_leaf_heaps[i]) m_merge.insert(l);
    m_leaf_heaps[i].clear();
  }
  if (m_point_labeler) {
    for (const BasePointLabel& l : m_merge) {
      BasePointLabel offer = l;
      m_point_labeler->AddLabel(offer, true);
    }
  }
  m_merge.clear();
}

void LayerMgr::PrepareTexturePool(unsigned count) {
  for (LayerTexture* t : m_pool) t->ClearFrameBits();
  while (m_pool.size() < count) m_pool.push_back(new LayerTexture());
  m_next_unbound = 0;
}

ILayerTexture* LayerMgr::GetUnboundTexture() {
  while (m_next_unbound < m_pool.size() && m_pool[m_next_unbound]->bound()) ++m_next_unbound;
  // More taken than announced: the tile goes without a drape.
  if (m_next_unbound >= m_pool.size()) return nullptr;
  LayerTexture* t = m_pool[m_next_unbound];
  t->MarkBound();
  return t;
}

void LayerMgr::ResetLayerTextures() {
  for (LayerTexture* t : m_pool) t->Reset();
}

void LayerMgr::Detach() {
  for (LayerContainer* c : {&areas, &lines, &points})
    for (Layer* l : c->all()) l->DropTree();
  CurrentLoadQueue() = LoadQueue();
  m_point_labeler = nullptr;
  m_hinged_labeler = nullptr;
  m_camera = nullptr;  // the planet's
}

bool LayerMgr::WantsFrame() const {
  // A filter changed by a script, or a label picture decoding or arrived.
  if (FiltersWantFrame()) return true;
  const LoadQueue& queue = CurrentLoadQueue();
  if (!queue.slots) return false;
  // A load queued between frames (a script's search asked for a child
  // tile) is issued only by the next frame; nothing arrives before it.
  if (queue.list && !queue.list->empty()) return true;
  for (const LayerContainer* c : {&areas, &lines, &points})
    if (c->changed()) return true;
  for (const LayerContainer* c : {&areas, &lines, &points})
    for (const Layer* l : c->enabled()) {
      unsigned state = l->GetState();
      // Idle with a data set or header loaded: the next Init queues a load.
      if ((state == Layer::kIdle && l->has_url) || state == Layer::kHeaderLoaded) return true;
    }
  return false;
}

}  // namespace VectorLayer
