// Rays to the loaded terrain: the secant search and the camera targets.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/generic/math/polar.h"
#include "quillmoor/client/test/geometry.fixture.h"

namespace {

using geometrytest::ClientGeometry;
using geometrytest::kR;
typedef ClientGeometry PlanetTargets;

// The distance of p from the line o + t d (d of unit length).
double FromLine(const Vector3<double>& p, const Vector3<double>& o, const Vector3<double>& d) {
  return project_vector_onto_plane(p - o, d).length();
}

TEST_F(PlanetTargets, TheSecantSearchMeetsTheTerrain) {
  // Hills up to 2 km with slopes up to about 1:2, loaded ten levels deep
  // round the place. The shallow ray needs the secant steps: restarting
  // from the sphere alone does not settle within the 20 steps.
  const Vector2<double> c(0.2, 0.7);
  HillsDownTo(c, 10);
  struct Ray {
    const char* name;
    double altitude, dlon, dlat;  // the origin: above the centre, moved by (dlon, dlat) radians
  } rays[] = {{"steep", 2e4, 0.001, 0},
              {"shallow", 3e3, 0.003, 0.0005},
              {"low", 2.5e3, -0.001, -0.006},
              {"grazing", 3e3, -0.02, 0.002},
              {"from far", 3e6, 0.1, 0.05}};
  for (const Ray& r : rays) {
    SCOPED_TRACE(r.name);
    const Vector3<double> o = polar_to_carthesian<double>()(c.x + r.dlon, c.y + r.dlat, 1 + r.altitude / kR);
    const Vector3<double> d = (polar_to_carthesian<double>()(c.x, c.y, 1.0) - o).normalized();
    const double tolerance = 0.001 / kR;
    Vector3<double> target = carthesian_to_polar<double>()(o);
    ASSERT_TRUE(planet->ComputeTargetBase(o, d, target, 20, tolerance));
    // On the ground there, and on the ray within the tolerance.
    EXPECT_EQ(target.z, planet->GetElevation(Vector2<double>(target.x, target.y)));
    EXPECT_GT(target.z, 1 + 1 / kR);  // on the hill, not on the sea-level sphere
    EXPECT_LE(FromLine(polar_to_carthesian<double>()(target.x, target.y, target.z), o, d), tolerance * 1.01);
  }
}

TEST_F(PlanetTargets, MissesAndOriginsBelowTheGroundFindNothing) {
  FlatWorld(1000);
  Vector3<double> target;
  // Passing the globe.
  const Vector3<double> o(0, 0, 2);
  target = carthesian_to_polar<double>()(o);
  EXPECT_FALSE(planet->ComputeTargetBase(o, Vector3<double>(0, 1, 0), target, 150, 1e-10));
  // Away from it.
  target = carthesian_to_polar<double>()(o);
  EXPECT_FALSE(planet->ComputeTargetBase(o, Vector3<double>(0, 0, 1), target, 150, 1e-10));
  // From 10 m below the ground, looking down.
  const Vector3<double> under(0, 0, 1 + 990 / kR);
  target = carthesian_to_polar<double>()(under);
  EXPECT_FALSE(planet->ComputeTargetBase(under, Vector3<double>(0, 0, -1), target, 150, 1e-10));
  // The same looking down from 10 m above it finds the ground.
  const Vector3<double> over(0, 0, 1 + 1010 / kR);
  target = carthesian_to_polar<double>()(over);
  ASSERT_TRUE(planet->ComputeTargetBase(over, Vector3<double>(0, 0, -1), target, 150, 1e-10));
  EXPECT_NEAR((target.z - 1) * kR, 1000, 1e-6);
}

TEST_F(PlanetTargets, PoseAndScreenTargets) {
  FlatWorld(200);
  // Straight down: the target is the ground under the camera.
  const Vector3<double> pose(0.3, -0.4, 1 + 5e4 / kR);
  Vector3<double> target;
  ASSERT_TRUE(planet->ComputeTarget(pose, Vector3<double>(0.2, -earth::kHalfPi, 0), target, 150, 1e-10));
  EXPECT_NEAR(target.x, 0.3, 1e-9);
  EXPECT_NEAR(target.y, -0.4, 1e-9);
  EXPECT_NEAR((target.z - 1) * kR, 200, 1e-6);
  // Level: the view axis passes over the globe.
  EXPECT_FALSE(planet->ComputeTarget(pose, Vector3<double>(0.2, 0.1, 0), target, 150, 1e-10));
  // The screen form follows the render camera: its centre looks down too.
  Aim(0.3 / earth::kRadiansPerDegree, -0.4 / earth::kRadiansPerDegree, 5e4, 10, -90);
  ASSERT_TRUE(planet->ComputeTarget(Vector3<double>(0, 0, 0), target, 150, 1e-10));
  EXPECT_NEAR(target.x, 0.3, 1e-9);
  EXPECT_NEAR(target.y, -0.4, 1e-9);
}

}  // namespace
