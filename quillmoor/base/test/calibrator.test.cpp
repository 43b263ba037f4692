// The view calibrator: a synthetic camera recovered from its reference
// points, by the solver and through the scripting class; singular systems
// and calls in the wrong state fail instead of answering NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/base/base.h"
#include "quillmoor/base/calibrator/calibrator.api.h"
#include "quillmoor/base/calibrator/view.calibrator.h"
#include "quillmoor/base/misc/geodesy.h"

namespace {

// The same value as base::kEarthRadiusMetres, so metres converted here and in the scripting code
// agree.
const double kR = 6372795.0;
const double kDeg = M_PI / 180.0;

// The camera model: ndc = -s q.xy / q.z + c, q in the camera's frame.
Vector2<double> Project(const Vector3<double>& q, double sx, double sy, double cx, double cy) {
  // Points in view have a negative z, so the minus sign keeps right on the right: q = (1, 0, -5)
  // with sx = 2 and cx = 0 lands at x = 0.4.
  return Vector2<double>(-sx * q.x / q.z + cx, -sy * q.y / q.z + cy);
}

// Points spread in front of a camera (looking down -z), in its frame.
std::vector<Vector3<double>> Scene(double scale) {
  // The remainders scatter the points without a random generator: x within 2, y within 1.5 and
  // depths from 4 to 10. Point 1 is (1.5, 1, -5.5). The varied depths matter, since at a single
  // depth a sideways shift would look much like a shifted lens centre.
  std::vector<Vector3<double>> points;
  for (int i = 0; i < 20; ++i) {
    const double x = ((i * 7) % 9 - 4) * 0.5, y = ((i * 5) % 7 - 3) * 0.5, d = 4.0 + (i % 5) * 1.5;
    points.push_back(Vector3<double>(x * scale, y * scale, -d * scale));
  }
  return points;
}

TEST(ViewCalibratorSolver, RecoversPoseAndLensFromPerturbedStart) {
  // The truth: a small pose change and a lens.
  const double truth[10] = {0.05, -0.03, 0.02, 2 * kDeg, -1.5 * kDeg, 1 * kDeg, 2.2, 2.0, 0.03, -0.02};
  Matrix44<double> view = Matrix44<double>::create_from_euler(truth[3], truth[4], truth[5]);
  // The first three truth values are the eye's position, so they enter the view negated; the next
  // three are angles, and the last four are the lens scales and centre.
  view(0, 3) = -truth[0];
  view(1, 3) = -truth[1];
  view(2, 3) = -truth[2];
  for (int groups = 0; groups < 2; ++groups) {
    // The first pass solves pose and lens together. The second leaves the points unmoved and
    // enables only the lens, so the lens alone must explain what is seen.
    const bool lensOnly = groups == 1;
    base::ViewCalibrator s;
    s.initialize();
    s.begin_frame();
    for (const Vector3<double>& w : Scene(1.0)) {
      const Vector4<double> q = (lensOnly ? Matrix44<double>() : view) * Vector4<double>(w.x, w.y, w.z, 1);
      s.add_point({Vector4<double>(w.x, w.y, w.z, 1), Project(Vector3<double>(q.x, q.y, q.z), truth[6], truth[7], truth[8], truth[9])});
    }
    s.end_refpoint(Matrix44<double>());
    Matrix44<double> start;
    // The start has no pose change and a wrong lens: scales 2.0 and 1.9 against 2.2 and 2.0, with
    // a centred axis.
    start.perspective_projection2(2.0, 1.9, 0.0, 0.0, 1.0);
    s.begin_iterate(start);
    double before = s.error();
    // Makes sure that the start is really off, or the checks below would prove nothing.
    ASSERT_GT(before, 1e-3);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(s.iterate(1e9, !lensOnly, !lensOnly, true));
      // No step may make the fit worse; the small margin only absorbs rounding once the error is
      // near zero.
      EXPECT_LE(s.error(), before + 1e-12) << i;
      before = s.error();
    }
    EXPECT_LT(s.error(), 1e-10);
    double sx, sy, cx, cy, n;
    s.projection().from_projection2(sx, sy, cx, cy, n);
    EXPECT_NEAR(truth[6], sx, 1e-8);
    EXPECT_NEAR(truth[7], sy, 1e-8);
    EXPECT_NEAR(truth[8], cx, 1e-8);
    EXPECT_NEAR(truth[9], cy, 1e-8);
    if (!lensOnly) {
      // The fourth row is left out because it is the same for any rigid view.
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(view(r, c), s.view()(r, c), 1e-8) << r << "," << c;
      }
    }
  }
}

