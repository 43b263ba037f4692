#pragma once
// Least-squares correction of a camera's pose and lens from ground points
// seen at known pixels: Gauss-Newton over ten parameters (eye offset,
// heading/pitch/roll, focal scales, centre offsets). Points gather over
// frames until the iteration ends.
#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

namespace base {

struct RefPoint {
  Vector4<double> position;  // w = 1
  Vector2<double> screen;    // [-1, 1] over the image
};

class ViewCalibrator {
 public:
  static const unsigned kParameters = 10;

  void initialize();
  void shutdown();
  bool initialized() const { return m_initialized; }

  void begin_frame() { m_frame.clear(); }
  void add_point(const RefPoint& point) { m_frame.push_back(point); }
  // Moves the frame's points, transformed by m, to the accumulated ones.
  void end_refpoint(const Matrix44<double>& m);
  void begin_iterate(const Matrix44<double>& projection);
  // One Gauss-Newton step over the enabled groups only. False, with nothing
  // changed, when fewer residuals than unknowns are at hand or the normal
  // matrix is singular.
  bool iterate(double limit, bool use_eye, bool use_angles, bool use_lens);
  void end_iterate() { m_points.clear(); }

  double error() const { return m_error; }
  size_t point_count() const { return m_points.size(); }
  const Matrix44<double>& view() const { return m_view; }
  const Matrix44<double>& projection() const { return m_proj; }

 private:
  void compute_view();
  void compute_proj();
  double compute_error(qm::vector<double>& r) const;

  bool m_initialized = false;
  qm::vector<RefPoint> m_frame, m_points;
  Matrix44<double> m_view, m_proj;
  double m_p[kParameters] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0};
  double m_error = 0.0;
};

}  // namespace base
