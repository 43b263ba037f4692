// The frame of the globe: the steps that prepare, refine and ask for tiles.
// The drawing passes (sky, surface, fog, halo, scene) sit between them in
// the order Render shows.
#include <cmath>

#include "framework/core/global.h"
#include "framework/core/system/thread.h"
#include "framework/core/system/timer.h"
#include "framework/generic/math/polar.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/layer.mgr.h"
#include "interfaces/layer/layer.texture.h"
#include "interfaces/localserver.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"

namespace {
// Frames wait this long instead of spinning while nothing can be drawn.
const unsigned kIdleSleepMs = 10;
// Near-plane factor of the second projection, which puts the highlight and the wireframe in front
// of the surface they repeat.
const double kNearMultiplier = 1.01;
// Slots of the coverage map that must hold a current stack: imagery and terrain.
const unsigned kImagerySlot = 0;
const unsigned kTerrainSlot = 3;

// The client's ground under the camera at its last frame, metres.
double GroundElevation() { return global::active_quillmoor ? global::active_quillmoor->m_ground_elevation : 0.0; }
}  // namespace

// Asks at level 0 for both slots; one missing stack, or no server, is enough to hold the whole
// frame back.
bool Planet::StacksReady() const {
  ILocalServer* server = global::local_server;
  if (!server) return false;
  base::ImageMap& map = server->GetClientmap();
  return map.GetCurrentStack(kImagerySlot, 0).id != base::kNoStack &&
         map.GetCurrentStack(kTerrainSlot, 0).id != base::kNoStack;
}

void Planet::StartFrame(const base::Camera& camera) {
  // PushLoadRequests counts up from here, so priorities start afresh in each drawn frame.
  base::ENode::load_priority = 0;
  m_render_camera = camera;
  if (m_pointlabeler) m_pointlabeler->SetCamera(camera);
  if (m_hingedlabeler) m_hingedlabeler->SetCamera(camera);
  m_view = camera.m_view;
  m_projection = camera.m_projection;
  m_view_projection = m_projection * m_view;
  // Changed on a copy, so the render camera and the matrices taken above keep the true near plane.
  base::Camera near_camera = camera;
  near_camera.ChangeNearMultiplier(kNearMultiplier);
  m_view_projection_near = near_camera.m_projection * near_camera.m_view;
}

void Planet::Render(const base::Camera& camera, bool) {
  // The clock advances before the readiness check; otherwise the first drawn frame after a wait
  // would count the whole wait as its duration and cross-fades would jump.
  m_previous_time = m_current_time;
  m_current_time = core::Timer::Time();
  m_frame_duration = m_current_time - m_previous_time;
  if (!StacksReady()) {
    core::Thread::Sleep(kIdleSleepMs);
    return;
  }
  StartFrame(camera);
  const int height = global::gl && global::gl->m_viewport
                         ? global::gl->m_viewport->GetWindowRect().max.y - global::gl->m_viewport->GetWindowRect().min.y
                         : 0;
  if (height < 0) return;
  // The field of view is in degrees: 900 pixels at 45 degrees give about 1146 pixels per radian.
  // Without a viewport the height is 0 and so is the result.
  m_pixels_per_radian = height / (camera.m_fov * M_PI / 180.0);
  m_camera_distance = std::sqrt(camera.m_position.x * camera.m_position.x + camera.m_position.y * camera.m_position.y +
                                camera.m_position.z * camera.m_position.z);
  // Has to precede RenderSurface, because BeginSurface copies the fog values into the terrain
  // renderer.
  if (m_flags & kFog) m_drawing.m_atmo.SetFog(Atmo::kGroundFog, m_camera_distance, GroundElevation());
  const Vector3<double> sun =
      polar_to_carthesian<double>()(m_sun_position.x * M_PI / 180.0, m_sun_position.y * M_PI / 180.0, 1.0);
  m_sun_direction = Vector3<float>(float(sun.x), float(sun.y), float(sun.z));
  // Takes in earlier frames' counts before refinement, so that m_seen is as recent as possible
  // when ReportStacks reads it.
  m_occlusion.UpdateOcclusion();
  if (global::gl) global::gl->BindIndexArray(m_drawing.m_grid.indices);
  // Keeps the depths drawn from here on within 0.2 to 1, leaving the nearest fifth of the range
  // free.
  if (global::gl && global::gl->m_rasterizer) global::gl->m_rasterizer->SetDepthRange(0.2, 1.0);

  m_drawing.RenderSky(m_render_camera.m_position, m_sun_direction);
  RenderSurface();
  const bool overlay = m_projector.OverlayActive();
  if (global::layer_mgr) global::layer_mgr->Render(m_render_camera, m_leaf_count);
  // Follows RenderSurface, whose refinement asks for these loads.
  PushLoadRequests();
  ProcessScreenToWorld();
  if (!overlay) {
    if (m_flags & kFog)
      m_drawing.m_atmo.SetFog(m_camera_distance < Atmo::cloud_elevation ? Atmo::kCloudFog : Atmo::kFogOff,
                              m_camera_distance, GroundElevation());
    m_drawing.RenderClouds(m_view, m_projection, m_camera_distance, m_atmo_texture, m_atmo_dark_from, overlay);
  }
  RenderScenegraph();
  if (m_flags & kFog) m_drawing.m_atmo.SetFog(Atmo::kFogOff, 0.0, GroundElevation());
}

