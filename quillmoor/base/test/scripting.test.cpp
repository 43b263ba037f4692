// The base scripting classes driven through the exported C interface, as the
// shell drives them, and the component's start-up.
#include <geodesic.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/base.capi.h"
#include "quillmoor/base/base.h"
#include "quillmoor/base/calibrator/calibrator.api.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/base/scripting/vertex.array.h"

namespace {

// Sends messages to scripting objects by handle and checks the result or error the context then
// holds. The start-up test needs a process in which the component has not started yet, so it
// stands ahead of the Scripting tests, whose SetUp starts it. Those share one fixture: Make and
// Vec create objects, qmSend runs a method, and Float, VectorResult or Error reads the outcome
// before the next message replaces it. Messages take degrees and metres, while stored points and
// probe regions are in radians.
enum { kDistance = 1, kHeading, kHeadingPitchDistance, kArcPoint, kRotatedPoint, kSimplify };
enum { kGetPosition = 1 };
enum { kParse = 1 };
const double kR = 6372795.0;

// Each test gets a context of its own, so no result or error carries over from the test before.
struct Scripting : testing::Test {
  void SetUp() override {
    qmInitCore();
    base::Initialize();
    ctx = qmCreateContext();
    filetest::CaptureLog();
  }
  // The context is the target itself and holds the new handle as its result. Calls nested in
  // another qmSend's arguments finish before that send, so the outer result is the one left to
  // read.
  qmHandle Make(unsigned classId) {
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", classId);
    return qmGeti(ctx, ctx, QM_ATTR_RESULT);
  }
  qmHandle Vec(double x, double y, double z) {
    qmHandle h = Make(qmVector::classTag);
    auto* v = static_cast<qmVector*>(APIManager::objectForHandle(h));
    v->x = x;
    v->y = y;
    v->z = z;
    return h;
  }
  // Empty means no error. The tests rely on a good message after a refused one reading as empty
  // again.
  std::string Error() {
    auto* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
    return c->hasError() ? std::string(c->errorMessage().c_str()) : std::string();
  }
  double Float() { return qmGetf(ctx, ctx, QM_ATTR_RESULT); }
  qmClass* Result() { return APIManager::objectForHandle(qmGeti(ctx, ctx, QM_ATTR_RESULT)); }
  qmVector* VectorResult() { return dynamic_cast<qmVector*>(Result()); }

