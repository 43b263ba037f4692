// qmNMEA on real receiver logs from gpsd's test suite (fetched with the
// sample world's sources by scripts/fetch-sources.sh), checked against
// gpsd's own decoding of the same logs (the ".chk" files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/api/context.h"
#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/api/registry.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/base.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/base/scripting/vertex.array.h"

namespace {

enum { kParse = 1 };
const std::string kLogs = QM_SOURCE_CACHE_DIR "/gpsd/";

struct Fix {
  double lat, lon;  // degrees
};

// The positions gpsd reported ("TPV" lines with "lat" and "lon").
std::vector<Fix> GpsdFixes(const std::string& chk) {
  std::ifstream in(chk);
  std::vector<Fix> fixes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 15, "{\"class\":\"TPV\",") != 0) continue;
    size_t lat = line.find("\"lat\":"), lon = line.find("\"lon\":");
    if (lat == std::string::npos || lon == std::string::npos) continue;
    fixes.push_back({std::stod(line.substr(lat + 6)), std::stod(line.substr(lon + 6))});
  }
  return fixes;
}

const double kToDegrees = 180.0 / M_PI;

// How far (metres, on the sphere of computeDistance) the track point `i`
// lies from the nearest position gpsd reported.
double MetresToNearest(const qmVertexArray& track, size_t i, const std::vector<Fix>& gpsd) {
  const double lon = track.points[i].x * kToDegrees, lat = track.points[i].y * kToDegrees;
  double nearest = 1e30;
  for (const Fix& f : gpsd)
    nearest = std::min(nearest, std::hypot(lat - f.lat, (lon - f.lon) * std::cos(lat / kToDegrees)));
  return nearest * 6372795.0 / kToDegrees;
}

class GpsdLogs : public testing::Test {
 protected:
  void SetUp() override {
    qmInitCore();
    base::Initialize();
    ctx = qmCreateContext();
    filetest::CaptureLog();
  }
  // The track qmNMEA parses from `log`; fails the test when there is none.
  qmVertexArray* Parse(const std::string& log) {
    EXPECT_TRUE(filetest::Exists(log)) << log << " is missing: run bash scripts/fetch-sources.sh";
    qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmNMEA::classTag);
    qmHandle n = qmGeti(ctx, ctx, QM_ATTR_RESULT);
    qmSend(ctx, n, kParse, "*", log.c_str());
    auto* c = static_cast<qmAPIContext*>(APIManager::objectForHandle(ctx));
    EXPECT_FALSE(c->hasError()) << c->errorMessage().c_str();
    return dynamic_cast<qmVertexArray*>(APIManager::objectForHandle(qmGeti(ctx, ctx, QM_ATTR_RESULT)));
  }
  qmHandle ctx = 0;
};

// A moving boat: 138 GPGGA fixes, all with a good checksum, a fix and 12
// satellites. Each lies within a metre of a position gpsd reported, and 110
// are exactly one of them (gpsd reports per cycle, where a later sentence of
// the cycle may move the position a little); measured on the logs.
TEST_F(GpsdLogs, MovingBoatGivesEveryFixWhereGpsdPutsIt) {
  qmVertexArray* track = Parse(kLogs + "bundg_zeus_9.log");
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->points.size(), 138u);
  const std::vector<Fix> gpsd = GpsdFixes(kLogs + "bundg_zeus_9.log.chk");
  ASSERT_GT(gpsd.size(), 1000u);
  unsigned exact = 0;
  for (size_t i = 0; i < track->points.size(); ++i) {
    const double metres = MetresToNearest(*track, i, gpsd);
    EXPECT_LT(metres, 1.0) << "fix " << i;
    exact += metres < 1e-8 * 6372795.0 / kToDegrees;
  }
  EXPECT_EQ(exact, 110u);
  // IJsselmeer, as the log's header says: 52.85 N, 5.31 E.
  EXPECT_NEAR(track->points[0].y * kToDegrees, 52.850156667, 1e-8);
  EXPECT_NEAR(track->points[0].x * kToDegrees, 5.313620000, 1e-8);
}

// Every GPGGA checksum in this log is wrong: no fix is taken.
TEST_F(GpsdLogs, WrongChecksumsGiveAnEmptyTrack) {
  qmVertexArray* track = Parse(kLogs + "firefly-II.log");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->points.size(), 0u);
}

// An RTK receiver: 72 GPGGA sentences of 86 or 87 characters (longer than
// the standard's 79, within the 100 the sentence reader keeps), each with a
// good checksum, a differential fix and 9 satellites, and 50 GNGGA sentences,
// which are not "GPGGA" and give nothing. Every fix lies where gpsd put it,
// to its nine decimals of a degree; measured on the log.
TEST_F(GpsdLogs, LongRtkSentencesAreKeptAndOtherTalkersIgnored) {
  qmVertexArray* track = Parse(kLogs + "nmea-rtk.log");
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->points.size(), 72u);
  const std::vector<Fix> gpsd = GpsdFixes(kLogs + "nmea-rtk.log.chk");
  ASSERT_EQ(gpsd.size(), 123u);
  for (size_t i = 0; i < track->points.size(); ++i) EXPECT_LT(MetresToNearest(*track, i, gpsd), 0.001) << "fix " << i;
  // The first GPGGA fix, not the GNGGA fixes before it (41.574965910 N).
  EXPECT_NEAR(track->points[0].y * kToDegrees, 41.574970205, 1e-8);
  EXPECT_NEAR(track->points[0].x * kToDegrees, -93.750558641, 1e-8);
}

}  // namespace
