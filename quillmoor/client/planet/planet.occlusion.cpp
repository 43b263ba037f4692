// Occlusion counts of drawn nodes: a node whose draw showed no sample is
// not refined again until a later count sees it.
#include "quillmoor/client/planet/planet.h"
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"

namespace {
const unsigned kNotReady = ~0u;
}

Planet::Occlusion::~Occlusion() { Clear(); }

void Planet::Occlusion::Clear() {
  for (auto& pending : m_pending) {
    pending.first->add_refcount(-1);
    delete pending.second;
  }
  m_pending.clear();
  for (IOcclusionQuery* q : m_free) delete q;
  m_free.clear();
}

IOcclusionQuery* Planet::Occlusion::GetOcclusion(base::ENode* node) {
  IOcclusionQuery* query = nullptr;
  if (!m_free.empty()) {
    query = m_free.back();
    m_free.pop_back();
  } else if (global::gl) {
    query = global::gl->CreateOcclusionQuery();
  }
  if (!query) return nullptr;
  node->add_refcount(+1);  // pinned until its count is in
  m_pending.push_back(std::make_pair(node, query));
  return query;
}

void Planet::Occlusion::UpdateOcclusion() {
  while (!m_pending.empty()) {
    const unsigned samples = m_pending.front().second->GetVisibleSampleCount(false);
    if (samples == kNotReady) return;
    base::ENode* node = m_pending.front().first;
    m_free.push_back(m_pending.front().second);
    m_pending.pop_front();
    node->add_refcount(-1);
    node->m_seen = samples > 0 ? 1 : 0;
  }
}