  qmHandle ctx = 0;
};

// Tags are handed out in sequence from the class count: with 10 classes registered before, the
// five get 10 to 14 and the count ends at 15. Starting again, by either entry point, must register
// nothing.
TEST(BaseStartup, RegistersItsClassesOnceInOrderAndQuietly) {
  qmInitCore();
  filetest::CaptureLog();
  const unsigned before = APIManager::classCount();
  EXPECT_EQ(1, qmInitBase());
  EXPECT_EQ(0, qmInitBase());
  EXPECT_FALSE(base::Initialize());
  EXPECT_EQ(before + 5, APIManager::classCount());
  EXPECT_EQ(before, qmBase::classTag);
  EXPECT_EQ(before + 1, qmAutoElevation::classTag);
  EXPECT_EQ(before + 2, qmNMEA::classTag);
  EXPECT_EQ(before + 3, qmViewCalibrator::classTag);
  EXPECT_EQ(before + 4, qmVertexArray::classTag);
  // The banner is debug-level: no handler sees it.
  EXPECT_FALSE(filetest::LoggedContaining("Base component loaded"));
}

// Chord lengths from PROJ's geodesic on the sphere of radius 6372795 m.
double GeodesicChord(double lon1, double lat1, double lon2, double lat2) {
  geod_geodesic g;
  geod_init(&g, kR, 0.0);
  double s12 = 0, a1 = 0, a2 = 0;
  // PROJ takes latitude before longitude, the reverse of this function's own order.
  geod_inverse(&g, lat1, lon1, lat2, lon2, &s12, &a1, &a2);
  // An arc s12 spans the angle s12 / kR; the chord is twice the radius times the sine of half that
  // angle.
  return 2 * kR * std::sin(s12 / (2 * kR));
}

TEST_F(Scripting, DistancesAreChordsAndHeadingsAreOnTheMapPlane) {
  qmHandle b = Make(qmBase::classTag);
  const double pairs[][4] = {{0, 0, 90, 0}, {10, 20, 30, -40}, {-170, 60, 170, 61}, {5, 89, 185, 89}, {1, 2, 1, 2}};
  for (const auto& p : pairs) {
    qmSend(ctx, b, kDistance, "ffffff", p[0], p[1], 0.0, p[2], p[3], 0.0);
    EXPECT_NEAR(GeodesicChord(p[0], p[1], p[2], p[3]), Float(), 1e-6) << p[0] << "," << p[1];
  }
  qmSend(ctx, b, kDistance, "ffffff", 0.0, 0.0, 0.0, 90.0, 0.0, 0.0);
  EXPECT_NEAR(kR * std::sqrt(2.0), Float(), 1e-6);
  // Altitude lengthens the radius: straight up 1000 m is 1000 m away.
  qmSend(ctx, b, kDistance, "ffffff", 7.0, 8.0, 0.0, 7.0, 8.0, 1000.0);
  EXPECT_NEAR(1000.0, Float(), 1e-6);

  // Start, end and expected heading, clockwise from north. From 179 to -179 the short way is east,
  // so 90 and not 270. The diagonal is exactly 45 on the plane; a great circle would leave at
  // about 44.996.
  const double headings[][5] = {
      {0, 0, 0, 1, 0},     {0, 0, 1, 0, 90},     {0, 0, 0, -1, 180}, {0, 0, -1, 0, 270},
      {179, 0, -179, 0, 90}, {0, 0, 1, 1, 45},   {3, 3, 3, 3, 0},
  };
  for (const auto& h : headings) {
    qmSend(ctx, b, kHeading, "ffff", h[0], h[1], h[2], h[3]);
    EXPECT_NEAR(h[4], Float(), 1e-9) << h[0] << "," << h[1] << " -> " << h[2] << "," << h[3];
  }
}

TEST_F(Scripting, PositionsAreReadAsTheGlobeHasThem) {
  qmHandle b = Make(qmBase::classTag);
  // Turning by the identity (a = b) gives c back as it was read.
  struct Case {
    double x, y, lon, lat;
  };
  // Longitudes wrap, so 190 becomes -170 while -180 stays; latitudes past a pole stop there, 100
  // at 90 and -95 at -90.
  const Case cases[] = {{190, 10, -170, 10}, {-180, 0, -180, 0}, {45, 90, 45, 90}, {45, 100, 45, 90}, {0, -95, 0, -90}};
  for (const Case& c : cases) {
    qmHandle a = Vec(10, 10, 0);
    qmSend(ctx, b, kRotatedPoint, "@@@", a, a, Vec(c.x, c.y, 250.0));
    ASSERT_EQ("", Error());
    qmVector* v = VectorResult();
    ASSERT_NE(nullptr, v);
    // At a pole every longitude names the same point, so x is not compared there.
    if (std::fabs(c.lat) < 90) {
      EXPECT_NEAR(c.lon, v->x, 1e-9) << c.x;
    }
    EXPECT_NEAR(c.lat, v->y, 1e-9) << c.y;
    EXPECT_NEAR(250.0, v->z, 1e-6);
  }
  // Anything but a qmVector.
  qmHandle notVector = Make(qmNMEA::classTag);
  qmSend(ctx, b, kRotatedPoint, "@@@", Vec(0, 0, 0), notVector, Vec(0, 0, 0));
  EXPECT_EQ("Bad arguments", Error());
  qmSend(ctx, b, kHeadingPitchDistance, "@@@", Vec(0, 0, 0), 0u, Vec(1, 0, 0));
  EXPECT_EQ("Bad arguments", Error());
  // A target due north on the ground, seen level looking north.
  qmSend(ctx, b, kHeadingPitchDistance, "@@@", Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 1, 0));
  ASSERT_EQ("", Error());
  // The result's z is the distance, here the chord of one degree, about 111 km.
  EXPECT_NEAR(GeodesicChord(0, 0, 0, 1), VectorResult()->z, 1e-3);
  qmSend(ctx, b, kArcPoint, "fffff", 0.0, 0.0, 90.0, 0.0, 30.0);
  EXPECT_NEAR(30.0, VectorResult()->x, 1e-9);
  EXPECT_NEAR(0.0, VectorResult()->y, 1e-9);
}

