#pragma once
// The cloud renderers: a textured cloud layer over the terrain, blended by
// the texture's alpha. The planet creates and configures one but draws no
// cloud layer; the variants follow the device profile like the terrain
// renderers. Main thread only.
#include <cstdint>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/renderer.h"

class IBufferObject;
class IShader;
class ITextureObject;
namespace base {
class Camera;
}

class IRendererCloud : public IRenderer {
 public:
  // Bit 0: seen from outside the cloud layer, drawn without depth test; bit 1: fog.
  enum : uint32_t { kNoDepthTest = 1u << 0, kFog = 1u << 1 };

  // By the device profile: 0-1 fixed function, 2 Fast, 3 Nice, else none.
  static IRendererCloud* Create();

  void PassBegin() override;
  void InstanceBegin() override;
  void PassEnd() override;

  IBufferObject* m_index_buffer = nullptr;
  IBufferObject* m_vertex_buffer = nullptr;
  IBufferObject* m_texcoord_buffer = nullptr;
  ITextureObject* m_cloud_texture = nullptr;
  uint32_t m_flags = 0;
  Vector4<float> m_color;  // red, green, blue, intensity
  float m_fog_density = 0.0f;
  float m_fog_start = 0.0f;
  float m_fog_range = 0.0f;
  float m_horizon_start = 0.0f;
  float m_horizon_length = 0.0f;
  Vector4<float> m_sky_color;
  Vector4<float> m_fog_color;
  const base::Camera* m_camera = nullptr;
  const Matrix44<double>* m_node_frame = nullptr;
  Vector4<float> m_sun;  // Nice variant only
};

class RendererCloudFixedFunction : public IRendererCloud {
 public:
  void PassBegin() override;
  void InstanceBegin() override;
  void PassEnd() override;
};

class RendererCloudShaderFast : public IRendererCloud {
 public:
  explicit RendererCloudShaderFast(const char* program = "terrain_simple/terrain_cloud") : m_name(program) {}
  void Init() override;
  void PassBegin() override;
  void InstanceBegin() override;

  IShader* m_program = nullptr;

 protected:
  Matrix44<float> ModelViewProjection() const;
  const char* m_name;
};

class RendererCloudShaderNice : public RendererCloudShaderFast {
 public:
  RendererCloudShaderNice() : RendererCloudShaderFast("terrain_complex/terrain_cloud") {}
  void PassBegin() override;
  void InstanceBegin() override;
};
