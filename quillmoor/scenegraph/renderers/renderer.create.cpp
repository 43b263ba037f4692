// The renderer variant for the device's profile, and what every variant of
// a renderer family does alike.
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"

namespace {
// 0-1 fixed function, 2-3 shaders, anything else none.
enum Variant { kFixed, kShader, kNone };
// Without a device the profile counts as 0, so the answer is fixed function, not none. Profile 3
// gives shaders, 4 gives none.
Variant ForProfile() {
  const uint32_t profile = global::gl ? global::gl->m_profile : 0;
  return profile <= 1 ? kFixed : profile <= 3 ? kShader : kNone;
}

const Vector4<float> kBorder(0, 0, 0, 1);
const unsigned kLinear = 1;

// Null without a device or a texture manager, so callers test the result before using it.
ITextureUnit* Unit(int i) {
  return global::gl && global::gl->m_texture_mgr ? global::gl->m_texture_mgr->GetTextureUnit(i) : nullptr;
}

// A mesh without a texture draws as though it had the white one.
ITextureObject* TextureOrWhite(ITextureObject* texture) {
  // Without a texture manager there is no white texture to fetch, so null goes back to the caller.
  if (texture || !global::gl || !global::gl->m_texture_mgr) return texture;
  return global::gl->m_texture_mgr->GetDefault(ITextureMgr::kWhite);
}
}  // namespace

// Makes a new object on each call, or null when the profile has no variant, which callers must
// expect.
IRendererMesh* IRendererMesh::Create() {
  switch (ForProfile()) {
    case kFixed: return new RendererMeshFixedFunction;
    case kShader: return new RendererMeshShaderNice;
    default: return nullptr;
  }
}

IRendererObject3D* IRendererObject3D::Create() {
  switch (ForProfile()) {
    case kFixed: return new RendererObject3DFixedFunction;
    case kShader: return new RendererObject3DShaderNice;
    default: return nullptr;
  }
}

IRendererObject3DOrtho* IRendererObject3DOrtho::Create() {
  switch (ForProfile()) {
    case kFixed: return new RendererObject3DOrthoFixedFunction;
    case kShader: return new RendererObject3DOrthoShaderFast;
    default: return nullptr;
  }
}

void IRendererMesh::InstanceBegin() {
  if (!m_mesh) return;
  if (global::gl && global::gl->m_rasterizer) {
    global::gl->m_rasterizer->SetPointSize(static_cast<float>(m_mesh->m_point_size));
    global::gl->m_rasterizer->SetLineWidth(static_cast<float>(m_mesh->m_line_width));
  }
  const size_t n = m_mesh->m_vertices.size();
  // The array only grows, so a small mesh after a large one reuses the memory. Entries from n on
  // are left over from earlier meshes and must not be drawn.
  if (m_transformed.size() < n) m_transformed.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Multiplies in double and narrows only the result. w is kept, since the division by it is
    // still to come.
    Vector4<double> v = m_mvp * m_mesh->m_vertices[i];
    m_transformed[i] = Vector4<float>(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
                                      static_cast<float>(v.w));
  }
}

void IRendererObject3D::InstanceBegin() {
  if (ITextureUnit* unit0 = Unit(0)) {
    unit0->Bind(TextureOrWhite(m_mesh ? m_mesh->m_texture : nullptr));
    unit0->Setup(kLinear, m_mesh ? m_mesh->m_wrap : 0, 1.0, kBorder);
  }
  if (ITextureUnit* unit1 = Unit(1)) {
    // Bind is called with or without a second texture, so the unit is told when this instance has
    // none; the other settings matter only with one.
    unit1->Bind(m_second_texture);
    if (m_second_texture) unit1->Setup(kLinear, 0, 1.0, kBorder);
  }
}

void IRendererObject3DOrtho::InstanceBegin() {
  ITextureUnit* unit0 = Unit(0);
  if (!unit0) return;
  unit0->Bind(TextureOrWhite(m_mesh ? m_mesh->m_texture : nullptr));
  // Sets only the wrap modes; unlike the 3D renderer, it leaves filter and border as they are.
  unit0->SetSWrap(m_mesh ? m_mesh->m_wrap : 0);
  unit0->SetTWrap(m_mesh ? m_mesh->m_wrap : 0);
}
