#include "quillmoor/layer/line/hidden.segments.h"

#include <cmath>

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
  if (!m_active || !(Dot(p, m_axis) < m_plane)) return false;
  const Vector3<double> v(p.x - m_eye.x, p.y - m_eye.y, p.z - m_eye.z);
  const double along = -Dot(v, m_axis);  // towards the centre
  return along > 0 && along * along > m_cos2 * Dot(v, v);
}

void KeepShownSegments(const qm::vector<float>& vertices, const Matrix44<double>& frame,
                       const qm::vector<uint16_t>& indices, const BallShadow& shadow, qm::vector<uint16_t>& out) {
  out.clear();
  const size_t count = vertices.size() / 3;
  auto hidden = [&](uint16_t i) {
    if (i >= count) return false;
    const float* v = &vertices[3 * size_t(i)];
    const Vector4<double> p = frame * Vector4<double>(v[0], v[1], v[2], 1.0);
    return shadow.Hides(Vector3<double>(p.x, p.y, p.z));
  };
  for (size_t k = 0; k + 1 < indices.size(); k += 2) {
    if (shadow.HidesAnything() && hidden(indices[k]) && hidden(indices[k + 1])) continue;
    out.push_back(indices[k]);
    out.push_back(indices[k + 1]);
  }
}

}  // namespace VectorLayer