TEST(ViewCalibratorSolver, TooFewPointsOrNothingToSolveFails) {
  base::ViewCalibrator s;
  s.initialize();
  Matrix44<double> p;
  p.perspective_projection2(2, 2, 0, 0, 1);
  s.begin_iterate(p);
  EXPECT_FALSE(s.iterate(1e9, true, true, true));  // no points at all
  EXPECT_EQ(0.0, s.error());
  s.begin_frame();
  s.add_point({Vector4<double>(0, 0, -5, 1), Vector2<double>(0.1, 0.1)});
  s.add_point({Vector4<double>(1, 0, -5, 1), Vector2<double>(0.5, 0.1)});
  s.end_refpoint(Matrix44<double>());
  s.begin_iterate(p);
  EXPECT_FALSE(s.iterate(1e9, true, true, true));    // 4 residuals, 10 unknowns
  EXPECT_FALSE(s.iterate(1e9, false, false, false)); // nothing enabled
  // Both points on one ray: the eye offsets cannot be told apart.
  s.end_iterate();
  s.begin_frame();
  // Four copies give 8 residuals for three offsets, so the count is sufficient here and the
  // refusal must come from the singular system.
  for (int i = 0; i < 4; ++i) s.add_point({Vector4<double>(0, 0, -5, 1), Vector2<double>(0, 0)});
  s.end_refpoint(Matrix44<double>());
  s.begin_iterate(p);
  EXPECT_FALSE(s.iterate(1e9, true, false, false));
  double sx, sy, cx, cy, n;
  s.projection().from_projection2(sx, sy, cx, cy, n);
  // A refused step must not have left NaN or infinity in the projection.
  EXPECT_TRUE(std::isfinite(sx) && std::isfinite(cx));
}

// Drives the calibrator as a script would, through handles and numbered methods. Each test gets
// its own context and a fresh calibrator that is not yet initialized.
struct CalibratorApi : testing::Test {
  void SetUp() override {
    qmInitCore();
    base::Initialize();
    ctx = qmCreateContext();
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmViewCalibrator::classTag);
    cal = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  }
  // An allocation leaves its handle as the context's result, so it is read at once, before another
  // call can replace it. The fields are then set directly on the object.
  qmHandle Vec(double x, double y, double z, double w = 0) {
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmVector::classTag);
    qmHandle h = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    auto* v = V(h);
    v->x = x;
    v->y = y;
    v->z = z;
    v->w = w;
    return h;
  }
  qmVector* V(qmHandle h) { return static_cast<qmVector*>(APIManager::objectForHandle(h)); }
  std::string Error() {
    auto* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
    return c->hasError() ? std::string(c->errorMessage().c_str()) : std::string();
  }
  // These numbers select the methods in qmSend, so they must match the numbering of the scripting
  // class.
  enum {
    kInitialize = 1, kShutdown, kSetImageSize, kSetIMU, kSetArm, kSetFLIR, kSetLens, kBeginFrame, kAddPoint,
    kEndFrame, kBeginIterate, kIterate, kEndIterate, kGetArm, kGetLens,
  };
  qmHandle ctx = 0, cal = 0;
};

