// qmView driven as the shell drives it: by class and method name through the
// exported C interface, over a client object with a hand-set camera on the
// phone's 320 x 460 viewport, a point labeler and a compass controller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/api/pointer.registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/polar.h"
#include "framework/framework/window/widget.h"
#include "framework/framework/window/window.linux.h"
#include "quillmoor/base/base.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/scripting/client.api.h"
#include "quillmoor/client/test/geometry.fixture.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/client/ui/compass.math.h"
#include "quillmoor/client/test/vector.callback.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/search.api.h"
#include "quillmoor/localserver/test/api.caller.h"

namespace {

// The tests expect infinity where there is nothing to report: a pixel that finds sky, or a compass
// with no new heading or target waiting.
const double kInf = std::numeric_limits<double>::infinity();
// The script methods take and return angles in degrees, the C++ calls they are compared with work
// in radians: multiply by kDeg to go in, divide to come back.
constexpr double kDeg = earth::kRadiansPerDegree;

// Both names refer to the globals the recorder itself uses, so they carry over from test to test
// until SetUp sets them again.
clienttest::VectorCall& g_picked = clienttest::g_vector_call;
qmHandle& g_ctx = clienttest::g_vector_ctx;

// The real labeler, remembering the last pointer it was given; its queries
// answer with `answer` once a test sets one.
class PointerLabeler : public client::PointLabeler {
 public:
  // The real labeler still gets the pointer, so recording it changes nothing about the labeler's
  // behaviour.
  void SetPointer(Vector2<int> pixel) override {
    pointer = pixel;
    client::PointLabeler::SetPointer(pixel);
  }
  // While `answer` is null the real labeler decides, which gives the tests their case of a query
  // that finds no label.
  const PointLabel* GetLabel(Vector2<int> pixel) override {
    return answer ? answer : client::PointLabeler::GetLabel(pixel);
  }
  // The position is kept before anything is answered, so a test can check the units it arrived in
  // whichever way the query ends.
  const PointLabel* FindNearestPoint(Vector2<double> position) override {
    asked = position;
    return answer ? answer : client::PointLabeler::FindNearestPoint(position);
  }
  Vector2<int> pointer{-1, -1};
  // Not owned. The test that sets it points it at a label on its own stack and sets it back to
  // null before that label goes.
  const PointLabel* answer = nullptr;
  Vector2<double> asked{0, 0};
};

// Every test gets a new view object, labeler and compass, and calls through Call. Results stay
// with the caller object until they are read with Vec, api.Float or api.Error, so each must be
// read before the next call.
class ViewClass : public geometrytest::ClientGeometry {
 protected:
  // The initializers run before the class is looked up by name. The recorder's globals are reset
  // here because they outlive the fixture, and a count left by an earlier test would spoil the
  // checks on g_picked.calls.
  void SetUp() override {
    qmInit();
    base::Initialize();
    quillmoor_api_init();
    VectorLayer::Initialize();
    // The recorder reads its vector through this context, so it has to be set before a pick
    // completes.
    g_ctx = api.ctx();
    g_picked = clienttest::VectorCall();
    cls = api.ClassId("qmView");
    ASSERT_NE(cls, 0u);
    view = api.Make(cls);
    ASSERT_NE(view, 0u);
    // Tests cast m_pointlabeler back to PointerLabeler with a static_cast, which holds only
    // because this object is put there.
    planet->m_pointlabeler = new PointerLabeler();
    global::compass_controller = &compass;
    // The starting camera: longitude 10, latitude 20, 1,000 km up, heading 0, looking straight
    // down. Tests that expect 10 and 20 at the centre pixel rely on it.
    Aim(10, 20, 1e6, 0, -90);
  }
  // The compass is a member of the fixture and dies with it, so the global must stop pointing at
  // it first.
  void TearDown() override {
    global::compass_controller = nullptr;
  }
  // The signature has one letter per argument: f goes with a double, u with an unsigned, * with a
  // string and @ with a handle. That is why the tests write 0.0 and 160u rather than plain
  // integers.
  template <typename... A>
  bool Call(const char* method, const char* signature, A... args) {
    return api.Call(view, cls, method, signature, args...);
  }
  // Reads the object the last call returned. The vector's fields count from 1, the returned list
  // from 0, so Vec()[3] is field 4.
  std::vector<double> Vec() {
    const qmHandle v = api.Object();
    return {qmGetf(api.ctx(), v, 1), qmGetf(api.ctx(), v, 2), qmGetf(api.ctx(), v, 3), qmGetf(api.ctx(), v, 4)};
  }

