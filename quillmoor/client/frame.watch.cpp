#include "quillmoor/client/frame.watch.h"

#include "framework/core/global.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/layer.mgr.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/ui/compass.controller.h"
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

FrameWatch::Need FrameWatch::Why(const Planet* planet, const Vector3<double>* lla, const Vector3<double>* hpr,
                                 const Vector2<double>& sun, bool picks_queued) const {
  // Before the first frame the planet does not exist yet.
  if (!planet || !m_drawn) return kChange;
  // The stacks become current when the tile server hands the coverage map
  // back, as it hands back a tile.
  if (!planet->StacksReady()) return kTiles;
  if (lla && (lla->x != m_lla.x || lla->y != m_lla.y || lla->z != m_lla.z)) return kChange;
  if (hpr && (hpr->x != m_hpr.x || hpr->y != m_hpr.y || hpr->z != m_hpr.z)) return kChange;
  if (sun.x != m_sun.x || sun.y != m_sun.y) return kChange;
  if (picks_queued || planet->m_fade_running) return kChange;
  if (planet->m_pointlabeler && planet->m_pointlabeler->IsFading()) return kChange;
  if (planet->m_hingedlabeler && planet->m_hingedlabeler->IsFading()) return kChange;
  // A layer load is queued by the next frame itself: nothing arrives before it.
  if (global::layer_mgr && global::layer_mgr->WantsFrame()) return kChange;
  if (planet->m_tile_load_slots < Planet::kLoadSlots || planet->m_layer_load_slots < Planet::kLoadSlots) return kTiles;
  return m_completed ? kTiles : kSettled;
}

FrameWatch::Need Quillmoor::FrameNeed() const {
  // The overlay asks while it animates or an event reached it.
  if (global::compass_controller && global::compass_controller->Animating()) return FrameWatch::kChange;
  ISceneGraph* graph = global::scenegraph;
  if (graph && m_frame_watch.SceneWanted(graph->GetChangeCount(), graph->IsPickPending())) return FrameWatch::kChange;
  const base::Orientation* pose = CurrentCameraPose(graph);
  return m_frame_watch.Why(global::active_planet, pose ? &pose->m_lla : nullptr, pose ? &pose->m_hpr : nullptr,
                           m_sun_position, !m_async_picks.empty());
}

bool Quillmoor::FrameWanted() const { return FrameNeed() != FrameWatch::kSettled; }
