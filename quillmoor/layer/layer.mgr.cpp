#include "quillmoor/layer/layer.mgr.h"

#include <algorithm>

#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/layer/area/area.drape.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/layer.load.queue.h"

namespace VectorLayer {

LayerContainer::~LayerContainer() {
  for (Layer* l : m_all) delete l;
}

Layer* LayerContainer::create() {
  m_all.push_back(new Layer());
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

// A pass's layers draw a little in front of the terrain.
constexpr double kNearMultiplier = 1.1;

// An area layer's pass: its load step, then its drape or its 3D polygons.
void RenderArea(Layer& layer, bool three_d) {
  if (!layer.Init()) return;
  if (!three_d) return Render2D(layer, layer.root);
}

}  // namespace

void LayerMgr::InitLayers() {
  for (LayerContainer* c : {&areas, &lines, &points}) {
    c->take_changed();
    for (Layer* l : c->enabled()) l->Init();
  }
}

void LayerMgr::PreRender(const base::Camera& camera, unsigned leaf_count) {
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
  for (Layer* l : areas.enabled()) RenderArea(*l, m_areas_3d);
}

void LayerMgr::RenderLines() {
  for (Layer* l : lines.enabled()) l->Init();
}

void LayerMgr::CollectPointLabels(unsigned) {}

void LayerMgr::RenderPoints() {
  for (Layer* l : points.enabled()) l->Init();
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
}

bool LayerMgr::WantsFrame() const {
  const LoadQueue& queue = CurrentLoadQueue();
  if (!queue.slots) return false;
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
