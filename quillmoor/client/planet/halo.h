#pragma once
// The atmosphere halo: a fan of 36 vertices from the earth's centre to a
// ring just outside its silhouette, textured with the atmosphere gradient
// and added onto the frame, so a pale blue ring glows round the globe seen
// from above the cloud layer. Main thread only.
#include <vector>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

class ITextureObject;
namespace image {
class Image;
}

// The fan in eye space for a view (world to eye): vertex 0 the earth's
// centre with texture coordinate (1, 0), vertices 1 .. n - 1 a ring at
// 1 / (1 - s) of the tangent length round the direction to the eye, closed,
// with (0, 0). k = (1 / (1 - c), -c / (1 - c)) with c the cosine of the
// angle between the direction to the centre and a tangent; centre is the
// earth's centre in eye space.
void GetAtmoParams(const Matrix44<double>& view, unsigned n, float s, Vector4<float>* positions,
                   Vector2<float>* texcoords, Vector2<float>& k, Vector4<float>& centre);

// The texture coordinate s from which on the gradient is black in every
// row, as the fan samples it (linear filtering, clamped): the fan adds
// nothing to a pixel there. 1 when that is nowhere, or for an image other
// than 8-bit RGB or RGBA.
double GradientDarkFrom(const image::Image& gradient);

// Disjoint boxes of the viewport (window pixels) that hold every pixel at
// which the fan, seen through view and projection, may have s below
// dark_from; its other pixels add nothing. The fan's s falls from 1 at the
// centre to 0 at the ring, so the dark pixels lie round the direction of
// the earth's centre, within a cone of rays reckoned for the narrowest
// facet. The boxes are bands of rows, each split round that cone's
// inscribed run of columns. The whole viewport when dark_from is 1 or the
// projection is not a perspective one; none when no pixel can glow.
void GlowBoxes(const Matrix44<double>& view, const Matrix44<double>& projection, const AABR<int>& viewport,
               double dark_from, std::vector<AABR<int>>& boxes);

class Halo {
 public:
  static const unsigned kVertices = 36;
  static constexpr float kRimOffset = 0.0898f;
  static constexpr double kBrightnessRamp = 75.0;

  struct Frame {
    Matrix44<double> view;
    Matrix44<double> projection;
    double distance;              // of the camera from the earth's centre, earth units
    Vector4<double> cloud_color;  // the atmosphere's
    ITextureObject* texture;      // "media/images/Earth/atmo"
    double texture_dark_from = 1.0;  // GradientDarkFrom of its image; 1 when not known
    bool full_renderer;           // the planet draws with its full terrain renderer
    bool overlay_active;          // the projector's overlay hides fog and halo
  };

  // Draws the halo when the full renderer draws, no projector overlay is
  // active, "atmo_scattering" is "true" (read once per process) and the
  // camera is above the cloud layer.
  // Without a usable atmosphere texture nothing is drawn: untextured, the
  // additive fan would wash the whole globe white. One warning is logged
  // once the texture is known to be missing, never while it still loads.
  // Only the glow boxes of the viewport are drawn (GlowBoxes, through the
  // scissor): the pixels drawn are those the whole fan gives.
  // True when drawn.
  bool Render(const Frame& frame);

  // Brightness of the halo at that camera distance: it fades in over the
  // first 1/75 of the cloud elevation above the cloud layer.
  static double Brightness(double distance);

 private:
  bool m_warned = false;
  std::vector<AABR<int>> m_boxes;  // this frame's glow boxes
};
