// Projection and rotation matrices against the GL driver's own matrix stack.
// GL keeps column-major arrays, so what it reads back is our transpose.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/quaternion.h"
#include "framework/generic/test/egl.context.h"

namespace {

// Builds each matrix twice, once with our own math and once through GL calls, and compares them
// element by element. SetUp makes a context for each test, because the GL calls need one. A test
// passes FromGl a lambda with the GL calls; FromGl runs it on a fresh matrix, reads the result
// back in our layout, and ExpectNear does the comparison.
class GlMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_gl.Create(&error)) << error;
  }

  // The matrix GL built from `build`, in our row layout.
  template <typename F>
  static Matrix44<double> FromGl(GLenum mode, F build) {
    glMatrixMode(mode);
    // GL calls multiply onto the current matrix, so without this reset the result of the previous
    // call would leak in.
    glLoadIdentity();
    build();
    GLfloat a[16];
    glGetFloatv(mode == GL_PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX, a);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Matrix44<double> m;
    // Element (r, c) sits at c * 4 + r in GL's array: the x translation, our (0, 3), is a[12].
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m(r, c) = a[c * 4 + r];
    return m;
  }

  // GL works in floats, so the tolerance grows with the element: 2e-6 near zero, about 2e-4 for an
  // element of 100.
  static void ExpectNear(const Matrix44<double>& ours, const Matrix44<double>& gl) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(ours(r, c), gl(r, c), 2e-6 * (1 + std::fabs(gl(r, c)))) << "element " << r << c;
  }

  test::GlesContext m_gl;
};

TEST_F(GlMatrix, Frustum) {
  // A centred frustum, an off-centre one, and one with a far to near ratio of a million.
  const float cases[][6] = {{-1, 1, -1, 1, 1, 10}, {-0.3f, 0.5f, -0.2f, 0.4f, 0.1f, 100}, {-2, 1, 0.5f, 3, 0.01f, 1e4f}};
  for (const auto& c : cases) {
    Matrix44<double> ours;
    ours.perspective_projection(c[0], c[1], c[2], c[3], c[4], c[5]);
    ExpectNear(ours, FromGl(GL_PROJECTION, [&] { glFrustumf(c[0], c[1], c[2], c[3], c[4], c[5]); }));
  }
}

TEST_F(GlMatrix, Ortho) {
  // The last case has left > right and bottom > top, which flips both axes, and a near plane
  // behind the eye.
  const float cases[][6] = {{0, 320, 0, 480, -1, 1}, {-2, 2, -1, 1, 1, 11}, {10, -10, 5, -5, -3, 7}};
  for (const auto& c : cases) {
    Matrix44<double> ours;
    ours.orthogonal_projection(c[0], c[1], c[2], c[3], c[4], c[5]);
    ExpectNear(ours, FromGl(GL_PROJECTION, [&] { glOrthof(c[0], c[1], c[2], c[3], c[4], c[5]); }));
    Matrix44<float> f;
    f.orthogonal_projection(c[0], c[1], c[2], c[3], c[4], c[5]);
    ExpectNear(Matrix44<double>(f), FromGl(GL_PROJECTION, [&] {
      glOrthof(c[0], c[1], c[2], c[3], c[4], c[5]);
    }));
  }
}

TEST_F(GlMatrix, RotationsAndEuler) {
  for (float deg : {-170.f, -33.f, 0.f, 45.f, 90.f, 123.f}) {
    double a = deg * M_PI / 180;
    // Ours takes radians, glRotatef degrees.
    Matrix44<double> z(Matrix44<float>::create_rotate_z(float(a)));
    ExpectNear(z, FromGl(GL_MODELVIEW, [&] { glRotatef(deg, 0, 0, 1); }));

    Quaternion<double> q;
    Vector3<double> axis = Vector3<double>(0.2, -1, 0.7).normalized();
    q.rotate(a, axis);
    Matrix44<double> r;
    r.rotate(q);
    ExpectNear(r, FromGl(GL_MODELVIEW, [&] { glRotatef(deg, float(axis.x), float(axis.y), float(axis.z)); }));
  }
  // Ry(h) Rx(p) Rz(r): GL post-multiplies, so the calls come in that order.
  const double h = 0.4, p = -1.2, r = 2.5;
  ExpectNear(Matrix44<double>::create_from_euler(h, p, r), FromGl(GL_MODELVIEW, [&] {
               glRotatef(float(h * 180 / M_PI), 0, 1, 0);
               glRotatef(float(p * 180 / M_PI), 1, 0, 0);
               glRotatef(float(r * 180 / M_PI), 0, 0, 1);
             }));
  ExpectNear(Matrix44<double>::create_translate({1, -2, 3}), FromGl(GL_MODELVIEW, [&] { glTranslatef(1, -2, 3); }));
}

}  // namespace
