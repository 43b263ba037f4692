// The drawing steps of the planet's frame: the GL resources made once, the
// sky, the terrain nodes with their imagery cross-fading in, the atmosphere
// halo and the scene graph's passes with the labels.
#include <cmath>
#include <cstring>

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/texture.h"
#include "interfaces/labeler.h"
#include "interfaces/localserver.h"
#include "interfaces/resource.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/gpu.resources.h"
#include "quillmoor/client/planet.h"
#include "quillmoor/client/quillmoor.h"

namespace {
constexpr IOpenGL::PrimitiveType kTriangleStrip = 5;
const double kLabelNearMultiplier = 1.1;

float Dot(const Vector3<float>& a, const Vector3<double>& b) {
  return float(a.x * b.x + a.y * b.y + a.z * b.z);
}

// The node's region as offset and size inside the source's region.
Vector4<float> RegionIn(const base::Node* node, const base::Node* source) {
  // A source spanning 0 to 1 and a node spanning 0.5 to 0.75 on an axis give offset 0.5 and size
  // 0.25.
  const AABR<double>& n = node->m_region;
  const AABR<double>& s = source->m_region;
  const double w = s.max.x - s.min.x, h = s.max.y - s.min.y;
  return Vector4<float>(float((n.min.x - s.min.x) / w), float((n.min.y - s.min.y) / h),
                        float((n.max.x - n.min.x) / w), float((n.max.y - n.min.y) / h));
}

double FadeTime() {
  // Read once, at the first call: a later change of the setting has no effect. Text that is not a
  // number gives 0, which makes GetTextures switch sources without a fade.
  static const double seconds =
      std::atof(global::rscmgr ? global::rscmgr->GetGlobal("fade_time", "0.3").c_str() : "0.3");
  return seconds;
}
}  // namespace

ITextureObject* get_active_tx(base::ENode* node, unsigned slot) {
  base::ImageryMinimalStack* s = node ? node->imagery(slot) : nullptr;
  // A pool entry may have passed to another node, so it is checked before it is touched or read.
  if (!s || !s->m_texture.is_current()) return nullptr;
  s->m_texture.touch();
  return s->m_texture.get()->m_texture;
}

IBufferObject* get_active_vb(base::ENode* node) {
  base::ElevationMinimalStack* e = node ? node->elevation() : nullptr;
  if (!e || !e->m_buffer.is_current()) return nullptr;
  e->m_buffer.touch();
  return e->m_buffer.get()->m_buffer;
}

void Planet::InitGL() {
  if (!global::gl) return;
  // The grid comes first because both renderers take its buffers, and they are given them before
  // Init.
  m_grid.Create(global::terrain_mesh_size());
  const unsigned profile = global::gl->m_profile;
  m_terrain_renderer_full.reset(IRendererTerrain::Create());
  m_terrain_renderer_simple.reset(IRendererTerrain::Create(profile >= 2 ? 2 : 0));
  for (IRendererTerrain* r : {m_terrain_renderer_simple.get(), m_terrain_renderer_full.get()}) {
    if (!r) continue;
    r->m_index_buffer = m_grid.indices;
    r->m_grid_buffer = m_grid.points;
    r->Init();
  }
  if (m_terrain_renderer_full) {
    const Vector4<double>& sky = Atmo::sky_color;
    m_terrain_renderer_full->m_sky_color = Vector4<float>(float(sky.x), float(sky.y), float(sky.z), float(sky.w));
    if (m_flags & kFog) m_terrain_renderer_full->m_flags |= IRendererTerrain::kFog;
  }
  m_terrain_renderer = m_terrain_renderer_full.get();
}

bool Planet::FullRenderer() const {
  // Without the null check two null pointers would compare equal and report a full renderer.
  return m_terrain_renderer && m_terrain_renderer == m_terrain_renderer_full.get();
}

