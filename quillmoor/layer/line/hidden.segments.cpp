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

void KeepShownSegments(const qm::vector<double>& world, const qm::vector<uint16_t>& indices, const BallShadow& shadow,
                       qm::vector<uint16_t>& out) {
  const size_t pairs_end = indices.size() & ~size_t(1);
  if (!shadow.HidesAnything()) {
    out.assign(indices.begin(), indices.begin() + std::ptrdiff_t(pairs_end));
    return;
  }
  // Each vertex's answer, once asked: 0 not yet, 1 shown, 2 hidden. Main
  // thread only; kept between calls so that a frame makes no allocation.
  static qm::vector<uint8_t> known;
  const size_t count = world.size() / 3;
  known.assign(count, 0);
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
