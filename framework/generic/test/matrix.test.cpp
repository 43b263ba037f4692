// Matrices, Euler frames, projections and their inverses, quaternions,
// planes and spheres.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/plane.h"
#include "framework/generic/math/quaternion.h"
#include "framework/generic/math/sphere.h"

namespace {

// Checks the math types by reaching each result in a second way: a matrix times its inverse must
// give identity, Euler and quaternion rotations must match ones built from rotated axes, and
// points are traced by hand. M and V4 are the double versions used nearly throughout, so
// tolerances can stay close to rounding error. A default-constructed M is the identity, and many
// tests use M() as the expected value. The inverse_ methods work in place, so tests copy a matrix
// before inverting it.
typedef Matrix44<double> M;
typedef Vector4<double> V4;

// Compares element by element with an absolute tolerance; a tol of 0 demands equal values.
void ExpectMatrixNear(const M& a, const M& b, double tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << "element " << r << c;
}

M RotationAbout(const Vector3<double>& axis, double a) {
  // Columns are the rotated unit axes (Rodrigues), an independent way to the
  // same rotation.
  Vector3<double> x = Vector3<double>::rotate({1, 0, 0}, axis, a);
  Vector3<double> y = Vector3<double>::rotate({0, 1, 0}, axis, a);
  Vector3<double> z = Vector3<double>::rotate({0, 0, 1}, axis, a);
  // A zero origin leaves a pure rotation with no translation.
  return M::build_frame(x, y, z, {0, 0, 0});
}

TEST(Matrix44, ProductAppliesTheRightFactorFirst) {
  M t = M::create_translate({1, 2, 3});
  M s;
  s.scale(V4(2, 2, 2, 1));
  // The scale acts first: (1, 1, 1) becomes (2, 2, 2), then moves to (3, 4, 5). The other order
  // would give (4, 6, 8).
  V4 p = (t * s) * V4(1, 1, 1, 1);
  EXPECT_EQ(p, V4(3, 4, 5, 1));
  M u = t;
  // The w of 99 must not reach the matrix: only x, y and z are added to the last column.
  u.translate(V4(1, 0, 0, 99));
  EXPECT_EQ(u.get_col(3), V4(2, 2, 3, 1));
  // The axes have lengths 1, 2 and 3, which get_scale reports without the sign of the -2. The last
  // argument is where the origin lands.
  M f = M::build_frame({0, 1, 0}, {-2, 0, 0}, {0, 0, 3}, {7, 8, 9});
  EXPECT_EQ(f.get_scale(), V4(1, 2, 3, 1));
  EXPECT_EQ(f * V4(0, 0, 0, 1), V4(7, 8, 9, 1));
}

TEST(Matrix44, EulerIsRyRxRz) {
  double h = 0.3, p = -0.7, r = 1.1;
  M expected = RotationAbout({0, 1, 0}, h) * RotationAbout({1, 0, 0}, p) * RotationAbout({0, 0, 1}, r);
  ExpectMatrixNear(M::create_from_euler(h, p, r), expected, 1e-15);
  M inv = M::create_from_euler_inverse(h, p, r);
  ExpectMatrixNear(inv * expected, M(), 1e-15);
  ExpectMatrixNear(M::create_from_euler(0, 0, 0), M(), 0);
}

TEST(Matrix44, PositiveHeadingTurnsForwardTowardMinusX) {
  // With w = 0 this is a direction, which a translation can't move. Ry(pi/2) takes -z to -x.
  V4 fwd = M::create_from_euler(M_PI / 2, 0, 0) * V4(0, 0, -1, 0);
  EXPECT_NEAR(fwd.x, -1, 1e-15);
  EXPECT_NEAR(fwd.y, 0, 1e-15);
  EXPECT_NEAR(fwd.z, 0, 1e-15);
  V4 up = M::create_from_euler(0, M_PI / 2, 0) * V4(0, 0, -1, 0);
  EXPECT_NEAR(up.y, 1, 1e-15);
}

TEST(Matrix44, ToEulerRoundTrip) {
  std::mt19937 rng(7);
  // Pitch stays inside +-pi/2 and the other angles inside +-pi, so each matrix has just one set of
  // angles and they can be compared directly.
  std::uniform_real_distribution<double> a(-3.1, 3.1), p(-1.55, 1.55);
  for (int i = 0; i < 1000; ++i) {
    double h = a(rng), pi = p(rng), r = a(rng);
    Vector3<double> e = M::create_from_euler(h, pi, r).to_euler();
    EXPECT_NEAR(e.x, h, 1e-9);
    EXPECT_NEAR(e.y, pi, 1e-9);
    EXPECT_NEAR(e.z, r, 1e-9);
  }
}

// At pitch +-pi/2 only heading -+ roll is defined: the angles found must
// rebuild the same matrix. Looking straight down (pitch -pi/2) used to come
// out with the heading off by pi.
TEST(Matrix44, ToEulerAtGimbalRebuildsTheMatrix) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> a(-3.1, 3.1);
  for (double pitch : {M_PI / 2, -M_PI / 2}) {
    for (int i = 0; i < 200; ++i) {
      double h = a(rng), r = a(rng);
      M m = M::create_from_euler(h, pitch, r);
      Vector3<double> e = m.to_euler();
      // Heading and roll turn about the same axis here, so to_euler gives the whole turn to
      // heading and sets roll to exactly 0.
      EXPECT_EQ(e.z, 0);
      EXPECT_DOUBLE_EQ(e.y, pitch);
      ExpectMatrixNear(M::create_from_euler(e.x, e.y, e.z), m, 1e-12);
      Vector3<double> f = m.to_euler_fixed_roll(0.4);
      ExpectMatrixNear(M::create_from_euler(f.x, f.y, f.z), m, 1e-12);
    }
  }
  Vector3<double> down = M::create_from_euler(0.3, -M_PI / 2, 0).to_euler();
  EXPECT_NEAR(down.x, 0.3, 1e-12);
}

