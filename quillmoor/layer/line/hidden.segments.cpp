#include "quillmoor/layer/line/hidden.segments.h"

#include <cmath>
#include <cstddef>

namespace VectorLayer {

namespace {

double Dot(const Vector3<double>& a, const Vector3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

BallShadow::BallShadow(const Vector3<double>& eye, double radius) : m_eye(eye) {
  const double d = std::sqrt(Dot(eye, eye));
  // Written so that a NaN anywhere leaves the shadow empty.
  if (!(d > radius * 1.000001) || !std::isfinite(d) || !(radius > 0)) return;
  m_axis = Vector3<double>(eye.x / d, eye.y / d, eye.z / d);
  m_plane = radius * radius / d;
  m_cos2 = 1.0 - (radius * radius) / (d * d);
  m_active = true;
}

bool BallShadow::Hides(const Vector3<double>& p) const {
  const double xyz[3] = {p.x, p.y, p.z};
  return Hides(xyz);
}

// Plain arithmetic on the coordinates: the line pass asks this for every
// drawn vertex of every frame the eye moves.
bool BallShadow::Hides(const double* p) const {
  if (!m_active || !(p[0] * m_axis.x + p[1] * m_axis.y + p[2] * m_axis.z < m_plane)) return false;
  const double vx = p[0] - m_eye.x, vy = p[1] - m_eye.y, vz = p[2] - m_eye.z;
  const double along = -(vx * m_axis.x + vy * m_axis.y + vz * m_axis.z);  // towards the centre
  return along > 0 && along * along > m_cos2 * (vx * vx + vy * vy + vz * vz);
}

BallShadow::Cover BallShadow::Covers(const Vector3<double>& c, double radius) const {
  // A margin far above the rounding of the per-point test, far below any
  // distance on the globe that matters.
  constexpr double kMargin = 1e-9;
  if (!m_active || !(radius >= 0) || !std::isfinite(radius)) return m_active ? kSome : kNone;
  const double ahead = Dot(c, m_axis) - m_plane;  // from the touching plane, towards the eye
  if (ahead - radius > kMargin) return kNone;      // the whole ball before the plane
  if (!(ahead + radius < -kMargin)) return kSome;
  // Beyond the plane: hidden whole when the ball lies inside the cone, its
  // centre at least `radius` from the cone's side.
  const Vector3<double> w(c.x - m_eye.x, c.y - m_eye.y, c.z - m_eye.z);
  const double along = -Dot(w, m_axis);
  const double across2 = Dot(w, w) - along * along;
  const double across = across2 > 0 ? std::sqrt(across2) : 0.0;
  const double to_side = std::sqrt(1.0 - m_cos2) * along - std::sqrt(m_cos2) * across;
  return along > 0 && to_side - radius > kMargin ? kAll : kSome;
}

void PlaceInWorld(const qm::vector<float>& vertices, const Matrix44<double>& frame, qm::vector<double>& out) {
  const size_t count = vertices.size() / 3;
  out.resize(3 * count);
  for (size_t i = 0; i < count; ++i) {
    const float* v = &vertices[3 * i];
    const Vector4<double> p = frame * Vector4<double>(v[0], v[1], v[2], 1.0);
    out[3 * i] = p.x;
    out[3 * i + 1] = p.y;
    out[3 * i + 2] = p.z;
  }
}

void KeepShownSegments(const qm::vector<double>& world, const Vector3<double>& centre, double radius,
                       const qm::vector<uint16_t>& indices, const BallShadow& shadow, qm::vector<uint16_t>& out) {
  const size_t pairs_end = indices.size() & ~size_t(1);
  const BallShadow::Cover cover = shadow.Covers(centre, radius);
  if (cover == BallShadow::kNone) {
    out.assign(indices.begin(), indices.begin() + std::ptrdiff_t(pairs_end));
    return;
  }
  // Each vertex's answer, once asked: 0 not yet, 1 shown, 2 hidden; all
  // hidden from the start when the shadow covers the whole ball (a pair
  // naming no vertex still shows). Main thread only; kept between calls so
  // that a frame makes no allocation.
  static qm::vector<uint8_t> known;
  const size_t count = world.size() / 3;
  known.assign(count, cover == BallShadow::kAll ? 2 : 0);
  // Plain pointers: this runs over every drawn vertex of every frame the
  // eye moves, in the unoptimised test builds too.
  uint8_t* answer = known.data();
  const double* xyz = world.data();
  auto hidden = [&](uint16_t i) {
    if (i >= count) return false;
    if (answer[i] == 0) answer[i] = shadow.Hides(xyz + 3 * size_t(i)) ? 2 : 1;
    return answer[i] == 2;
  };
  out.resize(pairs_end);
  const uint16_t* in = indices.data();
  uint16_t* kept = out.data();
  size_t n = 0;
  for (size_t k = 0; k < pairs_end; k += 2) {
    const uint16_t a = in[k], b = in[k + 1];
    if (hidden(a) && hidden(b)) continue;
    kept[n] = a;
    kept[n + 1] = b;
    n += 2;
  }
  out.resize(n);
}

}  // namespace VectorLayer
