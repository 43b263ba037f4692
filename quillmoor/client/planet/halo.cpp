#include "quillmoor/client/planet/halo.h"

#include <algorithm>
#include <cmath>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/planet/atmo.h"
#include "quillmoor/client/planet/projector.h"

namespace {
constexpr char kSrc[] = "quillmoor";
constexpr IBlend::BlendingFactor kOne = 1;
constexpr IBlend::BlendingEquation kAdd = 0;

// Rows of a glow band: fewer bands draw the fan fewer times but more of its
// dark pixels.
constexpr int kBandRows = 20;

// A cone of rays from the eye (the origin of eye space): those with
// dot(ray, axis) > 0 and dot(ray, axis)^2 >= cos2 |ray|^2.
struct RayCone {
  Vector3<double> axis;  // unit
  double cos2;           // of its half-angle, below 90 degrees
};

bool InCone(const RayCone& cone, const Vector3<double>& ray) {
  const double along = ray.dot(cone.axis);
  return along > 0 && along * along >= cone.cos2 * ray.length2();
}

// The run of t in [lo, hi] for which the ray a + t b lies in the cone, as
// [lo, hi]; false when there is none. The cone is convex, so the run is one
// piece between roots of the quadratic (or of the forward side's bound).
bool RunInCone(const RayCone& cone, const Vector3<double>& a, const Vector3<double>& b, double& lo, double& hi) {
  const double alpha = a.dot(cone.axis), beta = b.dot(cone.axis);
  const double qa = beta * beta - cone.cos2 * b.length2();
  const double qb = 2 * (alpha * beta - cone.cos2 * a.dot(b));
  const double qc = alpha * alpha - cone.cos2 * a.length2();
  double cuts[5] = {lo, hi};
  int n = 2;
  auto cut = [&](double t) {
    if (t > lo && t < hi) cuts[n++] = t;
  };
  if (beta != 0) cut(-alpha / beta);
  const double disc = qb * qb - 4 * qa * qc;
  if (qa != 0 && disc >= 0) {
    const double q = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
    cut(q / qa);
    if (q != 0) cut(qc / q);
  } else if (qa == 0 && qb != 0) {
    cut(-qc / qb);
  }
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  bool found = false;
  double first = 0, last = 0;
  for (int i = 0; i + 1 < n; ++i) {
    if (!(cuts[i] < cuts[i + 1]) || !InCone(cone, a + b * (0.5 * (cuts[i] + cuts[i + 1])))) continue;
    if (!found) first = cuts[i];
    last = cuts[i + 1];
    found = true;
  }
  lo = first;
  hi = last;
  return found;
}

bool ScatteringOn() {
  static const bool on = global::rscmgr && global::rscmgr->GetGlobal("atmo_scattering") == "true";
  return on;
}

}  // namespace

void GetAtmoParams(const Matrix44<double>& view, unsigned n, float s, Vector4<float>* positions,
                   Vector2<float>* texcoords, Vector2<float>& k, Vector4<float>& centre) {
  const Vector4<double> c4 = view * Vector4<double>(0, 0, 0, 1);
  const Vector3<double> c = c4.xyz();
  const double distance = c.length();
  const double r = std::sqrt(std::max(0.0, distance * distance - 1.0)) / distance;
  const double cosine = std::sqrt(std::max(0.0, 1.0 - r * r));
  k = Vector2<float>(float(1.0 / (1.0 - cosine)), float(-cosine / (1.0 - cosine)));
  centre = Vector4<float>(float(c.x), float(c.y), float(c.z), 1.0f);

  // u towards the eye (the origin of eye space); v and w span the ring's plane.
  const Vector3<double> u = c * (-1.0 / distance);
  const Vector3<double> px = Vector3<double>(1, 0, 0) - u * u.x;
  const Vector3<double> py = Vector3<double>(0, 1, 0) - u * u.y;
  const Vector3<double> v = (px.length2() >= py.length2() ? px : py).normalized();
  const Vector3<double> w = u ^ v;
  const double length = 1.0 / (1.0 - double(s));
  const double step = 2.0 * M_PI / double(n - 2);

  positions[0] = centre;
  texcoords[0] = Vector2<float>(1, 0);
  for (unsigned i = 1; i < n; ++i) {
    // p = u c + v r rotated about u by (i - 1) steps.
    const double a = double(i - 1) * step;
    const Vector3<double> around = v * std::cos(a) + w * std::sin(a);
    const Vector3<double> p = (u * cosine + around * r) * length;
    positions[i] = Vector4<float>(float(c.x + p.x), float(c.y + p.y), float(c.z + p.z), 1.0f);
    texcoords[i] = Vector2<float>(0, 0);
  }
}

