#pragma once
// Drawing for the screens and the toolbar with the framework's own means: a
// picture is a list of rectangles (a solid colour, a texture, a label in the
// framework's FreeType face), each one a child widget of the surface widget,
// drawn by the widget tree (generic renderer quads, label textures). Drawing
// is immediate: Begin, the calls of this picture, End; the widgets of the
// last picture are reused and the ones it no longer needs hidden. Positions
// are view points (origin top left, y down). Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/generic/math/vector.h"
#include "framework/pinwheel/platform/screen.texture.h"

class IWidget;

namespace platform {

struct ScreenRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool Contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
using ScreenColour = Vector4<float>;  // r, g, b, a in [0, 1]

// The bundle's images by name: <bundle>/media/images/UI/<name>.png, each
// read once. A missing one is reported once and drawn as nothing.
class BundleImages {
 public:
  // `folder`: the bundle's folder ("" reads nothing).
  explicit BundleImages(std::string folder) : m_folder(std::move(folder)) {}
  // The image, null when it cannot be read; owned here.
  const ScreenTexture* Get(const std::string& name);

 private:
  std::string m_folder;
  std::map<std::string, std::unique_ptr<ScreenTexture>> m_images;  // null: missing
};

class ScreenCanvas {
 public:
  // `surface`: the widget drawn into, its top left corner at the view point
  // (origin_x, origin_y); widgets live to the process end. `images` outlives
  // the canvas.
  ScreenCanvas(IWidget* surface, double origin_x, double origin_y, BundleImages* images);

  void Begin();
  void End();

  void Fill(const ScreenRect& r, const ScreenColour& colour);
  // The whole texture over the rectangle, its colours multiplied by `tint`.
  void Image(const ScreenRect& r, const ScreenTexture& texture, const ScreenColour& tint = ScreenColour(1, 1, 1, 1));
  // The texels (u0, v0)-(u1, v1) of the texture, in pixels of its image with
  // v down, over the rectangle: a window of a larger image.
  void ImagePart(const ScreenRect& r, const ScreenTexture& texture, double u0, double v0, double u1, double v1);
  // A label with its top left corner at (x, y) in the framework's label face;
  // its width. Dark text on the light cells reads cleanly without the rim
  // the globe's labels carry; text over the translucent toolbar (and so
  // over imagery) keeps it (`rim`).
  int Text(double x, double y, const std::string& text, const ScreenColour& colour, bool rim = false);
  int TextWidth(const std::string& text);
  int TextHeight();
  // A bundle image (null when missing: draw nothing in its place).
  const ScreenTexture* BundleImage(const std::string& name) { return m_images->Get(name); }

  // Items drawn in the last picture (for tests).
  size_t Items() const { return m_used; }

 private:
  IWidget* Next(const ScreenRect& r);
  IWidget* m_surface;
  double m_origin_x, m_origin_y;
  BundleImages* m_images;
  std::vector<IWidget*> m_items;
  std::vector<bool> m_item_rims;  // whether each item's font draws the rim
  size_t m_used = 0;
};

}  // namespace platform
