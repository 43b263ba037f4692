/*
 * Creates the grid, cloud and terrain renderers, then turns per-pass and per-node data into
 * renderer fields followed by indexed strip draws. InitGL has to succeed before the surface calls
 * do anything, because they return early while m_terrain_renderer is null. BeginSurface copies the
 * pass state, including the current fog of m_atmo, into the current renderer. DrawNode and
 * DrawHighlight then add their own fields to that same renderer until EndSurface closes the pass.
 */
#include "quillmoor/client/planet/planet.drawing.h"

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/rendering/solid.renderer.h"
#include "interfaces/framework/opengl.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/client/planet/active.resources.h"
#include "quillmoor/client/planet/cloud.renderer.h"
#include "quillmoor/client/planet/imagery.fade.h"
#include "quillmoor/client/planet/terrain.renderer.h"

namespace {
// Offset 0 and scale 1: the texture covers the whole node.
const Vector4<float> kWhole(0, 0, 1, 1);

Vector4<float> Floats(const Vector4<double>& v) {
  return Vector4<float>(float(v.x), float(v.y), float(v.z), float(v.w));
}
}  // namespace

Vector4<float> RegionInSource(const AABR<double>& region, const AABR<double>& source) {
  const double w = source.max.x - source.min.x, h = source.max.y - source.min.y;
  return Vector4<float>(float((region.min.x - source.min.x) / w), float((region.min.y - source.min.y) / h),
                        float((region.max.x - region.min.x) / w), float((region.max.y - region.min.y) / h));
}

// m_terrain_renderer only points at one of the two terrain renderers, so it is not deleted itself.
PlanetDrawing::~PlanetDrawing() {
  delete m_cloud_renderer;
  delete m_terrain_renderer_full;
  delete m_terrain_renderer_simple;
}

bool PlanetDrawing::InitGL(bool fog) {
  if (!global::gl || !m_grid.Create(global::terrain_mesh_size())) return false;
  // A missing cloud renderer is tolerated, whereas a missing terrain renderer makes InitGL fail
  // below.
  m_cloud_renderer = IRendererCloud::Create();
  if (m_cloud_renderer) {
    m_cloud_renderer->m_index_buffer = m_grid.indices;
    m_cloud_renderer->m_texcoord_buffer = m_grid.texcoords;
    m_cloud_renderer->m_color = Floats(Atmo::sky_color);
    if (fog) m_cloud_renderer->m_flags |= IRendererCloud::kFog;
    m_cloud_renderer->Init();
  }
  m_terrain_renderer_full = IRendererTerrain::Create();
  // Profile 3 asks for 2 here and profile 1 asks for 0.
  m_terrain_renderer_simple = IRendererTerrain::Create(global::gl->m_profile >= 2 ? 2 : 0);
  if (!m_terrain_renderer_full || !m_terrain_renderer_simple) return false;
  m_terrain_renderer_simple->m_index_buffer = m_grid.indices;
  m_terrain_renderer_simple->m_grid_buffer = m_grid.points;
  m_terrain_renderer_simple->Init();
  m_terrain_renderer_full->m_index_buffer = m_grid.indices;
  m_terrain_renderer_full->m_grid_buffer = m_grid.points;
  m_terrain_renderer_full->m_sky_color = Floats(Atmo::sky_color);
  if (fog) m_terrain_renderer_full->m_flags |= IRendererTerrain::kFog;
  m_terrain_renderer_full->Init();
  // Set only once both renderers are initialised, so after an earlier return the surface calls
  // find null and draw nothing.
  m_terrain_renderer = m_terrain_renderer_full;
  m_atmo.m_solid_shader = global::gl->CreateShader("solid", "");
  return true;
}

// Not to be called between BeginSurface and EndSurface: the newly chosen renderer would lack the
// pass fields and its PassBegin.
void PlanetDrawing::SetRenderMode(bool use_default) {
  m_terrain_renderer = use_default ? m_terrain_renderer_full : m_terrain_renderer_simple;
}

void PlanetDrawing::RenderSky(const Vector4<double>& eye, const Vector3<float>& sun) {
  const double distance = std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z);
  // Cosine of the angle between the camera's direction from the earth's centre and the sun: eye
  // (2, 0, 0) with sun (1, 0, 0) gives 1, the opposite side gives -1. A camera at the centre has
  // no direction and takes 0 instead of dividing by zero.
  const double sun_dot = distance > 0 ? (eye.x * sun.x + eye.y * sun.y + eye.z * sun.z) / distance : 0.0;
  ::RenderSky(SkyColour(distance, sun_dot, !FullRendererCurrent()));
}

void PlanetDrawing::BeginSurface(const SurfaceFrame& f) {
  // Cleared before the null check, so the counts never carry over from an earlier frame.
  m_draw_calls = m_indices = 0;
  IRendererTerrain* r = m_terrain_renderer;
  if (!r) return;
  r->m_planet_color = Vector4<float>(float(f.planet_color.x), float(f.planet_color.y), float(f.planet_color.z), 1.0f);
  r->m_fog_density = float(m_atmo.m_fog_density);
  r->m_fog_start = float(m_atmo.m_fog_start);
  r->m_fog_range = float(m_atmo.m_fog_range);
  r->m_horizon_start = float(m_atmo.m_horizon_start);
  r->m_horizon_length = float(m_atmo.m_horizon_length);
  r->m_view = f.view;
  r->m_projection = f.projection;
  r->m_view_projection = f.view_projection;
  r->m_eye = Floats(f.eye);
  r->PassBegin();
}