double GradientDarkFrom(const image::Image& gradient) {
  const image::ImageInfo& info = gradient.GetImageInfo();
  if (gradient.Empty() || info.type != image::ImageInfo::kU8 || (info.channels != 3 && info.channels != 4) ||
      (info.special != image::ImageInfo::kRgb && info.special != image::ImageInfo::kBgr) || info.width == 0)
    return 1.0;
  // The first column from which on every texel's colour is black.
  unsigned dark = 0;
  for (unsigned row = 0; row < info.height * info.depth; ++row) {
    const unsigned char* p = gradient.Map(row);
    for (unsigned x = dark; x < info.width; ++x)
      if (p[x * info.channels] | p[x * info.channels + 1] | p[x * info.channels + 2]) dark = x + 1;
  }
  // Linear filtering at s reads the texels at s * width - 0.5 and the one
  // after; one texel more is kept as a margin for the fan's rounding.
  return std::min(1.0, (dark + 1.5) / info.width);
}

void GlowBoxes(const Matrix44<double>& view, const Matrix44<double>& projection, const AABR<int>& viewport,
               double dark_from, std::vector<AABR<int>>& boxes) {
  boxes.assign(1, viewport);
  const int x0 = viewport.min.x, y0 = viewport.min.y, x1 = viewport.max.x, y1 = viewport.max.y;
  const bool perspective = projection(3, 0) == 0 && projection(3, 1) == 0 && projection(3, 2) != 0 &&
                           projection(3, 3) == 0;
  if (!(dark_from < 1.0) || x1 <= x0 || y1 <= y0 || !perspective) return;
  // The fan as GetAtmoParams lays it: a cone of facets from the centre c,
  // d away on the eye's axis, whose side has tan = sqrt(d^2 - 1) (less by
  // cos(pi / facets) in a facet's middle) and ends at the ring, x_ring
  // along the axis. s = 1 - x / x_ring, x along the axis, and a ray whose
  // angle to the axis has tan t meets a facet of side tan f at x =
  // d t / (t + f): the rays that meet every facet at s >= dark_from.
  const Vector3<double> c = (view * Vector4<double>(0, 0, 0, 1)).xyz();
  const double d = c.length();
  if (!(d > 1.0)) return;
  const double x_ring = 1.0 / (1.0 - double(Halo::kRimOffset)) / d;
  const double x_dark = (1.0 - dark_from) * x_ring;
  if (!(x_dark > 0 && x_dark < d)) return;
  const double facet = std::sqrt(d * d - 1.0) * std::cos(M_PI / (Halo::kVertices - 2));
  const double tan_dark = x_dark * facet / (d - x_dark);
  const RayCone dark{c * (1.0 / d), 1.0 / (1.0 + tan_dark * tan_dark)};

  // The ray through window point (x, y) is a + ndc_x b, from the inverse
  // projection at the near plane (whose w a perspective keeps for a row).
  Matrix44<double> inverse = projection;
  inverse.inverse_general();
  const double width = x1 - x0, height = y1 - y0;
  // The dark pixel columns of the row through y: [first, last], or false.
  auto dark_columns = [&](double y, int& first, int& last) {
    const Vector4<double> p = inverse * Vector4<double>(0, 2 * (y - y0) / height - 1, -1, 1);
    const Vector4<double> q = inverse * Vector4<double>(1, 0, 0, 0);
    if (!(p.w != 0) || q.w != 0) return false;
    // The row and a few pixels beyond it, so that a run reaching its ends
    // is cut by the cone only.
    double lo = -1 - 8 / width, hi = 1 + 8 / width;
    if (!RunInCone(dark, p.xyz() * (1.0 / p.w), q.xyz() * (1.0 / p.w), lo, hi)) return false;
    // Columns whose centres lie inside, less one on each side for rounding.
    first = std::max(x0, int(std::ceil(x0 + (lo + 1) * width / 2 - 0.5)) + 1);
    last = std::min(x1 - 1, int(std::floor(x0 + (hi + 1) * width / 2 - 0.5)) - 1);
    return first <= last;
  };

  boxes.clear();
  for (int top = y0; top < y1; top += kBandRows) {
    const int bottom = std::min(top + kBandRows, y1);
    // The dark region is convex: the box of its columns in both edge rows
    // of the band is dark all through.
    int first = 0, last = -1, first2 = 0, last2 = -1;
    const bool dark_run = dark_columns(top + 0.5, first, last) && dark_columns(bottom - 0.5, first2, last2) &&
                          std::max(first, first2) <= std::min(last, last2);
    if (!dark_run) {
      if (!boxes.empty() && boxes.back().min.x == x0 && boxes.back().max.x == x1 && boxes.back().max.y == top)
        boxes.back().max.y = bottom;
      else
        boxes.push_back(AABR<int>(x0, top, x1, bottom));
      continue;
    }
    first = std::max(first, first2);
    last = std::min(last, last2);
    if (first > x0) boxes.push_back(AABR<int>(x0, top, first, bottom));
    if (last + 1 < x1) boxes.push_back(AABR<int>(last + 1, top, x1, bottom));
  }
}