void Planet::RenderSky() {
  const Vector4<double>& up = m_render_camera.m_up;
  const double sun_dot = m_sun_direction.x * up.x + m_sun_direction.y * up.y + m_sun_direction.z * up.z;
  ::RenderSky(SkyColour(m_camera_distance, sun_dot, !FullRenderer()));
}

void Planet::BeginSurface() {
  IRendererTerrain* r = m_terrain_renderer;
  if (!r) return;
  r->m_planet_color = Vector4<float>(float(m_planet_color.x), float(m_planet_color.y), float(m_planet_color.z), 1.0f);
  r->m_fog_density = float(m_atmo.m_fog_density);
  r->m_fog_start = float(m_atmo.m_fog_start);
  r->m_fog_range = float(m_atmo.m_fog_range);
  r->m_horizon_start = float(m_atmo.m_horizon_start);
  r->m_horizon_length = float(m_atmo.m_horizon_length);
  r->m_view = m_view;
  r->m_projection = m_projection;
  r->m_view_projection = m_view_projection;
  const Vector4<double>& eye = m_render_camera.m_position;
  r->m_eye = Vector4<float>(float(eye.x), float(eye.y), float(eye.z), float(eye.w));
  // The pass begins once the frame's values are in the renderer; Render adds the node's own before
  // each InstanceBegin.
  r->PassBegin();
}

void Planet::EndSurface() {
  if (m_terrain_renderer) m_terrain_renderer->PassEnd();
}

// Picks the imagery to draw for a node: sources[0] is the one shown, sources[1] the one fading in
// or null, and the result the eased weight of the latter. The node's FadeRecord carries both
// sources and the progress from frame to frame.
float Planet::GetTextures(uint32_t stack, double duration, base::ENode* node, base::ENode* sources[2]) {
  sources[0] = sources[1] = nullptr;
  base::ENode* cur = node->m_nearest[0];
  if (!cur) return 0.0f;
  const double fade_time = FadeTime();
  if (fade_time <= 0.0) {
    sources[0] = cur;
    return 0.0f;
  }
  base::ENode::FadeRecord& f = node->m_fade;
  float progress = 0.0f;
  // m_word holds the bits of the float progress, so they are copied, not converted.
  std::memcpy(&progress, &f.m_word, sizeof progress);
  // The record counts only while it belongs to this stack and both its textures are still in the
  // pool; otherwise the current source is shown at once. The lookups also mark both textures as
  // used.
  if (f.m_id == stack && f.m_from && get_active_tx(f.m_from, 0) && get_active_tx(f.m_to, 0)) {
    if (cur != f.m_from) {
      if (f.m_from == f.m_to) {
        f.m_to = cur;  // a fade towards the new source starts
      } else {
        progress += float(duration / fade_time);
        if (progress >= 1.0f) {
          if (cur == f.m_to) {
            f.Clear();
            sources[0] = cur;
            return 0.0f;
          }
          // The current source changed again during the fade: the target reached becomes the start
          // of the next fade and the excess carries over, so 1.05 goes on at 0.05.
          progress -= std::floor(progress);
          f.m_from = f.m_to;
          f.m_to = cur;
        }
      }
    }
    sources[0] = f.m_from;
    if (progress > 0.0f) sources[1] = f.m_to;
  } else {
    f.m_id = stack;
    f.m_from = f.m_to = cur;
    progress = 0.0f;
    sources[0] = cur;
  }
  std::memcpy(&f.m_word, &progress, sizeof progress);
  // Smoothstep, flat at both ends: 0.25 gives about 0.156 and 0.5 gives 0.5. A finished fade has
  // returned or wrapped above, so progress is below 1.
  return 3.0f * progress * progress - 2.0f * progress * progress * progress;
}

