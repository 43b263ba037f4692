/*
 * Looks up an overlay image by name, keeps its texture until the next load or release, reports
 * whether it can be drawn yet, and draws textured quads through the generic renderer.
 */
#include "quillmoor/client/ui/ui.texture.h"

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"
#include "interfaces/resource.h"
#include "quillmoor/client/planet/projector.h"

void UiTexture::Load(const qm::string& name) {
  Release();
  m_name = name;
  // A new name may warn once of its own, even if the previous image was already reported.
  m_warned = false;
  if (!global::rscmgr) return;
  IResource* resource = global::rscmgr->Get("framework/opengl.texture://" + name);
  m_texture = dynamic_cast<ITextureObject*>(resource);
  if (resource && !m_texture) resource->Release();  // not a texture: not ours to keep
}

void UiTexture::Release() {
  if (m_texture) m_texture->Release();
  // Cleared so that a repeated Release, or the one that starts Load, cannot give the same
  // reference back twice.
  m_texture = nullptr;
}

bool UiTexture::Usable() {
  if (TextureUsable(m_texture)) return true;
  // Still on its way (the images come through the tile server after the
  // first frames): not missing yet.
  if (m_texture && m_texture->Loading()) return false;
  if (!m_warned) debug::LogWarning("quillmoor", "overlay image %s is missing; its quad is left out\n", m_name.c_str());
  m_warned = true;
  return false;
}

// The corners must run in order around the quad, since the fan draws triangles 0, 1, 2 and 0, 2,
// 3. Without a device or generic renderer nothing is drawn.
void DrawUiQuad(const Vector2<float> positions[4], const Vector2<float> texcoords[4], ITextureObject* texture,
                const Matrix44<float>& mvp, const Vector4<float>& colour) {
  IOpenGL* gl = global::gl;
  IRendererGeneric* generic = gl ? gl->m_renderer_generic : nullptr;
  if (!generic) return;
  generic->PassBegin();
  generic->BindMVP(mvp);
  generic->BindVertexPosition(static_cast<const void*>(positions), 2, IOpenGL::kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(texcoords), 2, IOpenGL::kFloat, 0);
  generic->BindTexture(texture, 1, 0, 1.0, Vector4<float>(0, 0, 0, 0));
  generic->BindColor(colour, Vector4<float>(0, 0, 0, 0));
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  generic->PassEnd();
}
