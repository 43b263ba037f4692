#pragma once
// What the planet's frame draws with, in one place: the terrain grid, the
// full and simple terrain renderers, the cloud renderer, the atmosphere
// (fog and sky) and the halo. The planet holds one and calls it at the
// steps of its frame:
//
//   Init:            InitGL(fog flag); m_atmo_texture from the resource manager
//   Render step 7:   m_atmo.SetFog(Atmo::kGroundFog, d, ground) when fog is on
//   Render step 10:  RenderSky(camera, sun direction), then the surface:
//     BeginSurface(frame) once, DrawNode(node, ...) per drawn node,
//     DrawHighlight(node, view-projection near) for the highlight, EndSurface()
//   Render step 14:  unless the projector's overlay is active: the cloud fog
//                    (SetFog) and RenderClouds(...)
//   Render step 16:  m_atmo.SetFog(Atmo::kFogOff, 0, 0) when fog is on
//
// Main thread only, with the GL context current.
#include <cstdint>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "quillmoor/client/planet/atmo.h"
#include "quillmoor/client/planet/halo.h"
#include "quillmoor/client/planet/projector.h"
#include "quillmoor/client/planet/terrain.grid.h"

class IRendererCloud;
class IRendererTerrain;
class ITextureObject;
namespace base {
class Camera;
class ENode;
}  // namespace base

class PlanetDrawing {
 public:
  // What one surface pass draws with.
  struct SurfaceFrame {
    Vector3<double> planet_color;
    Matrix44<double> view;
    Matrix44<double> projection;
    Matrix44<double> view_projection;
    Vector4<double> eye;  // the camera's position, w = 1
  };
  // What one node draws with besides the node itself.
  struct NodeFrame {
    float fading_factor;      // the planet's; not 0: slots 0 and 1 blend by it
    uint32_t stack;           // current stack of active slot 0 at the node's level
    double frame_duration;    // seconds, for the cross-fade
    Vector3<float> sun;       // unit vector towards the sun
    const Projector* projector;
    ITextureObject* layer_texture;  // the node's draped layer texture, or null
    Vector4<float> layer_color;     // its uniform colour when it has no texture
  };

  PlanetDrawing() = default;
  ~PlanetDrawing();
  PlanetDrawing(const PlanetDrawing&) = delete;
  PlanetDrawing& operator=(const PlanetDrawing&) = delete;

  // The grid of global::terrain_mesh_size(), the cloud renderer and the two
  // terrain renderers (the full one current). False without a device.
  bool InitGL(bool fog);
  // True makes the default (full) renderer current, false the alternative
  // (simple) one.
  void SetRenderMode(bool use_default);
  bool FullRendererCurrent() const { return m_terrain_renderer == m_terrain_renderer_full; }

  // Clears to the sky of a camera at that position (earth units) with the
  // sun in that direction.
  void RenderSky(const Vector4<double>& eye, const Vector3<float>& sun);

  void BeginSurface(const SurfaceFrame& frame);
  // The node's imagery (cross-faded), third imagery or projector, layer
  // texture, vertex buffer, frame and corner light; one indexed draw.
  void DrawNode(base::ENode* node, const NodeFrame& frame);
  // The highlighted node: its own imagery in front, through the near
  // view-projection.
  void DrawHighlight(base::ENode* node, const Matrix44<double>& view_projection_near);
  // The debug wireframe: the node's grid edges as white lines with the solid
  // renderer.
  void DrawWireframe(base::ENode* node, const Matrix44<double>& view_projection_near);
  void EndSurface();

  // The halo (the fog of this step is the planet's SetFog call);
  // atmosphere_dark_from is GradientDarkFrom of the atmosphere's image.
  bool RenderClouds(const Matrix44<double>& view, const Matrix44<double>& projection, double distance,
                    ITextureObject* atmosphere, double atmosphere_dark_from, bool overlay_active);

  Atmo m_atmo;
  Halo m_halo;
  TerrainGridBuffers m_grid;
  IRendererCloud* m_cloud_renderer = nullptr;
  IRendererTerrain* m_terrain_renderer_full = nullptr;
  IRendererTerrain* m_terrain_renderer_simple = nullptr;
  IRendererTerrain* m_terrain_renderer = nullptr;
  // Draw calls and strip indices of the frame's surface pass.
  unsigned m_draw_calls = 0;
  unsigned m_indices = 0;
};

// Offset x, offset y, width, height of `region` inside `source` (both
// longitude, latitude): the texture transform of a node drawn with an
// ancestor's tile.
Vector4<float> RegionInSource(const AABR<double>& region, const AABR<double>& source);
