#pragma once
// Fonts: resources named "framework/font.font2d://<face>[:<size>.<flags>]",
// made by the font component ("component://framework/font"). A font turns a
// text into an RGBA bitmap (white, premultiplied, with a one-pixel dark rim
// unless the description says ".no_shadow"; row 0 the bottom of the text)
// and keeps it as a label texture in the device's label cache.
//
// Main thread only. A font comes from the resource manager with a reference
// its holder gives back with Release. The label textures belong to the
// device's label cache (a holder keeps only the accessor); the bitmap
// RenderText fills belongs to the font until EndRenderText.
#include "framework/generic/math/vector.h"
#include "interfaces/framework/label.cache.h"
#include "interfaces/resource.h"

namespace image {
class Image;
}
class IFont2D : public IResource {
 public:
  typedef unsigned CodePage;

  // The cached label texture of the text. Holders call get() each time they
  // draw and ask again when it gives null (the entry went to another label).
  virtual managed_object_accessor<TextureX> GetLabel(const qm::string& text) = 0;
  // The line height in pixels, above zero.
  virtual int GetHeight() = 0;
  virtual Vector2<int> GetSize(const qm::string& text, CodePage code_page) const = 0;
  virtual Vector2<int> BeginRenderText(const qm::string& text) = 0;
  // The text drawn into a bitmap of `size` (empty for an empty text); the
  // pixels live until EndRenderText.
  virtual void RenderText(Vector2<int> size, const qm::string& text, image::Image& out) = 0;
  virtual void EndRenderText() = 0;
};
