#pragma once
// The terrain renderers: one terrain node per instance. The planet fills the
// public fields, calls PassBegin once, then per node InstanceBegin, the
// indexed draw of the grid and InstanceEnd, and PassEnd. The variant follows
// the rendering level: fixed function (levels 0 and 1, the only one this
// device runs) or the Fast and Nice shader variants (2, 3), which only name
// their programs and bind attributes. Main thread only.
#include <cstdint>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/renderer.h"
#include "quillmoor/client/planet/projector.h"

class IBufferObject;
class IShader;
class ITextureObject;

class IRendererTerrain : public IRenderer {
 public:
  enum : uint32_t { kFog = 1u << 0 };
  static constexpr double kImageryAnisotropy = 4.0;

  // At the device's rendering profile.
  static IRendererTerrain* Create();
  // min(level, profile): 0-1 fixed function, 2 Fast, 3 Nice, else none.
  static IRendererTerrain* Create(unsigned level);

  // Blending off, depth test on, back faces culled, the grid's indices bound.
  void PassBegin() override;
  // Binds the textures to their units.
  void InstanceBegin() override;

  IBufferObject* m_index_buffer = nullptr;  // the grid's triangle strip
  IBufferObject* m_grid_buffer = nullptr;   // grid points with skirt, 3 floats each
  double m_anisotropy = kImageryAnisotropy;
  uint32_t m_flags = 0;
  Vector4<float> m_eye;
  float m_fog_density = 0.0f;
  float m_fog_start = 0.0f;
  float m_fog_range = 0.0f;
  float m_horizon_start = 0.0f;
  float m_horizon_length = 0.0f;
  Vector4<float> m_sky_color;  // the fog colour of the fixed-function variant
  Vector4<float> m_planet_color;
  Matrix44<double> m_view_projection;
  Matrix44<double> m_view;
  Matrix44<double> m_projection;
  Projector m_projector;  // the planet's, copied before each node
  // 0 and 1: the imagery sources being blended; 2: the third imagery slot.
  ITextureObject* m_texture[3] = {nullptr, nullptr, nullptr};
  ITextureObject* m_layer_texture = nullptr;
  IBufferObject* m_vertex_buffer = nullptr;  // the node's positions, 4 floats each
  float m_blend_weight = 0.0f;               // of texture 1 over texture 0
  Vector4<float> m_layer_color;
  // Offset x, offset y, width, height of the node's region in each source's.
  Vector4<float> m_transform[3];
  Matrix44<double> m_node_frame;
  Vector4<float> m_corner_light;

 protected:
  // Units 0 and 1: the imagery; units 2 and 3 (where they exist): the layer
  // texture and the third imagery or the projector's source.
  void BindTextures();
};

// Fixed-function GL ES 1.1: unit 0 replaces with texture 0, unit 1 mixes in
// texture 1 by a constant weight, units 2 and 3 lay the layer texture (or,
// without one, the uniform layer colour) and the third imagery (or
// projector) over it by their alpha, GL fog.
class RendererTerrainFixedFunction : public IRendererTerrain {
 public:
  void PassBegin() override;
  void InstanceBegin() override;
  void PassEnd() override;

 private:
  void InstanceBeginProfile0();
  void SetupDecalUnit(int index, ITextureObject* texture, const Vector4<float>& transform);
  // One colour over the imagery by its alpha: a tile wholly inside a polygon.
  void SetupColourUnit(int index, const Vector4<float>& colour);
};

class RendererTerrainShaderFast : public IRendererTerrain {
 public:
  explicit RendererTerrainShaderFast(const char* folder = "terrain_simple/") : m_folder(folder) {}
  void Init() override;
  void PassBegin() override;
  void InstanceBegin() override;

  IShader* m_terrain = nullptr;
  IShader* m_terrain_layer = nullptr;
  IShader* m_terrain_blend = nullptr;
  IShader* m_terrain_blend_layer = nullptr;
  IShader* m_program = nullptr;  // the one in use

 protected:
  // Attributes and program of one node.
  void BindNode(unsigned matrix_attribute);
  const char* m_folder;
};

class RendererTerrainShaderNice : public RendererTerrainShaderFast {
 public:
  RendererTerrainShaderNice() : RendererTerrainShaderFast("terrain_complex/") {}
  void PassBegin() override;
  void InstanceBegin() override;
};