void PlanetDrawing::DrawNode(base::ENode* node, const NodeFrame& f) {
  IRendererTerrain* r = m_terrain_renderer;
  if (!r || !node) return;
  // The renderer's fields persist between draws; without this a slot that finds no source would
  // show the previous node's texture.
  for (ITextureObject*& t : r->m_texture) t = nullptr;
  for (Vector4<float>& t : r->m_transform) t = Vector4<float>();
  r->m_layer_texture = nullptr;

  base::ENode* sources[3] = {nullptr, nullptr, node->m_nearest[2]};
  unsigned slots[3] = {0, 1, 2};
  // With a planet-wide factor the nearest sources of slots 0 and 1 are mixed by it. Otherwise
  // GetTextures supplies the weight of this node's own cross-fade over time.
  if (f.fading_factor != 0.0f) {
    r->m_blend_weight = f.fading_factor;
    sources[0] = node->m_nearest[0];
    sources[1] = node->m_nearest[1];
  } else {
    r->m_blend_weight = GetTextures(f.stack, f.frame_duration, node, sources);
    slots[1] = 0;  // both faded sources are slot 0's
  }
  for (int i = 0; i < 3; ++i) {
    if (!sources[i]) continue;
    // A source that is the node itself gives (0, 0, 1, 1); an ancestor gives the part of its tile
    // that the node covers.
    r->m_transform[i] = RegionInSource(node->m_region, sources[i]->m_region);
    r->m_texture[i] = get_active_tx(sources[i], slots[i]);
  }
  r->m_layer_texture = f.layer_texture;
  r->m_layer_color = f.layer_color;
  if (f.projector) r->m_projector = *f.projector;
  r->m_vertex_buffer = get_active_vb(node);
  r->m_node_frame = node->m_frame;
  const Vector4<Vector3<double>> corners = base::ComputeCornerVertices(node->m_region);
  // The plain dot product, not clamped: a corner (0, 0, 1) with the sun at (0, 0, -1) gives -1.
  auto light = [&](const Vector3<double>& c) { return float(c.x * f.sun.x + c.y * f.sun.y + c.z * f.sun.z); };
  r->m_corner_light = Vector4<float>(light(corners.x), light(corners.y), light(corners.z), light(corners.w));

  r->InstanceBegin();
  global::gl->RenderIndexed(IOpenGL::kTriangleStrip, m_grid.index_count);
  r->InstanceEnd();
  // Highlight and wireframe draws are left out of these counts.
  ++m_draw_calls;
  m_indices += m_grid.index_count;
}

void PlanetDrawing::DrawHighlight(base::ENode* node, const Matrix44<double>& view_projection_near) {
  IRendererTerrain* r = m_terrain_renderer;
  if (!r || !node) return;
  // Replaces the pass's matrix and does not restore it, so the highlight has to come after the
  // last DrawNode. The next BeginSurface sets the matrix again.
  r->m_view_projection = view_projection_near;
  for (ITextureObject*& t : r->m_texture) t = nullptr;
  r->m_texture[0] = get_active_tx(node, 0);
  for (Vector4<float>& t : r->m_transform) t = kWhole;
  r->m_layer_texture = nullptr;
  r->m_layer_color = Vector4<float>(1, 1, 1, 0.5f);
  r->m_blend_weight = 0.0f;
  r->m_vertex_buffer = get_active_vb(node);
  r->m_node_frame = node->m_frame;
  r->InstanceBegin();
  global::gl->RenderIndexed(IOpenGL::kTriangleStrip, m_grid.index_count);
  r->InstanceEnd();
}

// Draws with the solid renderer rather than the terrain renderer, so it needs no open surface
// pass. A node without a vertex buffer, or a grid without line indices, is skipped.
void PlanetDrawing::DrawWireframe(base::ENode* node, const Matrix44<double>& view_projection_near) {
  IBufferObject* vertices = node ? get_active_vb(node) : nullptr;
  if (!vertices || !m_grid.line_indices) return;
  core::SolidRenderer::vColor = Vector4<float>(1, 1, 1, 1);
  // The matrices are multiplied first and narrowed afterwards, so rounding to float happens once,
  // on the product.
  core::SolidRenderer::mViewProj = Matrix44<float>(view_projection_near * node->m_frame);
  core::SolidRenderer::RenderIndexed(vertices, m_grid.line_indices, m_grid.line_index_count, 4,
                                     core::SolidRenderer::kLines);
}

void PlanetDrawing::EndSurface() {
  if (m_terrain_renderer) m_terrain_renderer->PassEnd();
}

bool PlanetDrawing::RenderClouds(const Matrix44<double>& view, const Matrix44<double>& projection, double distance,
                                 ITextureObject* atmosphere, double atmosphere_dark_from, bool overlay_active) {
  Halo::Frame f;
  f.view = view;
  f.projection = projection;
  f.distance = distance;
  f.cloud_color = m_atmo.m_cloud_color;
  f.texture = atmosphere;
  f.texture_dark_from = atmosphere_dark_from;
  f.full_renderer = FullRendererCurrent();
  f.overlay_active = overlay_active;
  return m_halo.Render(f);
}