void Planet::Render(base::ENode* node) {
  // Runs before the null checks, so stacks are reported even when nothing can be drawn.
  ReportStacks(node);
  IRendererTerrain* r = m_terrain_renderer;
  if (!r || !global::gl) return;
  // The renderer is shared by the nodes, so the last node's values are cleared: a missing source
  // then leaves a null texture and an identity transform.
  for (int i = 0; i < 3; ++i) {
    r->m_texture[i] = nullptr;
    r->m_transform[i] = Vector4<float>(0, 0, 1, 1);
  }
  r->m_layer_texture = nullptr;

  base::ENode* sources[3] = {nullptr, nullptr, node->m_nearest[2]};
  unsigned slots[3] = {0, 1, 2};
  // A nonzero m_fading_factor blends the node's slots 0 and 1 by that weight; at 0 the first two
  // textures cross-fade slot 0 over time instead.
  if (m_fading_factor != 0.0f) {
    r->m_blend_weight = m_fading_factor;
    sources[0] = node->m_nearest[0];
    sources[1] = node->m_nearest[1];
  } else {
    ILocalServer* server = global::local_server;
    const uint32_t stack = server ? server->GetClientmap().GetCurrentStack(0, node->m_level).id : ~0u;
    r->m_blend_weight = GetTextures(stack, m_frame_duration, node, sources);
    // Both ends of the fade are imagery of slot 0; the third source keeps slot 2.
    slots[1] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (!sources[i]) continue;
    r->m_transform[i] = RegionIn(node, sources[i]);
    r->m_texture[i] = get_active_tx(sources[i], slots[i]);
  }
  r->m_projector = m_projector;
  r->m_vertex_buffer = get_active_vb(node);
  r->m_node_frame = node->m_frame;
  const Vector4<Vector3<double>> corners = base::ComputeCornerVertices(node->m_region);
  r->m_corner_light = Vector4<float>(Dot(m_sun_direction, corners.x), Dot(m_sun_direction, corners.y),
                                     Dot(m_sun_direction, corners.z), Dot(m_sun_direction, corners.w));
  r->InstanceBegin();
  global::gl->RenderIndexed(kTriangleStrip, m_grid.index_count);
  r->InstanceEnd();
}

void Planet::RenderClouds() {
  Halo::Frame f;
  f.view = m_view;
  f.projection = m_projection;
  f.distance = m_camera_distance;
  f.cloud_color = m_atmo.m_cloud_color;
  f.texture = m_atmo_texture;
  f.full_renderer = FullRenderer();
  f.overlay_active = m_projector.OverlayActive();
  m_halo.Render(f);
}

void Planet::RenderScenegraph() {
  ISceneGraph* graph = global::scenegraph;
  if (!graph) return;
  graph->PreRender(m_render_camera, m_sun_position, m_pointlabeler, nullptr);
  IOpenGL* gl = global::gl;
  if (gl) {
    // Depths 0 to 1 map to 0.2 to 1, so 0.5 lands at 0.6 and the nearest fifth stays free.
    gl->m_rasterizer->SetDepthRange(0.2, 1.0);
    // The labels write no depth, so they cannot hide what the scene graph's passes draw after
    // them; the mask is back on before those.
    gl->m_rasterizer->SetDepthMask(false);
  }
  Quillmoor* client = global::active_quillmoor;
  // The raised near multiplier is for the labelers only and returns to 1.0 before the scene
  // graph's passes.
  if (client) client->m_camera.ChangeNearMultiplier(kLabelNearMultiplier);
  const double dt = client ? client->m_frame_dt : 0.0;
  if (m_hingedlabeler) m_hingedlabeler->Render(dt);
  if (m_pointlabeler) m_pointlabeler->Render(dt);
  if (client) client->m_camera.ChangeNearMultiplier(1.0);
  if (gl) gl->m_rasterizer->SetDepthMask(true);
  graph->RenderOpaque();
  graph->RenderTranslucent();
  graph->RenderOrthographic();
  if (m_flags & kDebugRender) graph->RenderWireframe();
  graph->PostRender();
}
