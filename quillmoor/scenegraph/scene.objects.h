#pragma once
// The drawable objects of the scene graph, held by value in the graph's
// lists and shown by instance nodes: triangle meshes in GL buffers with one
// material, dynamic meshes built vertex by vertex, and the scene light.
// Main thread only.
#include <cstdint>
#include <vector>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/scenegraph.h"

class IBufferObject;
class ITextureObject;

class ISceneObject {
 public:
  enum TYPE : uint8_t { kTriangleMesh = 1, kDynamicMesh = 2, kCamera = 3 };

  uint32_t m_node = 0;  // the instance node that shows it

  virtual ~ISceneObject() = default;
  virtual void Render() {}
  virtual void RenderTranslucent(ISceneGraph::CULL_MODE) {}
  virtual void RenderWireFrame() {}
};

// The four GL buffers of a mesh, shared by every copy of it; the last copy
// to let go deletes them.
struct MeshBuffers {
  IBufferObject* positions = nullptr;  // three floats a vertex
  IBufferObject* normals = nullptr;    // three floats
  IBufferObject* texcoords = nullptr;  // two floats
  IBufferObject* indices = nullptr;    // u16
  int holders = 1;
  ~MeshBuffers();
};

class TriangleMesh : public ISceneObject {
 public:
  Vector4<float> m_emission{0, 0, 0, 1};
  Vector4<float> m_ambient{0.2f, 0.2f, 0.2f, 1};
  Vector4<float> m_diffuse{0.8f, 0.8f, 0.8f, 1};
  Vector4<float> m_specular{0, 0, 0, 1};
  float m_shininess = 0.0f;
  float m_opacity = 1.0f;
  // Each copy holds a reference of its own, given back when the copy goes
  // or its texture is replaced.
  ITextureObject* m_texture = nullptr;
  unsigned m_wrap = 0;
  uint32_t m_vertex_count = 0;
  uint32_t m_index_count = 0;
  MeshBuffers* m_buffers = nullptr;  // shared and counted between copies
  // Carries the unit box onto the mesh's box: positions are stored normalised.
  Matrix44<double> m_local;

  TriangleMesh() = default;
  TriangleMesh(const TriangleMesh& o);
  TriangleMesh& operator=(const TriangleMesh& o);
  ~TriangleMesh() override;

  // Takes over a texture reference the caller holds (null clears).
  void TakeTexture(ITextureObject* texture);
  // Takes over four buffers made by the caller.
  void TakeBuffers(IBufferObject* positions, IBufferObject* normals, IBufferObject* texcoords,
                   IBufferObject* indices);

  void Render() override;
  void RenderTranslucent(ISceneGraph::CULL_MODE mode) override;
  void RenderWireFrame() override;

 private:
  void Let();
};

class DynamicMesh : public ISceneObject {
 public:
  std::vector<Vector4<double>> m_vertices;  // in the instance node's own frame
  Vector4<float> m_color{1, 1, 1, 1};
  double m_point_size = 1.0;
  double m_line_width = 1.0;
  unsigned m_type = 0;  // IOpenGL::PrimitiveType; 0 points
  uint8_t m_waiting = 0;

  void Render() override;
  void RenderTranslucent(ISceneGraph::CULL_MODE mode) override;
};

struct LightSource {
  Vector4<float> m_vector{0, 0, 0, 1};
  Vector4<float> m_ambient{1, 1, 1, 1};
  Vector4<float> m_diffuse{1, 1, 1, 1};
  Vector4<float> m_specular{0.5f, 0.5f, 0.5f, 0.5f};
  float m_scalar = 1.0f;
};