  apitest::Caller api;
  unsigned cls = 0;
  qmHandle view = 0;
  CompassController compass;
};

// Method ids follow the order of registration, so moving or inserting a method changes the ids
// after it and fails here.
TEST_F(ViewClass, MethodsInTheirOrderWithTheirSignatures) {
  const std::pair<const char*, const char*> table[] = {
      {"setLabelerPointer", ":uu"},
      {"getLabel", ":@uu"},
      {"findNearestPoint", ":@"},
      {"worldToScreen", ":fff"},
      {"worldToScreen2", ":fff"},
      {"screenToWorldAsync", ":uuuu"},
      {"screenToSphere", ":uuf"},
      {"computeNewCameraPosition", ":fffffffffffffff"},
      {"getCoordAndHeadingBetweenTwoPoints", ":ffff"},
      {"computePitch", ":ffffff"},
      {"computeMomentum", ":ffffff"},
      {"rotatedCamera", ":fffffffff"},
      {"processCompassEvent", ":*uuu"},
      {"getCompassNewHeading", ":"},
      {"setDesiredHeading", ":f"},
      {"getDesiredHeading", ":"},
      {"acquireHeadingChangeAnimationTarget", ":"},
  };
  ASSERT_EQ(api.MethodCount(cls), 17u);
  // Ids start at 1, so the last of the 17 entries must have id 17.
  unsigned id = 1;
  for (const auto& m : table) {
    EXPECT_EQ(api.MethodId(cls, m.first), id) << m.first;
    EXPECT_EQ(api.MethodName(cls, id), m.first);
    // The registered form starts with a colon, which callers leave out: ":@uu" is called with
    // "@uu".
    EXPECT_EQ(api.Signature(cls, id), m.second) << m.first;
    EXPECT_EQ(api.Help(cls, id), "") << m.first;
    ++id;
  }
}

TEST_F(ViewClass, WorldToScreenHidesPointsBehindTheGlobe) {
  // The view's centre, a visible neighbour and the antipode, which the
  // frustum alone would let through.
  ASSERT_TRUE(Call("worldToScreen", "fff", 10.0, 20.0, 0.0)) << api.Error();
  std::vector<double> v = Vec();
  // Looking straight down, the point below the camera falls on the middle of the viewport: 320 / 2
  // = 160 and 460 / 2 = 230.
  EXPECT_NEAR(v[0], 160, 1e-6);
  EXPECT_NEAR(v[1], 230, 1e-6);
  Vector2<double> pixel;
  // The direct call wants radians and a distance from the globe's centre in globe radii, so 500 m
  // up becomes 1 + 500 / kR.
  ASSERT_TRUE(client->WorldToScreen(Vector3<double>(12 * kDeg, 21 * kDeg, 1.0 + 500.0 / geometrytest::kR), pixel));
  ASSERT_TRUE(Call("worldToScreen2", "fff", 12.0, 21.0, 500.0));
  // A visible point comes back as its pixel, a zero and a 1 in the last field. The pixel must
  // equal the direct call's exactly.
  EXPECT_EQ(Vec(), (std::vector<double>{pixel.x, pixel.y, 0, 1}));

  // This must succeed first: it shows that the refusal below comes from the check against the
  // globe and not from the frustum.
  ASSERT_TRUE(client->WorldToScreen(Vector3<double>(-170 * kDeg, -20 * kDeg, 1.0), pixel)) << "frustum only";
  EXPECT_FALSE(Call("worldToScreen", "fff", -170.0, -20.0, 0.0));
  EXPECT_EQ(api.Error(), "World coordinate is not visible");
  // For the same hidden point worldToScreen2 succeeds and says so with 0 in the last field, where
  // worldToScreen fails with an error.
  ASSERT_TRUE(Call("worldToScreen2", "fff", -170.0, -20.0, 0.0)) << api.Error();
  EXPECT_EQ(Vec()[3], 0.0);
  EXPECT_FALSE(api.Failed());

  // Longitudes wrap.
  Aim(-170, 0, 1e6, 0, -90);
  // 190 - 360 = -170, so both calls name the same meridian and must give identical pixels.
  ASSERT_TRUE(Call("worldToScreen", "fff", 190.0, 1.0, 0.0)) << api.Error();
  const std::vector<double> a = Vec();
  ASSERT_TRUE(Call("worldToScreen", "fff", -170.0, 1.0, 0.0));
  EXPECT_EQ(Vec(), a);
}

TEST_F(ViewClass, ScreenToSphereAndTheAsyncPick) {
  // The camera looks straight down, so the centre pixel must give back the camera's own longitude
  // and latitude.
  ASSERT_TRUE(Call("screenToSphere", "uuf", 160u, 230u, 0.0));
  std::vector<double> v = Vec();
  EXPECT_NEAR(v[0], 10, 1e-9);
  EXPECT_NEAR(v[1], 20, 1e-9);
  EXPECT_EQ(v[2], 0.0);
  // Level, looking north: the top of the screen is sky.
  Aim(0, 0, 1e5, 0, 0);
  // Rows count from the bottom, so 455 of 460 is near the top. A miss keeps the altitude it was
  // asked for, 250, and puts 0 in the last field.
  ASSERT_TRUE(Call("screenToSphere", "uuf", 160u, 455u, 250.0));
  EXPECT_EQ(Vec(), (std::vector<double>{kInf, kInf, 250.0, 0}));

  FlatWorld(0);
  Aim(10, 20, 1e6, 0, -20);
  // Makes sure that pixel (160, 100) does meet the ground, so that the two picks below are one hit
  // and one miss.
  const Vector3<double> ground = client->Pick(Vector2<int>(160, 100), PickMatrix());
  ASSERT_TRUE(std::isfinite(ground.x));
  // An address above 32 bits does not fit an unsigned argument, which is why the callback travels
  // as a token. If the function lay lower, the test would not exercise that.
  ASSERT_GT(reinterpret_cast<uintptr_t>(&clienttest::RecordVectorCall), uintptr_t{0xFFFFFFFF});
  const unsigned token = qmPointerToken(reinterpret_cast<const void*>(&clienttest::RecordVectorCall));
  ASSERT_TRUE(Call("screenToWorldAsync", "uuuu", 160u, 100u, token, 9u)) << api.Error();
  // A second token for the same function, because the first one is used up by its call.
  const unsigned sky = qmPointerToken(reinterpret_cast<const void*>(&clienttest::RecordVectorCall));
  ASSERT_TRUE(Call("screenToWorldAsync", "uuuu", 160u, 455u, sky, 10u));
  EXPECT_EQ(g_picked.calls, 0) << "never during the call";
  EXPECT_EQ(core::PointerRegistry::Resolve(token), nullptr) << "the token ends with the call";
  // Completing has nothing to deliver until ProcessScreenToWorld has worked out the answers. The
  // two steps are needed in this order.
  client->CompleteAsyncPicks();
  EXPECT_EQ(g_picked.calls, 0);
  client->ProcessScreenToWorld(client->m_camera);
  client->CompleteAsyncPicks();
  // One round answers both picks. The recorder keeps only the last call, so user 10 also shows
  // that the picks are answered in the order they were asked.
  EXPECT_EQ(g_picked.calls, 2);
  EXPECT_EQ(g_picked.user, 10u);
  EXPECT_TRUE(std::isinf(g_picked.x) && std::isinf(g_picked.y) && std::isinf(g_picked.z));
  // Another full round must not call back again: each pick is answered once.
  client->ProcessScreenToWorld(client->m_camera);
  client->CompleteAsyncPicks();
  EXPECT_EQ(g_picked.calls, 2);
}

// A pick still waiting when its client goes is dropped unanswered, and the
// record that carried the script's callback goes back to its pool.
TEST_F(ViewClass, APickPendingWhenTheClientGoesGivesBackItsRecord) {
  using InfoPool = mem::Pool::_Object<qmCallbackInfo>;
  Planet* keep = global::active_planet;
  global::active_planet = nullptr;  // the leaving client would delete it
  const unsigned token = qmPointerToken(reinterpret_cast<const void*>(&clienttest::RecordVectorCall));
  int free_while_pending = 0;
  {
    Quillmoor leaving;
    // The script call goes to whichever client is active, so this makes the pick wait in the
    // client that is about to go.
    global::active_quillmoor = &leaving;
    ASSERT_TRUE(Call("screenToWorldAsync", "uuuu", 160u, 100u, token, 9u)) << api.Error();
    // Taken while the pick still holds its record. The client is destroyed at the closing brace,
    // so the one extra free record afterwards is the one it gave back.
    free_while_pending = InfoPool::FreeCount();
  }
  global::active_quillmoor = client;
  global::active_planet = keep;
  EXPECT_EQ(InfoPool::FreeCount(), free_while_pending + 1);
  EXPECT_EQ(g_picked.calls, 0) << "no answer from a client that is gone";
}

TEST_F(ViewClass, TheFirstAsyncPickReportsTheGround) {
  FlatWorld(0);
  Aim(10, 20, 1e6, 0, -20);
  // The direct pick with the same camera and pixel is the expected answer. The previous test sees
  // only the sky pick's values, as the later call overwrites the earlier.
  const Vector3<double> ground = client->Pick(Vector2<int>(160, 100), PickMatrix());
  const unsigned token = qmPointerToken(reinterpret_cast<const void*>(&clienttest::RecordVectorCall));
  ASSERT_TRUE(Call("screenToWorldAsync", "uuuu", 160u, 100u, token, 9u));
  client->ProcessScreenToWorld(client->m_camera);
  client->CompleteAsyncPicks();
  ASSERT_EQ(g_picked.calls, 1);
  EXPECT_EQ(g_picked.user, 9u);
  // Compared exactly: the callback gets the numbers Pick returns, with no conversion on the way.
  EXPECT_EQ((std::vector<double>{g_picked.x, g_picked.y, g_picked.z}),
            (std::vector<double>{ground.x, ground.y, ground.z}));
}

TEST_F(ViewClass, CameraComputations) {
  // Two equal points: the point itself at the altitude floor.
  ASSERT_TRUE(Call("getCoordAndHeadingBetweenTwoPoints", "ffff", 10.0, 20.0, 10.0, 20.0));
  std::vector<double> v = Vec();
  EXPECT_NEAR(v[0], 10, 1e-5);
  EXPECT_NEAR(v[1], 20, 1e-5);
  EXPECT_EQ(v[2], 1000.0);
  // Along the equator: M = a P1 + b P2, (2, 1) up to 2 degrees apart and
  // (1, 1.5) beyond; its angle from P1 sets the altitude.
  const struct {
    double lon2, a, b;
  } along[] = {{1.9, 2, 1}, {2.1, 1, 1.5}, {60.0, 1, 1.5}};
  for (const auto& c : along) {
    // For 60 degrees, atan2(1.5 sin 60, 1 + 1.5 cos 60) = atan2(1.299, 1.75), about 36.6 degrees.
    // The weights put 1.9 degrees at about a third of the way (0.63) and 2.1 at three fifths
    // (1.26).
    ASSERT_TRUE(Call("getCoordAndHeadingBetweenTwoPoints", "ffff", 0.0, 0.0, c.lon2, 0.0));
    v = Vec();
    const double lon = std::atan2(c.b * std::sin(c.lon2 * kDeg), c.a + c.b * std::cos(c.lon2 * kDeg));
    EXPECT_NEAR(v[0], lon / kDeg, 1e-5) << c.lon2;
    EXPECT_EQ(v[1], 0.0);
    // The altitude grows in proportion to M's angle and reaches one globe radius at 90 degrees.
    // For 36.6 degrees that is about 2,590 km; below 1,000 m the floor applies.
    EXPECT_NEAR(v[2], std::max(6372795.0 * lon / 1.5707963267948966, 1000.0), 1.0) << c.lon2;
    EXPECT_NEAR(v[3], -90.0, 1e-6) << "eastward: headings grow toward the west";
  }

  // Pitch of the line to a second point seen from the first.
  const struct {
    // Printed when a check fails, to tell the cases apart.
    const char* what;
    double lon2, lat2, alt2, pitch;
  } pitches[] = {
      {"straight below", 10, 20, 0, -90},
      {"level, on the first's horizon", 10, 20.001, 1e6, -30},
      {"the ground's tangent point, a little below -30", 10, 20 + std::acos(6372795.0 / (6372795.0 + 1e6)) / kDeg, 0,
       -std::acos(6372795.0 / (6372795.0 + 1e6)) / kDeg},
      {"the same point", 10, 20, 1e6, -30},
  };
  for (const auto& c : pitches) {
    // The first point stays at 10, 20 and 1,000 km. From there the tangent to the ground dips
    // acos(6372795 / 7372795), about 30.2 degrees, close to the -30 expected for the level point
    // and for two equal points.
    ASSERT_TRUE(Call("computePitch", "ffffff", 10.0, 20.0, 1e6, c.lon2, c.lat2, c.alt2)) << c.what;
    EXPECT_NEAR(api.Float(), c.pitch, 1e-6) << c.what;
  }

  // The free functions for the converted arguments.
  ASSERT_TRUE(Call("computeMomentum", "ffffff", 10.0, 20.0, 0.0, 12.0, 21.0, 0.0));
  const Vector3<double> m =
      compass::computeMomentum(Vector3<double>(10 * kDeg, 20 * kDeg, 0), Vector3<double>(12 * kDeg, 21 * kDeg, 0));
  // The momentum is passed on as it is, in the free function's own units, with 0 in the last
  // field.
  EXPECT_EQ(Vec(), (std::vector<double>{m.x, m.y, m.z, 0}));
  // Only the first two angles, heading, pitch and roll are converted to radians. The altitude 5e5
  // and the last three values go through unchanged.
  ASSERT_TRUE(Call("rotatedCamera", "fffffffff", 10.0, 20.0, 5e5, 30.0, -40.0, 0.0, 0.01, 0.02, 0.0));
  const Vector4<double> r =
      compass::rotatedCamera(10 * kDeg, 20 * kDeg, 5e5, 30 * kDeg, -40 * kDeg, 0, 0.01, 0.02, 0.0);
  // Three fields come back in degrees; the third is left as the free function gave it.
  EXPECT_EQ(Vec(), (std::vector<double>{r.x / kDeg, r.y / kDeg, r.z, r.w / kDeg}));

  // The placement solver, with the search width cut to [0, 30] degrees: a
  // wanted heading far off the camera's puts the answer at the window's edge,
  // so the width shows in the heading.
  FlatWorld(0);
  Aim(10, 20, 1e6, 0, -60);
  // This method takes the camera's distance from the globe's centre in globe radii, not an
  // altitude in metres.
  const double radius = 1 + 1e6 / geometrytest::kR;
  std::vector<double> headings;
  // The solver answers a repeated pixel from the same position from memory,
  // so each call gets a pixel of its own and the direct call comes after a
  // different one.
  const double widths[] = {10.0, 30.0, 45.0, -5.0};
  for (int i = 0; i < 4; ++i) {
    const double width = widths[i];
    const double x = 170.0 + i;
    ASSERT_TRUE(Call("computeNewCameraPosition", "fffffffffffffff", 10.0, 20.0, radius, 0.0, -60.0, 0.0, 90.0, width,
                     160.0, 200.0, x, 220.0, 10.0, 25.0, 1.0))
        << api.Error();
    v = Vec();
    const double used = std::min(std::max(width, 0.0), 30.0);
    const Vector3<double> start(10 * kDeg, 20 * kDeg, radius), pose(0, -60 * kDeg, 0);
    const Vector3<double> grabbed(10 * kDeg, 25 * kDeg, 1.0);
    Vector3<double> p, o;
    // This call is made only to replace the remembered pixel. Without it the next one, with the
    // same pixel as the script call, could be answered from memory and prove nothing.
    client->ComputeNewCoords(start, pose, Vector2<double>(160, 200), Vector2<double>(0, 0), grabbed, 0, 0, p, o);
    client->ComputeNewCoords(start, pose, Vector2<double>(160, 200), Vector2<double>(x, 220), grabbed, 90 * kDeg,
                             used * kDeg, p, o);
    EXPECT_NEAR(v[0], p.x / kDeg, 1e-9) << width;
    EXPECT_NEAR(v[1], p.y / kDeg, 1e-9) << width;
    // The radius is passed through without conversion, so unlike the angles it must match exactly.
    EXPECT_EQ(v[2], p.z) << width;
    EXPECT_NEAR(v[3], o.x / kDeg, 1e-9) << width;
    headings.push_back(v[3]);
  }
  // If 10 and 30 degrees gave the same heading, the comparisons above could pass with the width
  // ignored.
  EXPECT_GT(std::fabs(headings[1] - headings[0]), 1.0) << "the width matters here";
  // The two calls differ by one pixel in x, so their headings are close but not equal, hence the
  // half degree allowed.
  EXPECT_NEAR(headings[2], headings[1], 0.5) << "45 degrees cut to 30";
}

TEST_F(ViewClass, CompassHeadingsInDegrees) {
  EXPECT_TRUE(Call("setDesiredHeading", "f", 30.0));
  EXPECT_NEAR(compass.m_desired_heading, 30 * kDeg, 1e-15) << "stored in radians";
  ASSERT_TRUE(Call("getDesiredHeading", ""));
  EXPECT_NEAR(api.Float(), 30.0, 1e-12);
  ASSERT_TRUE(Call("getCompassNewHeading", ""));
  EXPECT_EQ(api.Float(), kInf) << "no ring drag";
  compass.m_new_heading = -0.5;
  ASSERT_TRUE(Call("getCompassNewHeading", ""));
  // -0.5 radians is about -28.65 degrees; the sign is kept.
  EXPECT_NEAR(api.Float(), -0.5 / kDeg, 1e-12);

  // A target is delivered once.
  compass.m_heading_target = 3.141592653589793 / 2;
  ASSERT_TRUE(Call("acquireHeadingChangeAnimationTarget", ""));
  EXPECT_NEAR(api.Float(), 90.0, 1e-12);
  // The first read took the target away, so the second finds none.
  ASSERT_TRUE(Call("acquireHeadingChangeAnimationTarget", ""));
  EXPECT_EQ(api.Float(), kInf);

  // Events reach the controller, their integers signed: the north key, and a
  // "size" with a negative width, which lays out nothing.
  ASSERT_TRUE(Call("processCompassEvent", "*uuu", "onkeypress", 0u, 0u, 39u));
  ASSERT_TRUE(Call("acquireHeadingChangeAnimationTarget", ""));
  EXPECT_EQ(api.Float(), 0.0);
  ASSERT_TRUE(Call("processCompassEvent", "*uuu", "setenabled", 0u, 0u, 1u));
  EXPECT_TRUE(compass.m_enabled);
  // A good size comes first, so that the false after the negative one is a change and not the
  // starting state.
  ASSERT_TRUE(Call("processCompassEvent", "*uuu", "size", 320u, 480u, 0u));
  EXPECT_TRUE(compass.m_layout_usable);
  // -5 travels as 4294967291 in an unsigned argument. Taken as unsigned it would be a huge width
  // instead of a negative one.
  ASSERT_TRUE(Call("processCompassEvent", "*uuu", "size", static_cast<unsigned>(-5), 100u, 0u));
  EXPECT_FALSE(compass.m_layout_usable);
}

TEST_F(ViewClass, LabelerPointerAndSearchArguments) {
  // -3 is passed as 4294967293 and must reach the labeler as -3 again.
  ASSERT_TRUE(Call("setLabelerPointer", "uu", 12u, static_cast<unsigned>(-3)));
  EXPECT_EQ(static_cast<PointerLabeler*>(planet->m_pointlabeler)->pointer, Vector2<int>(12, -3));
  // A handle to a real object of another class, so the refusal depends on the class check and not
  // on an empty handle.
  const qmHandle number = api.Number(1);
  EXPECT_FALSE(Call("getLabel", "@uu", number, 1u, 2u));
  EXPECT_EQ(api.Error(), "getLabel needs a qmFeatureSearch object");
  EXPECT_FALSE(Call("findNearestPoint", "@", number));
  EXPECT_EQ(api.Error(), "findNearestPoint needs a qmFeatureSearch object");
}

// The label queries insert into the record of a "qmFeatureSearch": the
// label's anchor in radians and its feature, whose one extra reference is
// the record's own (gone again after "clear"); a search not created yet and
// a query without a label leave everything as it was.
TEST_F(ViewClass, LabelQueriesFillTheFeatureSearch) {
  const unsigned search_cls = api.ClassId("qmFeatureSearch");
  const qmHandle search = api.Make(search_cls);
  ASSERT_NE(search, 0u);
  ASSERT_TRUE(Call("getLabel", "@uu", search, 1u, 2u));  // no record yet
  ASSERT_TRUE(Call("findNearestPoint", "@", search));
  ASSERT_TRUE(api.Call(search, search_cls, "create", ""));
  ASSERT_TRUE(api.Call(search, search_cls, "setLimit", "u", 5u));
  ASSERT_TRUE(api.Call(search, search_cls, "setRadius", "f", 1e7));
  // findNearestPoint takes no position of its own: it asks around this location, given here in
  // degrees.
  ASSERT_TRUE(api.Call(search, search_cls, "setLocation", "ff", 10.0, 20.0));
  VectorLayer::DataSearch* record = static_cast<qmFeatureSearch*>(APIManager::objectForHandle(search))->search();
  ASSERT_NE(record, nullptr);
  PointerLabeler* labeler = static_cast<PointerLabeler*>(planet->m_pointlabeler);

  // The labeler's `answer` is still null. Finding no label is not an error: the call succeeds and
  // the record stays empty.
  ASSERT_TRUE(Call("getLabel", "@uu", search, 1u, 2u));  // no label there
  ASSERT_TRUE(Call("findNearestPoint", "@", search));
  EXPECT_EQ(record->count(), 0u);

  auto* feature = static_cast<VectorLayer::Feature*>(qmAPIinstantiateClass(VectorLayer::Feature::classTag));
  ASSERT_NE(feature, nullptr);
  // The test's own reference. It keeps the feature alive after "clear" and is the 1 in the counts
  // of 2 and 3 below.
  feature->retain();
  PointLabel label;
  label.feature = feature;
  // The label holds its anchor as a point in space; the queries must turn it back into longitude
  // 0.5 and latitude 0.25 radians.
  label.position = polar_to_carthesian<double>()(0.5, 0.25, 1.0);
  labeler->answer = &label;

  ASSERT_TRUE(Call("getLabel", "@uu", search, 1u, 2u));
  ASSERT_EQ(record->count(), 1u);
  // getLabel looks up a pixel and has no place to measure from, so it records distance 0.
  EXPECT_EQ(record->results[0].distance, 0.0);
  EXPECT_NEAR(record->results[0].point.x, 0.5, 1e-12);
  EXPECT_NEAR(record->results[0].point.y, 0.25, 1e-12);
  EXPECT_EQ(record->results[0].feature, feature);
  EXPECT_EQ(feature->retainCount(), 2);

  ASSERT_TRUE(Call("findNearestPoint", "@", search));
  EXPECT_NEAR(labeler->asked.x, 10 * kDeg, 1e-15);
  EXPECT_NEAR(labeler->asked.y, 20 * kDeg, 1e-15);
  // The same label is added a second time rather than merged, and takes its own reference to the
  // feature.
  ASSERT_EQ(record->count(), 2u);
  const Vector3<double> from = polar_to_carthesian<double>()(10 * kDeg, 20 * kDeg, 1.0);
  // The distance is the squared straight line between two points on the unit sphere, not metres
  // along the ground.
  EXPECT_NEAR(record->results[1].distance, (label.position - from).length2(), 1e-15);
  EXPECT_EQ(feature->retainCount(), 3);

  ASSERT_TRUE(api.Call(search, search_cls, "clear", ""));
  // Clearing drops one reference for each of the two results: 3 - 2 = 1.
  EXPECT_EQ(feature->retainCount(), 1);
  labeler->answer = nullptr;
  feature->release();
}

// The planet's "computeTarget2" on a real widget's rectangle, as the camera
// proxy asks it: the centre pixel finds the ground on the camera's view axis
// (a ray against the bare sphere, worked out by hand), a pixel above the
// horizon finds sky.
TEST_F(ViewClass, ComputeTarget2FollowsTheWidgetsPixels) {
  const unsigned quillmoor_cls = api.ClassId("qmQuillmoor"), planet_cls = api.ClassId("qmPlanet");
  ASSERT_TRUE(api.Call(api.Make(quillmoor_cls), quillmoor_cls, "getPlanet", "")) << api.Error();
  const qmHandle planet_object = api.Object();
  ASSERT_NE(planet_object, 0u);
  // A widget that has no size yet (its window is not made) shows no ground.
  Widget unsized(nullptr, nullptr, "unsized", 0);
  client->m_widget = &unsized;
  FlatWorld(0);
  Aim(10, 20, 1e6, 0, -40);
  // With no size to divide by, a pixel has no view ray; the answer has to be the same infinity as
  // for sky.
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "computeTarget2", "ffuf", 160.0, 230.0, 150u, 0.0)) << api.Error();
  EXPECT_EQ(Vec(), (std::vector<double>{kInf, kInf, kInf, 0})) << "not a point made of NaN";

  global::opengl_surf_size[0] = 320;
  global::opengl_surf_size[1] = 460;
  window::Window window;
  window.Create("target2", "", 320, 460, 24, 0, 24, 8, false, handle::Handle());
  client->m_widget = window.GetWidget();
  client->m_rect = AABR<int>(0, 0, 1, 1);  // the widget's rectangle must be the one used
  const double altitude = 1e6, depression = 40 * kDeg;

  ASSERT_TRUE(api.Call(planet_object, planet_cls, "computeTarget2", "ffuf", 160.0, 230.0, 150u, 0.0)) << api.Error();
  std::vector<double> v = Vec();
  const double r0 = 1 + altitude / geometrytest::kR;
  // The distance along the ray to the unit sphere: the nearer root of |camera + d * ray| = 1, with
  // the camera r0 from the centre and the ray `depression` below level.
  const double d = r0 * std::sin(depression) - std::sqrt(1 - r0 * r0 * std::cos(depression) * std::cos(depression));
  // The ray moves d * cos(depression) sideways from the camera's vertical. On a unit sphere that
  // is the sine of the angle between the hit and the point below the camera.
  const double central = std::asin(d * std::cos(depression));
  EXPECT_NEAR(v[0], 10.0, 1e-3);
  // Looking north, the hit stays on the camera's meridian and the whole angle goes into the
  // latitude.
  EXPECT_NEAR(v[1], 20.0 + central / kDeg, 2e-3) << "heading 0 looks north";
  EXPECT_NEAR(v[2], 0.0, 50.0);

  // Rows count up from the bottom as in GL: the top row looks about 13.5
  // degrees down, above the horizon's 30.5 from 1,000 km.
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "computeTarget2", "ffuf", 160.0, 459.0, 150u, 0.0)) << api.Error();
  v = Vec();
  EXPECT_EQ(v[0], kInf);
  EXPECT_EQ(v[1], kInf);
  EXPECT_EQ(v[2], kInf);
  // The window is local to this test, so the client must let go of its widget before the window is
  // destroyed.
  client->m_widget = nullptr;
}