double Halo::Brightness(double distance) {
  if (distance <= Atmo::cloud_elevation) return 1.0;
  return std::min(1.0, std::max(0.0, (distance - Atmo::cloud_elevation) / Atmo::cloud_elevation));
}

bool Halo::Render(const Frame& f) {
  if (!f.full_renderer || f.overlay_active || !ScatteringOn() || f.distance <= Atmo::cloud_elevation) return false;
  if (!TextureUsable(f.texture)) {
    // Still on its way: it may well be there at a later frame.
    if (f.texture && f.texture->Loading()) return false;
    if (!m_warned)
      debug::LogWarning(kSrc, "atmosphere image media/images/Earth/atmo is missing; the halo is left out\n");
    m_warned = true;
    return false;
  }
  IOpenGL* gl = global::gl;
  IRendererGeneric* generic = gl ? gl->m_renderer_generic : nullptr;
  if (!generic) return false;

  Vector4<float> positions[kVertices];
  Vector2<float> texcoords[kVertices];
  Vector2<float> k;
  Vector4<float> centre;
  GetAtmoParams(f.view, kVertices, kRimOffset, positions, texcoords, k, centre);
  const float light = float(std::min(1.0, Brightness(f.distance) * kBrightnessRamp));
  const Vector4<float> colour(float(f.cloud_color.x) * light, float(f.cloud_color.y) * light,
                              float(f.cloud_color.z) * light, float(f.cloud_color.w));

  gl->m_blend->SetEnabled(true);
  gl->m_blend->SetEquation(kAdd);
  gl->m_blend->SetFunction(kOne, kOne);
  gl->m_rasterizer->SetDepthMask(false);
  gl->m_fragment_test->SetDepthTest(false);
  generic->PassBegin();
  generic->BindMVP(Matrix44<float>(f.projection));
  generic->BindVertexPosition(static_cast<const void*>(positions), 4, IOpenGL::kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(texcoords), 2, IOpenGL::kFloat, 0);
  generic->BindTexture(f.texture, 1, 0, 1.0, Vector4<float>(0, 0, 0, 1));
  generic->BindColor(colour, Vector4<float>(0, 0, 0, 0));
  // The fan's dark pixels (most of the globe's disc, or all of a view near
  // the ground) cost as much to draw as the rest and add nothing.
  const AABR<int> viewport = gl->m_viewport ? gl->m_viewport->GetWindowRect() : AABR<int>(0, 0, 0, 0);
  GlowBoxes(f.view, f.projection, viewport, f.texture_dark_from, m_boxes);
  if (m_boxes.size() == 1 && m_boxes[0] == viewport) {
    gl->Render(IOpenGL::kTriangleFan, kVertices, 0);
  } else if (!m_boxes.empty()) {
    gl->m_fragment_test->ScissorTestEnable();
    for (const AABR<int>& box : m_boxes) {
      gl->m_fragment_test->ScissorTestWindow(box);
      gl->Render(IOpenGL::kTriangleFan, kVertices, 0);
    }
    gl->m_fragment_test->ScissorTestDisable();
  }
  generic->PassEnd();
  gl->m_blend->SetEnabled(false);
  gl->m_rasterizer->SetDepthMask(true);
  return true;
}