// The order matters: Subdivide fills the draw list, the list's size sets the stack lists and the
// texture pool, and the layers get their textures before PreRender and DrawSurface.
void Planet::RenderSurface() {
  Subdivide();
  // Only the surface step ends here. Render carries on and still pushes the loads, without which
  // there might never be anything to draw.
  if (m_draw_list.empty()) {
    core::Thread::Sleep(kIdleSleepMs);
    return;
  }
  ResetStackLists();
  // ReportStacks skips nodes at or below this level number, so reporting starts with level 3.
  m_stack_report_level = 2;
  PrepareLayerTextures();
  if (global::layer_mgr) global::layer_mgr->PreRender(m_render_camera, m_leaf_count);
  DrawSurface();
  m_draw_list.clear();
}

void Planet::PrepareLayerTextures() {
  ILayerMgr* layers = global::layer_mgr;
  if (!layers) return;
  layers->PrepareTexturePool(unsigned(m_draw_list.size()));
  // Tiles whose texture still holds their drape claim it first, so no other
  // tile takes it and both are repainted.
  for (base::ENode* node : m_draw_list) {
    // The pointer alone proves nothing, since the texture may have been painted for another tile
    // since. If nodes A and B both point at a texture last painted for A, A keeps it and B is
    // cleared to take another below.
    ILayerTexture* texture = node->m_layer_texture;
    if (texture && texture->GetLastTileId() == node->m_id)
      texture->MarkBound();
    else
      node->m_layer_texture = nullptr;
  }
  for (base::ENode* node : m_draw_list)
    if (!node->m_layer_texture) node->m_layer_texture = layers->GetUnboundTexture();
}

namespace {

// The drape the layers gave the node this frame: a texture, one colour
// (255 gives exactly 1), or neither.
void LayerDrape(base::ENode* node, PlanetDrawing::NodeFrame& frame) {
  // DrawSurface reuses one frame struct for all nodes; without the reset a node with no drape
  // would show its predecessor's.
  frame.layer_texture = nullptr;
  frame.layer_color = Vector4<float>(0, 0, 0, 0);
  ILayerTexture* texture = node->m_layer_texture;
  if (!texture) return;
  switch (texture->Prepare(node->m_id)) {
    case ILayerTexture::kUniform: {
      // The lowest byte is the first component and the highest the fourth: 0x80FF0000 becomes (0,
      // 0, 1, 0.502).
      const uint32_t c = texture->GetUniformColor();
      frame.layer_color = Vector4<float>(float(c & 255u) / 255.0f, float((c >> 8) & 255u) / 255.0f,
                                         float((c >> 16) & 255u) / 255.0f, float(c >> 24) / 255.0f);
      break;
    }
    case ILayerTexture::kImage: frame.layer_texture = texture->GetTexture(); break;
    default: break;
  }
}

}  // namespace