TEST(Matrix44, ToEulerFixedRollMovesTheDifferenceIntoHeading) {
  M m = M::create_from_euler(0.5, 0.2, 0.3);
  Vector3<double> e = m.to_euler_fixed_roll(0.1);
  // Roll drops from 0.3 to 0.1 and heading gives up the same 0.2, ending at 0.3. Away from the
  // gimbal this is not the same rotation, so the angles are checked and not a rebuilt matrix.
  EXPECT_NEAR(e.x, 0.5 - (0.3 - 0.1), 1e-12);
  EXPECT_NEAR(e.y, 0.2, 1e-12);
  EXPECT_EQ(e.z, 0.1);
}

TEST(Matrix44, FrustumTimesInverseIsIdentity) {
  M p, inv;
  p.perspective_projection(-0.3, 0.5, -0.2, 0.4, 0.1, 100);
  inv.perspective_projection_inverse(-0.3, 0.5, -0.2, 0.4, 0.1, 100);
  ExpectMatrixNear(p * inv, M(), 1e-12);
  ExpectMatrixNear(inv * p, M(), 1e-12);
  M q, qinv;
  // Without a far argument the far plane is at infinity.
  q.perspective_projection(-0.3, 0.5, -0.2, 0.4, 0.1);
  qinv.perspective_projection_inverse(-0.3, 0.5, -0.2, 0.4, 0.1);
  ExpectMatrixNear(q * qinv, M(), 1e-12);
  // The far distance enters row 2 only. As it grows, -(f + n) / (f - n) tends to -1 and -2fn / (f
  // - n) to -2n, which is -0.2 for n = 0.1.
  for (int r : {0, 1, 3}) EXPECT_EQ(p.row(r), q.row(r));
  EXPECT_EQ(q.row(2), V4(0, 0, -1, -0.2));

  M g = q;
  g.inverse_general();
  ExpectMatrixNear(g, qinv, 1e-12);
}

TEST(Matrix44, InfiniteFrustumDepth) {
  M q;
  q.perspective_projection(-1, 1, -1, 1, 0.5);
  // A point on the near plane: z is 0.5 - 2 * 0.5 = -0.5 and w is 0.5, so the depth is -1.
  V4 nearp = q * V4(0.1, 0.1, -0.5, 1);
  EXPECT_NEAR(nearp.z / nearp.w, -1, 1e-15);
  V4 farp = q * V4(0, 0, -1e12, 1);
  EXPECT_NEAR(farp.z / farp.w, 1, 1e-9);
}

