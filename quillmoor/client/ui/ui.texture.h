#pragma once
// One overlay image as a texture from the resource manager, looked up as
// "framework/opengl.texture://" + name. A missing file gives a texture that
// holds no image once its load has failed; Usable() tells, and then warns
// once naming it, so its quad is left out instead of covering the globe with
// GL's default black texture. A texture still loading is left out silently.
// Main thread only; the texture's reference is this object's.
#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

class ITextureObject;

class UiTexture {
 public:
  UiTexture() = default;
  UiTexture(const UiTexture&) = delete;
  UiTexture& operator=(const UiTexture&) = delete;
  ~UiTexture() { Release(); }

  // Takes the texture; null without a resource manager or when the name is
  // not a texture.
  void Load(const qm::string& name);
  void Release();
  // Whether it holds an image; the first time its load has failed, one
  // warning.
  bool Usable();

  ITextureObject* m_texture = nullptr;
  qm::string m_name;
  bool m_warned = false;
};

// Draws four 2D points as a triangle fan with the generic renderer: the
// colour, the texture and the matrix given. Blending and depth state are the
// caller's.
void DrawUiQuad(const Vector2<float> positions[4], const Vector2<float> texcoords[4], ITextureObject* texture,
                const Matrix44<float>& mvp, const Vector4<float>& colour);
