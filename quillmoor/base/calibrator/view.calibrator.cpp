/*
 * Finds the small change of pose and lens that brings projected points onto the pixels where they
 * were seen. Points of each frame are first moved into camera space, so frames taken from
 * different places can share one correction. The ten values in m_p are the state being solved for;
 * the view and projection are rebuilt from them after each step. begin_iterate must come after the
 * points are gathered and before the first step, as it sets m_p and the starting error.
 */
#include "quillmoor/base/calibrator/view.calibrator.h"

#include <cmath>

#include "framework/generic/math/linear.h"

namespace base {

void ViewCalibrator::initialize() {
  m_initialized = true;
  m_frame.clear();
  m_points.clear();
  m_view.identity();
  m_proj.identity();
  m_error = 0.0;
}

void ViewCalibrator::shutdown() {
  m_initialized = false;
  m_frame.clear();
  m_points.clear();
}

void ViewCalibrator::end_refpoint(const Matrix44<double>& m) {
  for (const RefPoint& p : m_frame) {
    Vector4<double> w = m * p.position;
    w.hdiv();
    m_points.push_back(RefPoint{w, p.screen});
  }
  m_frame.clear();
}

void ViewCalibrator::compute_view() {
  // R w - e: the rotation, then the eye offset (already in turned axes).
  m_view = Matrix44<double>::create_from_euler(m_p[3], m_p[4], m_p[5]);
  m_view(0, 3) = -m_p[0];
  m_view(1, 3) = -m_p[1];
  m_view(2, 3) = -m_p[2];
}

void ViewCalibrator::compute_proj() { m_proj.perspective_projection2(m_p[6], m_p[7], m_p[8], m_p[9], 1.0); }

// Residuals are seen minus projected, x at 2i and y at 2i + 1, the row order iterate relies on.
// The result is the root mean square over both axes: one point off by 0.03 and 0.04 gives
// sqrt(0.0025 / 2), about 0.035.
double ViewCalibrator::compute_error(qm::vector<double>& r) const {
  r.assign(2 * m_points.size(), 0.0);
  if (m_points.empty()) return 0.0;
  const Matrix44<double> pv = m_proj * m_view;
  double sum = 0.0;
  for (size_t i = 0; i < m_points.size(); ++i) {
    Vector4<double> s = pv * m_points[i].position;
    s.hdiv();
    r[2 * i] = m_points[i].screen.x - s.x;
    r[2 * i + 1] = m_points[i].screen.y - s.y;
    sum += r[2 * i] * r[2 * i] + r[2 * i + 1] * r[2 * i + 1];
  }
  return std::sqrt(sum / (2.0 * m_points.size()));
}

void ViewCalibrator::begin_iterate(const Matrix44<double>& projection) {
  m_view.identity();
  m_proj = projection;
  double n = 1.0;
  for (int i = 0; i < 6; ++i) m_p[i] = 0.0;
  m_proj.from_projection2(m_p[6], m_p[7], m_p[8], m_p[9], n);
  qm::vector<double> r;
  m_error = compute_error(r);
}

bool ViewCalibrator::iterate(double limit, bool use_eye, bool use_angles, bool use_lens) {
  unsigned columns[kParameters];
  unsigned k = 0;
  for (unsigned c = 0; c < kParameters; ++c) {
    if ((c < 3 && use_eye) || (c >= 3 && c < 6 && use_angles) || (c >= 6 && use_lens)) columns[k++] = c;
  }
  const size_t rows = 2 * m_points.size();
  // A point gives two rows, so solving for all ten parameters takes at least five points.
  if (k == 0 || rows < k) return false;

  qm::vector<double> r;
  compute_error(r);
  // The step is linear in the residuals: with an error of 0.2 and a limit of 0.05 they shrink to a
  // quarter, and so does the step.
  if (m_error > limit && m_error > 0) {
    for (double& v : r) v *= limit / m_error;  // a shortened step
  }
  const Matrix44<double> R = Matrix44<double>::create_from_euler(m_p[3], m_p[4], m_p[5]);
  const double sx = m_p[6], sy = m_p[7];
  qm::vector<double> J(rows * kParameters, 0.0);
  // Derivatives of x = -sx * q.x / z + cx, and the same for y. The eye offset is subtracted in q,
  // hence the plus sign in x[0]. Columns 3 to 5 treat the angles as small turns of the rotated
  // point v about the y, x and z axes. Entries not set stay zero.
  for (size_t i = 0; i < m_points.size(); ++i) {
    const Vector4<double> v4 = R * m_points[i].position;
    const Vector3<double> v(v4.x, v4.y, v4.z);
    const Vector3<double> q(v.x - m_p[0], v.y - m_p[1], v.z - m_p[2]);
    const double z = q.z, z2 = z * z;
    double* x = &J[(2 * i) * kParameters];
    double* y = &J[(2 * i + 1) * kParameters];
    x[0] = sx / z;
    y[1] = sy / z;
    x[2] = -sx * q.x / z2;
    y[2] = -sy * q.y / z2;
    x[3] = -sx * (q.x * v.x + z * v.z) / z2;
    y[3] = -sy * q.y * v.x / z2;
    x[4] = sx * q.x * v.y / z2;
    y[4] = sy * (q.y * v.y + z * v.z) / z2;
    x[5] = sx * v.y / z;
    y[5] = -sy * v.x / z;
    x[6] = -q.x / z;
    y[7] = -q.y / z;
    x[8] = 1;
    y[9] = 1;
  }
  // Normal equations over the enabled columns: (Jt J) step = Jt r.
  Matrix<double> normal(k, k), inverse(k, k);
  qm::vector<double> jtr(k, 0.0);
  for (unsigned a = 0; a < k; ++a) {
    for (size_t row = 0; row < rows; ++row) jtr[a] += J[row * kParameters + columns[a]] * r[row];
    for (unsigned b = 0; b < k; ++b) {
      double s = 0.0;
      for (size_t row = 0; row < rows; ++row) s += J[row * kParameters + columns[a]] * J[row * kParameters + columns[b]];
      normal(a, b) = s;
    }
  }
  inverse.identity();
  if (!inverse.solve(normal)) return false;
  double step[kParameters];
  for (unsigned a = 0; a < k; ++a) {
    step[a] = 0.0;
    for (unsigned b = 0; b < k; ++b) step[a] += inverse(a, b) * jtr[b];
    // Checked before m_p is touched, so a failed solve leaves the parameters as they were.
    if (!std::isfinite(step[a])) return false;
  }
  for (unsigned a = 0; a < k; ++a) m_p[columns[a]] += step[a];
  compute_view();
  compute_proj();
  m_error = compute_error(r);
  return true;
}

}  // namespace base