TEST_F(Scripting, SimplifyMetersKeepsWhatTheToleranceNeeds) {
  qmHandle b = Make(qmBase::classTag);
  qmHandle h = Make(qmVertexArray::classTag);
  auto* array = static_cast<qmVertexArray*>(APIManager::objectForHandle(h));
  // Ten points on one straight line, in radians and about 1.4 km apart: a 1 m tolerance needs just
  // the two ends.
  for (int i = 0; i < 10; ++i) array->points.push_back(Vector2<double>(i * 1e-4, i * 2e-4));
  qmSend(ctx, b, kSimplify, "@f", h, 1.0);
  ASSERT_EQ("", Error());
  ASSERT_EQ(2u, array->points.size());
  EXPECT_DOUBLE_EQ(9 * 1e-4, array->points[1].x);
  // A corner of 637 m survives a 10 m tolerance, not a 1000 m one.
  array->points = {{0, 0}, {5e-4, 1e-4}, {1e-3, 0}};
  qmSend(ctx, b, kSimplify, "@f", h, 10.0);
  EXPECT_EQ(3u, array->points.size());
  qmSend(ctx, b, kSimplify, "@f", h, 1000.0);
  EXPECT_EQ(2u, array->points.size());
  array->points = {{0, 0}, {1, 1}};
  qmSend(ctx, b, kSimplify, "@f", h, 1e9);
  EXPECT_EQ(2u, array->points.size());
  qmSend(ctx, b, kSimplify, "@f", Vec(0, 0, 0), 1.0);
  EXPECT_EQ("Parameter is not a qmVertexArray!", Error());
}

// The NMEA checksum is the XOR of the characters between $ and *, as two upper-case hex digits.
// For the body AB, 0x41 ^ 0x42 = 0x03 gives $AB*03.
std::string Sentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

TEST_F(Scripting, ParseTurnsGoodFixesIntoATrack) {
  filetest::TempDir dir;
  // Two points come out of these seven sentences: one for the place that RMC and GGA both give for
  // 12:35:19, and one for the last GGA.
  std::string log = Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                    Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                    Sentence("GPGGA,123520,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,") +  // no fix
                    Sentence("GPGGA,123521,4807.038,N,01131.000,E,1,02,0.9,545.4,M,46.9,M,,") +  // 2 satellites
                    "$GPGGA,123522,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n" +   // bad checksum
                    Sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") +
                    Sentence("GPGGA,123523,3352.100,S,15112.500,W,2,05,1.2,10.0,M,0,M,,");
  // Long enough to cross the 4096-byte blocks.
  std::string big;
  for (int i = 0; i < 60; ++i) big += log;
  filetest::WriteFile(dir / "track.nmea", big);
  qmHandle n = Make(qmNMEA::classTag);
  qmSend(ctx, n, kParse, "*", (dir / "track.nmea").c_str());
  ASSERT_EQ("", Error());
  auto* track = dynamic_cast<qmVertexArray*>(Result());
  ASSERT_NE(nullptr, track);
  ASSERT_EQ(120u, track->points.size());
  // The field is degrees and minutes run together: 01131.000 is 11 degrees 31 minutes, 11.51667
  // degrees or 0.201004 radians.
  EXPECT_NEAR(0.201004, track->points[0].x, 1e-6);
  EXPECT_NEAR(0.839805, track->points[0].y, 1e-6);
  EXPECT_NEAR(-(151 + 12.5 / 60) * M_PI / 180, track->points[1].x, 1e-9);
  EXPECT_NEAR(-(33 + 52.1 / 60) * M_PI / 180, track->points[1].y, 1e-9);

  // Nothing that blocks or never ends is read: a FIFO, /dev/zero, a folder.
  ASSERT_EQ(0, mkfifo((dir / "fifo.nmea").c_str(), 0600));
  // Opening a FIFO that has no writer blocks, so a reader that opened before checking would hang
  // here instead of failing.
  for (const std::string& path : {dir / "missing.nmea", dir / "fifo.nmea", std::string("/dev/zero"), dir.path()}) {
    qmSend(ctx, n, kParse, "*", path.c_str());
    EXPECT_EQ("Could not open file.", Error()) << path;
  }
}

