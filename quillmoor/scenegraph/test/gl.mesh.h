#pragma once
// Triangle meshes in real GL buffers for tests on the offscreen device.
#include <cstdint>

#include "framework/core/global.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/scene.objects.h"

namespace scenetest {

inline IBufferObject* Buffer(const void* data, unsigned bytes) {
  IBufferObject* b = global::gl->CreateBufferObject();
  b->Setup(3, 1, nullptr);
  b->Load(bytes, data);
  return b;
}

// The square [-1, 1]^2 at z = 0 facing +z, turning counter-clockwise seen
// from +z, textured white, in one flat colour (emission only) unless lit.
inline TriangleMesh Square(const Vector4<float>& flat = Vector4<float>(0, 0, 0, 0)) {
  static const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  static const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  static const float texcoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  TriangleMesh mesh;
  mesh.TakeBuffers(Buffer(positions, sizeof(positions)), Buffer(normals, sizeof(normals)),
                   Buffer(texcoords, sizeof(texcoords)), Buffer(indices, sizeof(indices)));
  mesh.m_vertex_count = 4;
  mesh.m_index_count = 6;
  ITextureObject* white = global::gl->m_texture_mgr->GetDefault(ITextureMgr::kWhite);
  white->Attach();
  mesh.TakeTexture(white);
  if (flat.w > 0) {
    mesh.m_emission = flat;
    mesh.m_ambient = mesh.m_diffuse = mesh.m_specular = Vector4<float>(0, 0, 0, 1);
  }
  return mesh;
}

}  // namespace scenetest
