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
constexpr IBlend::BlendingFactor kOne = 1;
constexpr IBlend::BlendingEquation kAdd = 0;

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
  gl->Render(IOpenGL::kTriangleFan, kVertices, 0);
  generic->PassEnd();
  gl->m_blend->SetEnabled(false);
  gl->m_rasterizer->SetDepthMask(true);
  return true;
}