// Global because Heard is a plain function that can capture nothing; the probe test clears it
// first.
std::vector<std::vector<double>> g_heard;
bool Heard(unsigned context, unsigned, unsigned object) {
  auto* v = static_cast<qmVector*>(APIManager::objectForHandle(object));
  g_heard.push_back({v->x, v->y, v->z});
  (void)context;
  return true;
}

TEST_F(Scripting, ProbeFollowsDeeperTilesOverItsPoint) {
  qmHandle h = Make(qmAutoElevation::classTag);
  auto* probe = static_cast<qmAutoElevation*>(APIManager::objectForHandle(h));
  probe->longitude = 0.2;
  probe->latitude = 0.8;
  qmCallback cb;
  // The callback lives on the stack, so the test holds a reference of its own; once the probe lets
  // go, the count must be back at that one.
  cb.retain();
  cb.setInfo(&Heard, static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx)), 7);
  probe->setCallback(&cb);
  g_heard.clear();
  const double ground = 1.0 + 100.0 / kR;
  auto elevation = [&](double, double) { return ground; };
  const AABR<double> over(0.1, 0.7, 0.3, 0.9), beside(0.3, 0.7, 0.5, 0.9);
  EXPECT_TRUE(probe->Update(5, over, elevation));
  EXPECT_FALSE(probe->Update(5, over, elevation));   // not deeper
  EXPECT_FALSE(probe->Update(6, beside, elevation)); // not over the point
  EXPECT_TRUE(probe->Update(6, AABR<double>(0.2, 0.8, 0.25, 0.85), elevation));  // bounds count
  EXPECT_EQ(6, probe->level);
  ASSERT_EQ(2u, g_heard.size());
  EXPECT_NEAR(0.2 * 180 / M_PI, g_heard[1][0], 1e-9);
  EXPECT_NEAR(0.8 * 180 / M_PI, g_heard[1][1], 1e-9);
  EXPECT_NEAR(100.0, g_heard[1][2], 1e-6);
  // A terrain node of depth 7 over the point, without a grid: its top.
  base::ENode node;
  node.m_level = 7;
  node.m_region = AABR<double>(0.15, 0.75, 0.25, 0.85);
  node.m_elevation = Range<double>(1.0, 1.0 + 250.0 / kR);
  EXPECT_FALSE(probe->Update(nullptr));
  EXPECT_TRUE(probe->Update(&node));
  EXPECT_EQ(7, probe->level);
  EXPECT_NEAR(250.0, g_heard.back()[2], 1e-6);
  EXPECT_FALSE(probe->Update(&node));
  probe->latitude = NAN;
  // Level 9 is deeper and the box covers every longitude and latitude in radians, so the NaN
  // latitude is the one reason to refuse.
  EXPECT_FALSE(probe->Update(9, AABR<double>(-4, -2, 4, 2), elevation));
  probe->latitude = 0.8;
  qmSend(ctx, h, kGetPosition, "");
  EXPECT_NEAR(250.0, VectorResult()->z, 1e-6);
  probe->setCallback(nullptr);
  EXPECT_EQ(1, cb.retainCount());
}

}  // namespace