TEST_F(CalibratorApi, RecoversTheArmAndLensOfASyntheticCamera) {
  // The same place as the IMU position sent below: 10 and 50 degrees at 100 m, here in radians and
  // earth radii.
  const double lon = 10 * kDeg, lat = 50 * kDeg, dist = 1 + 100 / kR;
  const Matrix44<double> imu = base::ComputeGlobalFrame(lon, lat, dist, 30 * kDeg, 0, 0);
  const Matrix44<double> arm = base::ComputeLocalFrame(1 / kR, 2 / kR, 0.5 / kR, 5 * kDeg, -3 * kDeg, 1 * kDeg);
  // Applied from right to left: a point in the camera's frame goes through the arm and then the
  // IMU onto the globe.
  const Matrix44<double> camera = imu * arm;
  // A 45 degree field of view gives sy = 1 / tan(22.5 degrees), about 2.414, and the aspect of 1.5
  // makes sx about 1.609. The lens vector read back holds the same angle and aspect.
  const double sy = 1 / std::tan(45 * kDeg / 2), sx = sy / 1.5, cx = 0.02, cy = -0.01;
  qmSend(ctx, cal, kInitialize, "");
  qmSend(ctx, cal, kSetImageSize, "@", Vec(640, 480, 0));
  qmSend(ctx, cal, kSetIMU, "@@", Vec(10, 50, 100), Vec(30, 0, 0));
  qmSend(ctx, cal, kSetArm, "@@", Vec(1.3, 1.8, 0.4), Vec(6, -2, 0));  // a guess
  // A zero FLIR offset and rotation leave the arm as the only unknown part of the camera's pose.
  qmSend(ctx, cal, kSetFLIR, "@@", Vec(0, 0, 0), Vec(0, 0, 0));
  qmSend(ctx, cal, kSetLens, "@", Vec(44, 1.45, 0, 0));
  for (int frame = 0; frame < 2; ++frame) {
    qmSend(ctx, cal, kBeginFrame, "");
    // Doubling the scene keeps each point on its ray, so both frames have the same pixels but
    // different distances. That difference helps to separate the arm's offset from its angles.
    for (const Vector3<double>& c : Scene(frame + 1.0)) {
      // The scene is in metres and the frames are in earth radii, hence the division before the
      // point is placed on the globe.
      const Vector4<double> w = camera * Vector4<double>(c.x / kR, c.y / kR, c.z / kR, 1);
      const Vector3<double> lla = carthesian_to_polar<double>()(Vector3<double>(w.x, w.y, w.z));
      const Vector2<double> ndc = Project(c, sx, sy, cx, cy);
      qmSend(ctx, cal, kAddPoint, "@@", Vec(lla.x / kDeg, lla.y / kDeg, (lla.z - 1) * kR),
             Vec((ndc.x + 1) / 2 * 639, (ndc.y + 1) / 2 * 479, 0));
    }
    qmSend(ctx, cal, kEndFrame, "");
  }
  qmSend(ctx, cal, kBeginIterate, "");
  for (int i = 0; i < 10; ++i) qmSend(ctx, cal, kIterate, "ffff", 1e9, 1.0, 1.0, 1.0);
  ASSERT_EQ("", Error());
  // The getters fill vectors passed in as arguments, so these must exist before the calls.
  qmHandle offset = Vec(0, 0, 0), hpr = Vec(0, 0, 0), lens = Vec(0, 0, 0);
  qmSend(ctx, cal, kGetArm, "@@", offset, hpr);
  qmSend(ctx, cal, kGetLens, "@", lens);
  // The arm must come back to within a centimetre and a hundredth of a degree, although the guess
  // was off by up to 0.3 m and a full degree.
  EXPECT_NEAR(1.0, V(offset)->x, 0.01);
  EXPECT_NEAR(2.0, V(offset)->y, 0.01);
  EXPECT_NEAR(0.5, V(offset)->z, 0.01);
  EXPECT_NEAR(5.0, V(hpr)->x, 0.01);
  EXPECT_NEAR(-3.0, V(hpr)->y, 0.01);
  EXPECT_NEAR(1.0, V(hpr)->z, 0.01);
  EXPECT_NEAR(45.0, V(lens)->x, 0.001);
  EXPECT_NEAR(1.5, V(lens)->y, 1e-5);
  EXPECT_NEAR(cx, V(lens)->z, 1e-5);
  EXPECT_NEAR(cy, V(lens)->w, 1e-5);
  qmSend(ctx, cal, kEndIterate, "");
}

TEST_F(CalibratorApi, LensRoundTripsAndBadCallsFail) {
  // Deliberately sent before the initialize call, to see the wrong state reported.
  qmSend(ctx, cal, kBeginFrame, "");
  EXPECT_EQ("The view calibrator is not initialized", Error());
  qmSend(ctx, cal, kInitialize, "");
  qmHandle lens = Vec(0, 0, 0);
  qmSend(ctx, cal, kSetLens, "@", Vec(45, 1.5, 0, 0));
  qmSend(ctx, cal, kGetLens, "@", lens);
  // Compared exactly: setting and reading a lens must not lose even the last bit.
  EXPECT_EQ(45.0, V(lens)->x);
  EXPECT_EQ(1.5, V(lens)->y);
  // A zero handle stands for a missing object. The next two calls put it in the second place, so a
  // good first argument does not hide a bad second one.
  qmSend(ctx, cal, kSetLens, "@", 0u);
  EXPECT_EQ("Bad arguments", Error());
  qmSend(ctx, cal, kSetIMU, "@@", Vec(0, 0, 0), 0u);
  EXPECT_EQ("Bad arguments", Error());
  qmSend(ctx, cal, kGetArm, "@@", Vec(0, 0, 0), 0u);
  EXPECT_EQ("Bad arguments", Error());
  // No points: refused, and the lens read back is not NaN.
  qmSend(ctx, cal, kBeginIterate, "");
  qmSend(ctx, cal, kIterate, "ffff", 1e9, 1.0, 1.0, 1.0);
  EXPECT_EQ("Too few reference points or a singular system", Error());
  qmSend(ctx, cal, kGetLens, "@", lens);
  // The refused step must leave the lens exactly as it was set.
  EXPECT_EQ(45.0, V(lens)->x);
  // After shutdown the calibrator must refuse calls with the same message as before it was
  // initialized.
  qmSend(ctx, cal, kShutdown, "");
  qmSend(ctx, cal, kIterate, "ffff", 1e9, 1.0, 1.0, 1.0);
  EXPECT_EQ("The view calibrator is not initialized", Error());
}

}  // namespace
