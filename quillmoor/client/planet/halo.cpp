#include "quillmoor/client/planet/halo.h"

#include <algorithm>
#include <cmath>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/planet/atmo.h"
#include "quillmoor/client/planet/projector.h"

namespace {
constexpr char kSrc[] = "quillmoor";
constexpr IOpenGL::ElementType kFloat = 6;
constexpr IOpenGL::PrimitiveType kTriangleFan = 6;
constexpr IBlend::BlendingFactor kOne = 1;
constexpr IBlend::BlendingEquation kAdd = 0;

bool ScatteringOn() {
  static const bool on = global::rscmgr && global::rscmgr->GetGlobal("atmo_scattering") == "true";
  return on;
}

Vector3<double> Normalised(const Vector3<double>& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vector3<double>(v.x / length, v.y / length, v.z / length);
}

double Dot(const Vector3<double>& a, const Vector3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3<double> Cross(const Vector3<double>& a, const Vector3<double>& b) {
  return Vector3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3<double> Scaled(const Vector3<double>& v, double k) { return Vector3<double>(v.x * k, v.y * k, v.z * k); }
Vector3<double> Sum(const Vector3<double>& a, const Vector3<double>& b) {
  return Vector3<double>(a.x + b.x, a.y + b.y, a.z + b.z);
}
}  // namespace

void GetAtmoParams(const Matrix44<double>& view, unsigned n, float s, Vector4<float>* positions,
                   Vector2<float>* texcoords, Vector2<float>& k, Vector4<float>& centre) {
  const Vector4<double> c4 = view * Vector4<double>(0, 0, 0, 1);
  const Vector3<double> c(c4.x, c4.y, c4.z);
  const double distance = std::sqrt(Dot(c, c));
  const double r = std::sqrt(std::max(0.0, distance * distance - 1.0)) / distance;
  const double cosine = std::sqrt(std::max(0.0, 1.0 - r * r));
  k = Vector2<float>(float(1.0 / (1.0 - cosine)), float(-cosine / (1.0 - cosine)));
  centre = Vector4<float>(float(c.x), float(c.y), float(c.z), 1.0f);

  // u towards the eye (the origin of eye space); v and w span the ring's plane.
  const Vector3<double> u = Scaled(c, -1.0 / distance);
  const Vector3<double> px = Sum(Vector3<double>(1, 0, 0), Scaled(u, -u.x));
  const Vector3<double> py = Sum(Vector3<double>(0, 1, 0), Scaled(u, -u.y));
  const Vector3<double> v = Normalised(Dot(px, px) >= Dot(py, py) ? px : py);
  const Vector3<double> w = Cross(u, v);
  const double length = 1.0 / (1.0 - double(s));
  const double step = 2.0 * M_PI / double(n - 2);

  positions[0] = centre;
  texcoords[0] = Vector2<float>(1, 0);
  for (unsigned i = 1; i < n; ++i) {
    // p = u c + v r rotated about u by (i - 1) steps.
    const double a = double(i - 1) * step;
    const Vector3<double> around = Sum(Scaled(v, std::cos(a)), Scaled(w, std::sin(a)));
    const Vector3<double> p = Scaled(Sum(Scaled(u, cosine), Scaled(around, r)), length);
    positions[i] = Vector4<float>(float(c.x + p.x), float(c.y + p.y), float(c.z + p.z), 1.0f);
    texcoords[i] = Vector2<float>(0, 0);
  }
}

double Halo::Brightness(double distance) {
  if (distance <= Atmo::cloud_elevation) return 1.0;
  return std::min(1.0, std::max(0.0, (distance - Atmo::cloud_elevation) / Atmo::cloud_elevation));
}

bool Halo::Render(const Frame& f) {
  if (!f.full_renderer || f.overlay_active || !ScatteringOn() || f.distance <= Atmo::cloud_elevation) return false;
  if (!TextureUsable(f.texture)) {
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
  generic->BindVertexPosition(static_cast<const void*>(positions), 4, kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(texcoords), 2, kFloat, 0);
  generic->BindTexture(f.texture, 1, 0, 1.0, Vector4<float>(0, 0, 0, 1));
  generic->BindColor(colour, Vector4<float>(0, 0, 0, 0));
  gl->Render(kTriangleFan, kVertices, 0);
  generic->PassEnd();
  gl->m_blend->SetEnabled(false);
  gl->m_rasterizer->SetDepthMask(true);
  return true;
}