TEST(Matrix44, FocalFormsAndReadBack) {
  M p;
  // The arguments are two focal scales, the centre, near and far. The centre is stored negated
  // because column 2 is multiplied by a negative z ahead of the eye: at z = -1, x becomes 0.1 with
  // w = 1.
  p.perspective_projection2(1.5, 2.0, 0.1, -0.2, 0.25, 50);
  EXPECT_NEAR(p(0, 0), 1.5, 1e-15);
  EXPECT_NEAR(p(1, 1), 2.0, 1e-15);
  EXPECT_NEAR(p(0, 2), -0.1, 1e-15);
  EXPECT_NEAR(p(1, 2), 0.2, 1e-15);

  double fovy = 0.9, aspect = 1.6, n = 0.3;
  M q;
  q.perspective_projection3(fovy, aspect, 0, 0, n);
  // The vertical field of view sets the y scale, and x is that scale divided by the aspect.
  EXPECT_NEAR(q(1, 1), 1 / std::tan(fovy / 2), 1e-14);
  EXPECT_NEAR(q(0, 0), q(1, 1) / aspect, 1e-14);
  V4 ahead = q * V4(0, 0, -n, 1);
  EXPECT_NEAR(ahead.z / ahead.w, -1, 1e-14);
  M centred;
  centred.perspective_projection3(fovy, aspect, n);
  ExpectMatrixNear(centred, q, 1e-14);

  double l, r, b, t, nn;
  M f;
  f.perspective_projection(-0.3, 0.5, -0.2, 0.4, 0.1);
  // The outputs are left, right, bottom, top and near, in the order they were given to the
  // projection.
  f.from_projection(l, r, b, t, nn);
  EXPECT_NEAR(l, -0.3, 1e-14);
  EXPECT_NEAR(r, 0.5, 1e-14);
  EXPECT_NEAR(b, -0.2, 1e-14);
  EXPECT_NEAR(t, 0.4, 1e-14);
  EXPECT_NEAR(nn, 0.1, 1e-14);
  double sx, sy, cx, cy;
  M g;
  g.perspective_projection2(1.5, 2.0, 0.1, -0.2, 0.25);
  g.from_projection2(sx, sy, cx, cy, nn);
  EXPECT_NEAR(sx, 1.5, 1e-14);
  EXPECT_NEAR(sy, 2.0, 1e-14);
  EXPECT_NEAR(cx, 0.1, 1e-14);
  // The centre comes back with the sign it was given, not the negated one the matrix holds.
  EXPECT_NEAR(cy, -0.2, 1e-14);
  EXPECT_NEAR(nn, 0.25, 1e-14);

  // The finite and the infinite form each have their own inverse, so both pairs are run, with an
  // off-centre view.
  for (bool with_far : {true, false}) {
    M a, ai;
    if (with_far) {
      a.perspective_projection3(fovy, aspect, 0.1, 0.05, n, 80);
      ai.perspective_projection_inverse3(fovy, aspect, 0.1, 0.05, n, 80);
    } else {
      a.perspective_projection3(fovy, aspect, 0.1, 0.05, n);
      ai.perspective_projection_inverse3(fovy, aspect, 0.1, 0.05, n);
    }
    ExpectMatrixNear(a * ai, M(), 1e-12);
  }
}

TEST(Matrix44, OrthogonalProjections) {
  Matrix44<float> o;
  o.orthogonal_projection(0, 320, 0, 480, 0.25f);
  // x = 160 is the middle of 0..320 and y = 480 is the top edge, so they map to 0 and 1.
  Vector4<float> v = o * Vector4<float>(160, 480, -37, 1);
  EXPECT_FLOAT_EQ(v.x, 0);
  EXPECT_FLOAT_EQ(v.y, 1);
  EXPECT_FLOAT_EQ(v.z, 0.25f);  // every point at depth z
  M d;
  d.orthogonal_projection(-2, 2, -1, 1, 1, 11);
  // Near and far are distances along -z, so z = -1 and z = -11 map to depths -1 and 1.
  EXPECT_NEAR((d * V4(0, 0, -1, 1)).z, -1, 1e-15);
  EXPECT_NEAR((d * V4(0, 0, -11, 1)).z, 1, 1e-15);
}

TEST(Matrix44, OrthonormalAndOrthogonalInverses) {
  M m = RotationAbout({0, 1, 0}, M_PI / 2);
  // With a translation present, transposing the rotation is not enough: the offset must also be
  // rotated back and negated.
  m.set_col(3, V4(1, 2, 3, 1));
  M inv = m;
  inv.inverse_orthonormal();
  ExpectMatrixNear(inv * m, M(), 1e-15);

  M s = M::create_from_euler(0.3, 0.2, -0.4);
  // Uneven scale means a transpose alone no longer inverts the 3x3 part; the squared lengths have
  // to be divided out.
  s.scale(V4(2, 3, 0.5, 1));
  s.set_col(3, V4(-4, 5, 6, 1));
  M sinv = s;
  sinv.inverse_orthogonal();
  ExpectMatrixNear(sinv * s, M(), 1e-14);
  M g = s;
  g.inverse_general();
  // The general inverse takes no account of the structure, so it serves as a cross-check on the
  // special one.
  ExpectMatrixNear(g, sinv, 1e-14);

  Matrix44<float> f(s);
  f.inverse_orthogonal();
  Matrix44<float> i = f * Matrix44<float>(s);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(i(r, c), r == c ? 1 : 0, 1e-5);
}

TEST(Matrix44, GeneralInverseOfARandomMatrix) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-2, 2);
  M m;
  // All sixteen elements are random, including the last row, so no affine shortcut would work. The
  // fixed seed gives the same matrix on each run.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = u(rng);
  M inv = m;
  inv.inverse_general();
  ExpectMatrixNear(m * inv, M(), 1e-12);
}

