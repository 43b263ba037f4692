#include "quillmoor/client/frame.watch.h"

#include "framework/core/global.h"
#include "interfaces/labeler.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/scenegraph/camera.pose.h"

void FrameWatch::AfterUpdate(unsigned free_before, unsigned free_after) {
  // A completed load gives its slot back.
  m_completed = free_after > free_before;
}

void FrameWatch::AfterRender(const Vector3<double>& lla, const Vector3<double>& hpr, const Vector2<double>& sun,
                             unsigned free_before, unsigned free_after) {
  m_drawn = true;
  m_lla = lla;
  m_hpr = hpr;
  m_sun = sun;
  ++m_frames;
  if (free_after < free_before) m_requests += free_before - free_after;
}

bool FrameWatch::Wanted(const Planet* planet, const Vector3<double>* lla, const Vector3<double>* hpr,
                        const Vector2<double>& sun, bool picks_queued) const {
  // Before the first frame the planet does not exist yet.
  if (!planet || !m_drawn) return true;
  if (!planet->StacksReady()) return true;
  if (lla && (lla->x != m_lla.x || lla->y != m_lla.y || lla->z != m_lla.z)) return true;
  if (hpr && (hpr->x != m_hpr.x || hpr->y != m_hpr.y || hpr->z != m_hpr.z)) return true;
  if (sun.x != m_sun.x || sun.y != m_sun.y) return true;
  if (picks_queued) return true;
  if (planet->m_tile_load_slots < Planet::kLoadSlots || planet->m_layer_load_slots < Planet::kLoadSlots) return true;
  if (planet->m_pointlabeler && planet->m_pointlabeler->IsFading()) return true;
  if (planet->m_hingedlabeler && planet->m_hingedlabeler->IsFading()) return true;
  return m_completed || planet->m_fade_running;
}

bool Quillmoor::FrameWanted() const {
  ISceneGraph* graph = global::scenegraph;
  if (graph && m_frame_watch.SceneWanted(graph->GetChangeCount(), graph->IsPickPending())) return true;
  const base::Orientation* pose = CurrentCameraPose(graph);
  return m_frame_watch.Wanted(global::active_planet, pose ? &pose->m_lla : nullptr, pose ? &pose->m_hpr : nullptr,
                              m_sun_position, !m_async_picks.empty());
}
