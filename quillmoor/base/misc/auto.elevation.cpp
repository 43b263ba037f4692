#include "quillmoor/base/misc/auto.elevation.h"

#include "framework/core/api/builtins.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/node/enode.h"

unsigned qmAutoElevation::classTag = 0;

qmAutoElevation::~qmAutoElevation() {
  SetCallback(nullptr);
  // The list retains its probes, so a listed probe only gets here when it
  // is destroyed directly; it must not stay listed behind.
  qm::rawarray<qmAutoElevation*>& list = base::ENode::m_elevation_objects;
  for (unsigned i = 0; i < list.size(); ++i) {
    if (list[i] == this) {
      list.erase(i, 1);
      break;
    }
  }
}

void qmAutoElevation::SetCallback(qmCallback* callback) {
  if (callback) callback->retain();
  if (m_callback) m_callback->release();
  m_callback = callback;
}

void qmAutoElevation::Update(base::ENode* node) {
  if (!node || int32_t(node->m_level) <= m_level) return;
  const AABR<double>& r = node->m_region;
  // Written so that a NaN coordinate never qualifies.
  if (!(m_longitude >= r.min.x && m_longitude <= r.max.x && m_latitude >= r.min.y && m_latitude <= r.max.y)) return;
  m_level = node->m_level;
  m_radius = node->GetElevation(Vector2<double>(m_longitude, m_latitude));
  if (!m_callback) return;
  qmVector* position = mem::pool_new<qmVector>(m_longitude * earth::kDegreesPerRadian,
                                               m_latitude * earth::kDegreesPerRadian,
                                               (m_radius - 1.0) * earth::kMetersPerUnit);
  position->retain();
  m_callback->call(position);
  position->release();
}