// The renderers get their fog flag here, so kFog must be settled in m_flags before this call.
void Planet::InitGL() { m_drawing.InitGL((m_flags & kFog) != 0); }

void Planet::DrawSurface() {
  PlanetDrawing::SurfaceFrame surface;
  surface.planet_color = Vector3<double>(m_planet_colors[0].x, m_planet_colors[0].y, m_planet_colors[0].z);
  surface.view = m_view;
  surface.projection = m_projection;
  surface.view_projection = m_view_projection;
  surface.eye = m_render_camera.m_position;
  m_drawing.BeginSurface(surface);
  PlanetDrawing::NodeFrame frame;
  // These fields hold for the whole pass; only the stack and the layer drape change from node to
  // node.
  frame.fading_factor = m_fading_factor;
  frame.frame_duration = m_frame_duration;
  frame.sun = m_sun_direction;
  frame.projector = &m_projector;
  ILocalServer* server = global::local_server;
  m_fade_running = false;
  for (base::ENode* node : m_draw_list) {
    ReportStacks(node);
    // The current stack is looked up at each node's own level; without a server, ~0u stands for
    // none.
    frame.stack = server ? server->GetClientmap().GetCurrentStack(kImagerySlot, node->m_level).id : ~0u;
    LayerDrape(node, frame);
    if (global::gl) m_drawing.DrawNode(node, frame);
    // The cross-fade's state for the next frame: from one source towards another.
    const base::ENode::FadeRecord& fade = node->m_pending_fade;
    // One fading node is enough. A record whose two ends are the same source is not a fade.
    if (fade.m_from && fade.m_to && fade.m_from != fade.m_to) m_fade_running = true;
  }
  // The id is checked as well as the pointer, so a node that no longer carries the highlighted id
  // is left alone. This draw belongs after the loop, as it replaces the pass's view-projection.
  if ((m_flags & kHighlight) && m_highlight_node && m_highlight_node->m_id == m_highlight_id && global::gl)
    m_drawing.DrawHighlight(m_highlight_node, m_view_projection_near);
  m_drawing.EndSurface();
  // Runs after EndSurface because it switches to the solid renderer, and before RenderSurface
  // clears the draw list.
  if ((m_flags & kDebugRender) && global::gl)
    for (base::ENode* node : m_draw_list) m_drawing.DrawWireframe(node, m_view_projection_near);
}

void Planet::ResetStackLists() {
  ILocalServer* server = global::local_server;
  if (!server) return;
  qm::rawarray<unsigned>* lists[] = {&server->FullStackList(), &server->PotStackList(), &server->MinStackList()};
  for (qm::rawarray<unsigned>* list : lists) {
    list->clear();
    // ReportStacks adds at most one entry per node to each list, so this capacity spares the lists
    // from growing during the draw loop.
    if (list->capacity() < m_draw_list.size()) list->set_capacity(m_draw_list.size());
  }
}

void Planet::ReportStacks(base::ENode* node) {
  ILocalServer* server = global::local_server;
  if (!server || m_stack_report_level >= node->m_level || !node->m_seen) return;
  // The threshold only rises during a pass, trailing the deepest reported node by three levels.
  // Starting from 2, a node at level 10 lifts it to 7, and later nodes at level 7 or less are
  // skipped; a node at level 5 leaves it at 2. What is reported therefore depends on the order of
  // the draw list.
  if (m_stack_report_level + 3 < node->m_level) m_stack_report_level = node->m_level - 3;
  const uint32_t full = node->m_imagery_slot[0].m_stack;
  // A node with no imagery of its own (~0u) adds nothing here, but the source it is drawn with is
  // still reported below.
  if (full != ~0u) server->FullStackList().push_back(full);
  const base::ENode* nearest = node->m_nearest[0];
  if (nearest) {
    server->PotStackList().push_back(nearest->m_imagery_slot[0].m_stack);
    if (nearest->m_imagery_slot[0].m_minimal != ~0u)
      server->MinStackList().push_back(nearest->m_imagery_slot[0].m_minimal);
  }
}

void Planet::ProcessScreenToWorld() {
  if (global::active_quillmoor) global::active_quillmoor->ProcessScreenToWorld(m_render_camera);
}
