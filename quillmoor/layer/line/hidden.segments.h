#pragma once
// Line segments the globe hides from the eye, left out of a line node's
// draw so the device does not set up and bin lines the depth test would
// throw away. Main thread (the line pass); plain values, nothing owned.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

namespace VectorLayer {

// The ball taken as the globe's body: below any relief and below the
// chords of the coarsest surface mesh, so the drawn surface covers it. A
// line point it hides lies deep enough behind the drawn surface that the
// line passes' nearer depth planes cannot bring it forward.
constexpr double kHidingBallRadius = 0.98;

// The region the ball hides from the eye: inside the cone from the eye
// that touches the ball, and beyond the plane of the circle where it
// touches. The region is convex, so a segment whose two ends lie in it
// lies in it whole. An eye inside the ball (or not finite) hides nothing.
class BallShadow {
 public:
  explicit BallShadow(const Vector3<double>& eye, double radius = kHidingBallRadius);
  bool Hides(const Vector3<double>& p) const;
  // The same test on x, y, z at p.
  bool Hides(const double* p) const;
  bool HidesAnything() const { return m_active; }
  // What the shadow does to every point of the ball of `radius` around
  // `centre`, where that is sure beyond rounding: kNone hides none, kAll
  // hides all, kSome when it may be either.
  enum Cover { kNone, kSome, kAll };
  Cover Covers(const Vector3<double>& centre, double radius) const;

 private:
  bool m_active = false;
  Vector3<double> m_eye;
  Vector3<double> m_axis;      // unit, from the centre towards the eye
  double m_plane = 0;          // the touching circle's plane: p . axis = m_plane
  double m_cos2 = 0;           // squared cosine of the cone's half angle
};

// `vertices` (x, y, z per vertex in the frame that `frame` carries into the
// world) placed in the world: x, y, z per vertex. The placement depends on
// the geometry alone, so a node makes it once and tests every later eye
// against it.
void PlaceInWorld(const qm::vector<float>& vertices, const Matrix44<double>& frame, qm::vector<double>& out);

// The index pairs of `indices` that may show: a pair whose two ends the
// shadow hides is left out. `world` holds x, y, z per vertex in the world
// (PlaceInWorld), all within `radius` of `centre`; each vertex is tested at
// most once, and none when the shadow covers that ball wholly or not at
// all.
void KeepShownSegments(const qm::vector<double>& world, const Vector3<double>& centre, double radius,
                       const qm::vector<uint16_t>& indices, const BallShadow& shadow, qm::vector<uint16_t>& out);

}  // namespace VectorLayer
