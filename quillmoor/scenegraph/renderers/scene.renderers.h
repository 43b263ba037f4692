#pragma once
// The renderers of the scene graph's passes: dynamic meshes, lit triangle
// meshes and screen-space triangle meshes. The graph fills the public
// fields before each instance; the meshes they point to are not owned.
// Create() makes the variant of the device's profile (0-1 fixed function,
// 2-3 shaders, else none) and hands it to the caller, who calls Init once.
// Main thread only, with global::gl bound.
#include <vector>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/renderer.h"
#include "quillmoor/scenegraph/scene.objects.h"

class IShader;
class ITextureObject;

class IRendererMesh : public IRenderer {
 public:
  static IRendererMesh* Create();

  // Transforms the vertices into clip space (w kept).
  void InstanceBegin() override;

  DynamicMesh* m_mesh = nullptr;
  Matrix44<double> m_mvp;
  std::vector<Vector4<float>> m_transformed;  // reused, only grows
};

class IRendererObject3D : public IRenderer {
 public:
  static IRendererObject3D* Create();

  // Binds the mesh's texture on unit 0 and the second texture on unit 1.
  void InstanceBegin() override;

  TriangleMesh* m_mesh = nullptr;
  LightSource m_light;
  Vector4<float> m_light_vector;
  float m_light_factor = 1.0f;
  ITextureObject* m_second_texture = nullptr;
  Matrix44<double> m_model, m_view, m_projection;
  Matrix44<float> m_texcoord_matrix, m_lighting_frame;
};

class IRendererObject3DOrtho : public IRenderer {
 public:
  static IRendererObject3DOrtho* Create();

  // Binds the mesh's texture on unit 0 with the mesh's wrap mode.
  void InstanceBegin() override;

  TriangleMesh* m_mesh = nullptr;
  Matrix44<double> m_mvp;
  Matrix44<float> m_texcoord_matrix;
};

class RendererMeshFixedFunction : public IRendererMesh {
 public:
  void PassBegin() override;
  void InstanceBegin() override;
  void PassEnd() override;
};

class RendererObject3DFixedFunction : public IRendererObject3D {
 public:
  void PassBegin() override;
  void InstanceBegin() override;
  void PassEnd() override;

 private:
  bool m_unit1_on = false;
};

class RendererObject3DOrthoFixedFunction : public IRendererObject3DOrtho {
 public:
  void PassBegin() override;
  void InstanceBegin() override;
  void PassEnd() override;
};

// The shader variants: the same inputs handed to programs loaded by name.
// The device of this platform makes no shaders, so they are never drawn.
class RendererMeshShaderNice : public IRendererMesh {
 public:
  void Init() override;
  void PassBegin() override;
  void InstanceBegin() override;
  IShader* m_program = nullptr;
};

class RendererObject3DShaderNice : public IRendererObject3D {
 public:
  void Init() override;
  void PassBegin() override;
  void InstanceBegin() override;
  IShader* m_program = nullptr;
};

class RendererObject3DOrthoShaderFast : public IRendererObject3DOrtho {
 public:
  void Init() override;
  void PassBegin() override;
  void InstanceBegin() override;
  IShader* m_program = nullptr;
};
