#include "quillmoor/layer/layer.mgr.h"

#include <algorithm>

#include "quillmoor/base/node/enode.h"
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
  if (std::find(m_enabled.begin(), m_enabled.end(), layer) == m_enabled.end()) m_enabled.push_back(layer);
  std::stable_sort(m_enabled.begin(), m_enabled.end(),
                   [](const Layer* a, const Layer* b) { return a->group_id < b->group_id; });
}

void LayerContainer::disable(Layer* layer) {
  m_enabled.erase(std::remove(m_enabled.begin(), m_enabled.end(), layer), m_enabled.end());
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

void LayerMgr::InitLayers() {
  for (LayerContainer* c : {&areas, &lines, &points})
    for (Layer* l : c->enabled()) l->Init();
}

void LayerMgr::PreRender(const base::Camera&, unsigned leaf_count) {
  if (leaf_count == 0) return;
  InitLayers();
}

void LayerMgr::Render(const base::Camera&, unsigned) {}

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
    for (const Layer* l : c->enabled()) {
      unsigned state = l->GetState();
      // Idle with a data set or header loaded: the next Init queues a load.
      if ((state == Layer::kIdle && l->has_url) || state == Layer::kHeaderLoaded) return true;
    }
  return false;
}

}  // namespace VectorLayer