TEST(Quaternion, AgreesWithRodrigues) {
  Vector3<double> axis = Vector3<double>(1, -2, 0.5).normalized();
  Quaternion<double> q;
  q.rotate(0.8, axis);
  M r;
  r.rotate(q);
  ExpectMatrixNear(r, RotationAbout(axis, 0.8), 1e-15);

  // rotate applies after the present rotation, rotate_local before it.
  Quaternion<double> a;
  a.rotate(M_PI / 2, {0, 0, 1});
  Quaternion<double> world = a, local = a;
  world.rotate(M_PI / 2, {1, 0, 0});
  local.rotate_local(M_PI / 2, {1, 0, 0});
  M mw, ml;
  mw.rotate(world);
  ml.rotate(local);
  // The order shows on the x axis: in world, Rz takes it to y and Rx then to z; in local, Rx
  // leaves it alone and Rz takes it to y.
  ExpectMatrixNear(mw, RotationAbout({1, 0, 0}, M_PI / 2) * RotationAbout({0, 0, 1}, M_PI / 2), 1e-15);
  ExpectMatrixNear(ml, RotationAbout({0, 0, 1}, M_PI / 2) * RotationAbout({1, 0, 0}, M_PI / 2), 1e-15);
}

TEST(Plane, IntersectLine) {
  // The normal follows (b - a) x (c - a) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Points on the plane
  // satisfy n.p + d = 0, hence d = -1 for y = 1.
  Plane<double> p = Plane<double>::create_from_points({0, 1, 0}, {0, 1, 1}, {1, 1, 0});  // y = 1
  EXPECT_NEAR(p.n.y, 1, 1e-15);
  EXPECT_NEAR(p.d, -1, 1e-15);
  Vector3<double> on(3, 1, 4);
  EXPECT_EQ(p.intersect_line(on, {1, 1, 0}), on);
  Vector3<double> foot = p.intersect_line({2, 5, 3}, {0, 1, 0});
  EXPECT_NEAR((foot - Vector3<double>(2, 1, 3)).length(), 0, 1e-12);
  // Pointing away: still the crossing on the plane.
  for (Vector3<double> d : {Vector3<double>(1, -1, 0), Vector3<double>(-1, 1, 0)}) {
    // The parameter may be negative: it is 2 for the first direction and -2 for the second, and
    // both reach (2, 1, 0).
    Vector3<double> x = p.intersect_line({0, 3, 0}, d);
    EXPECT_NEAR((x - Vector3<double>(2, 1, 0)).length(), 0, 1e-12) << d.x;
  }
  // The same plane y = 1 with a normal of length 2; normalize must divide d along with n.
  Plane<double> q(Vector3<double>(0, 2, 0), -2);
  q.normalize();
  EXPECT_NEAR(q.d, -1, 1e-15);
  EXPECT_NEAR((q.project({5, 7, 1}) - Vector3<double>(5, 1, 1)).length(), 0, 1e-15);
}

TEST(Sphere, RaysAndSegmentsAgainstTheUnitSphere) {
  Sphere s;
  Vector3<double> out;
  // From inside, the hit is where the ray leaves the sphere.
  ASSERT_TRUE(s.IntersectRay({0, 0, 0}, {1, 0, 0}, out));
  EXPECT_EQ(out, Vector3<double>(1, 0, 0));
  EXPECT_FALSE(s.IntersectRay({2, 0, 0}, {1, 0, 0}, out));
  ASSERT_TRUE(s.IntersectRay({2, 0, 0}, {-1, 0, 0}, out));
  EXPECT_EQ(out, Vector3<double>(1, 0, 0));
  // Intersect takes the whole line: the roots are t = -3 and t = -1, and the smaller gives x = -1.
  ASSERT_TRUE(s.Intersect({2, 0, 0}, {1, 0, 0}, out));  // the nearer root, behind o
  EXPECT_EQ(out, Vector3<double>(-1, 0, 0));
  EXPECT_FALSE(s.Intersect({2, 2, 0}, {1, 0, 0}, out));
  // The second argument is an end point, not a direction: this segment stops at x = 1.5, short of
  // the surface.
  EXPECT_FALSE(Sphere::IntersectTestUnit({2, 0, 0}, {1.5, 0, 0}));
  EXPECT_TRUE(Sphere::IntersectTestUnit({2, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(Sphere::IntersectTestUnit({0, 0, 0}, {2, 0, 0}));  // starts inside
  EXPECT_TRUE(Sphere::IntersectTestUnit2({0, 0, 0}, {2, 0, 0}));
  Sphere off({5, 0, 0}, 2);
  // The sphere spans x = 3 to 7, and the ray reports the entry at 3.
  ASSERT_TRUE(off.IntersectRay({0, 0, 0}, {1, 0, 0}, out));
  EXPECT_EQ(out, Vector3<double>(3, 0, 0));
}

}  // namespace
