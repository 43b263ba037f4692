#include "quillmoor/layer/feature/feature.mgr.h"

#include "framework/core/api/registry.h"
#include "quillmoor/layer/feature/feature.h"

namespace VectorLayer {

Feature* FeatureMgr::create(const QMID& id) {
  if (Feature::classTag == 0) return nullptr;
  Feature* feature = static_cast<Feature*>(qmAPIinstantiateClass(Feature::classTag));
  if (!feature) return nullptr;
  feature->m_layer = m_layer;
  feature->m_id = id;
  feature->retain();
  auto [at, inserted] = m_map.emplace(id, feature);
  if (!inserted) {  // one feature per id: the older one leaves the map
    at->second->m_layer = nullptr;
    at->second->release();
    at->second = feature;
  }
  return feature;
}

Feature* FeatureMgr::get(const QMID& id) const {
  auto found = m_map.find(id);
  return found == m_map.end() ? nullptr : found->second;
}

void FeatureMgr::invalidate() {
  for (auto& entry : m_map) entry.second->m_flags |= Feature::kStale;
}

void FeatureMgr::clear() {
  // Taken out first: a release that destroys a feature must not find it here.
  qm::map<QMID, Feature*> features;
  features.swap(m_map);
  for (auto& entry : features) {
    entry.second->m_layer = nullptr;
    entry.second->release();
  }
}

void FeatureMgr::remove(const QMID& id) { m_map.erase(id); }

}  // namespace VectorLayer