TEST_F(ViewClass, MissingObjectsFailWithAMessage) {
  // Kept so that the loop can put back whatever a case takes away.
  Quillmoor* real_client = client;
  Planet* real_planet = planet;
  IPointLabeler* real_labeler = planet->m_pointlabeler;
  const struct Case {
    const char* what;
    // Takes away the one object the case is about; the NaN case removes nothing and fails on its
    // argument alone.
    std::function<void()> remove;
    std::function<bool()> call;
    // Compared as a prefix, so a message may go on after it, as the one for a bad argument can.
    const char* error;
  } cases[] = {
      {"worldToScreen without a client", [] { global::active_quillmoor = nullptr; },
       [&] { return Call("worldToScreen", "fff", 1.0, 2.0, 0.0); }, "active Quillmoor reference is null"},
      {"worldToScreen2 without a client", [] { global::active_quillmoor = nullptr; },
       [&] { return Call("worldToScreen2", "fff", 1.0, 2.0, 0.0); }, "active Quillmoor reference is null"},
      {"screenToWorldAsync without a client", [] { global::active_quillmoor = nullptr; },
       [&] { return Call("screenToWorldAsync", "uuuu", 1u, 2u, 0u, 0u); }, "active Quillmoor reference is null"},
      {"screenToSphere without a client", [] { global::active_quillmoor = nullptr; },
       [&] { return Call("screenToSphere", "uuf", 1u, 2u, 0.0); }, "active Quillmoor reference is null"},
      {"computeNewCameraPosition without a client", [] { global::active_quillmoor = nullptr; },
       [&] {
         return Call("computeNewCameraPosition", "fffffffffffffff", 0.0, 0.0, 1.1, 0.0, -60.0, 0.0, 0.0, 10.0, 1.0,
                     1.0, 2.0, 2.0, 0.0, 0.0, 1.0);
       },
       "active Quillmoor reference is null"},
      {"setLabelerPointer without a planet", [] { global::active_planet = nullptr; },
       [&] { return Call("setLabelerPointer", "uu", 1u, 2u); }, "Internal planet reference is null"},
      {"setLabelerPointer without a labeler", [&] { real_planet->m_pointlabeler = nullptr; },
       [&] { return Call("setLabelerPointer", "uu", 1u, 2u); }, "Internal point labeler reference is null"},
      {"processCompassEvent without a compass", [] { global::compass_controller = nullptr; },
       [&] { return Call("processCompassEvent", "*uuu", "onkeypress", 0u, 0u, 39u); },
       "Internal compass reference is null"},
      {"getCompassNewHeading without a compass", [] { global::compass_controller = nullptr; },
       [&] { return Call("getCompassNewHeading", ""); }, "Internal compass reference is null"},
      {"setDesiredHeading without a compass", [] { global::compass_controller = nullptr; },
       [&] { return Call("setDesiredHeading", "f", 1.0); }, "Internal compass reference is null"},
      {"getDesiredHeading without a compass", [] { global::compass_controller = nullptr; },
       [&] { return Call("getDesiredHeading", ""); }, "Internal compass reference is null"},
      {"acquireHeadingChangeAnimationTarget without a compass", [] { global::compass_controller = nullptr; },
       [&] { return Call("acquireHeadingChangeAnimationTarget", ""); }, "Internal compass reference is null"},
      {"a NaN heading", [] {}, [&] { return Call("setDesiredHeading", "f", std::nan("")); },
       "setDesiredHeading: argument 'heading'"},
  };
  for (const Case& c : cases) {
    c.remove();
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(api.Error().substr(0, std::strlen(c.error)), c.error) << c.what;
    // All four are restored whichever one the case removed, so every case starts complete and the
    // order of the table does not matter.
    global::active_quillmoor = real_client;
    global::active_planet = real_planet;
    real_planet->m_pointlabeler = real_labeler;
    global::compass_controller = &compass;
  }
  EXPECT_EQ(compass.m_desired_heading, 0.0) << "a refused heading changes nothing";
}

}  // namespace
