// qmNMEA on real receiver logs from gpsd's test suite (fetched with the
// sample world's sources by scripts/fetch-sources.sh --test), checked
// against gpsd's own decoding of the same logs (the ".chk" files).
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
#include "quillmoor/base/test/ubx.frame.h"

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

// The warnings logged on channel "nmea".
std::vector<std::string> NmeaWarnings() {
  std::vector<std::string> found;
  for (const filetest::LogLine& l : filetest::Logged())
    if (l.src == "nmea") found.push_back(l.msg);
  return found;
}

// An Ashtech receiver's log: NMEA sentences with the receiver's binary
// $PASHR,MCA records between them (their bytes break lines anywhere). The
// five GPGGA fixes are read where gpsd put them, and what lies between the
// sentences is named in one warning; counts measured on the log.
TEST_F(GpsdLogs, BinaryRecordsBetweenSentencesAreReadPast) {
  const std::string log = kLogs + "ac12_binary.log";
  qmVertexArray* track = Parse(log);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->points.size(), 5u);
  const std::vector<Fix> gpsd = GpsdFixes(log + ".chk");
  ASSERT_EQ(gpsd.size(), 7u);
  for (size_t i = 0; i < track->points.size(); ++i) EXPECT_LT(MetresToNearest(*track, i, gpsd), 1.0) << "fix " << i;
  EXPECT_NEAR(track->points[0].y * kToDegrees, 20.629335333, 1e-8);
  EXPECT_NEAR(track->points[0].x * kToDegrees, -87.067895500, 1e-8);
  EXPECT_EQ(NmeaWarnings(), std::vector<std::string>{log + ": read past 0 lines longer than 4096 bytes and " +
                                                     "4 stretches of binary data\n"});
}

// The boat's log as a u-blox receiver would interleave it: a UBX frame
// after every sentence, one of them larger than a line may be, a line of
// text longer than the bound, and every line ended by CR alone. The track is
// the plain log's, point for point.
TEST_F(GpsdLogs, UbxFramesLongLinesAndCrLineEndsLeaveTheTrackAsItWas) {
  const std::string plain = kLogs + "bundg_zeus_9.log";
  qmVertexArray* expected = Parse(plain);
  ASSERT_NE(expected, nullptr);
  ASSERT_EQ(expected->points.size(), 138u);
  EXPECT_TRUE(NmeaWarnings().empty()) << "a plain log gives no warning";

  const std::string text = filetest::ReadFile(plain);
  std::string mixed;
  size_t lines = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    mixed += text.substr(start, end - start) + "\r";
    if (lines == 2000) mixed += std::string(5000, 'x') + "\r";
    mixed += ubxtest::Frame(0x01, 0x07, ubxtest::Payload(lines == 1000 ? 6000 : 92));  // NAV-PVT
    ++lines;
    start = end + 2;
  }
  filetest::TempDir dir;
  const std::string log = dir / "boat.ubx.log";
  filetest::WriteFile(log, mixed);
  filetest::Logged().clear();
  qmVertexArray* track = Parse(log);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->points.size(), expected->points.size());
  for (size_t i = 0; i < track->points.size(); ++i) {
    EXPECT_EQ(track->points[i].x, expected->points[i].x) << "fix " << i;
    EXPECT_EQ(track->points[i].y, expected->points[i].y) << "fix " << i;
  }
  // A stretch after each sentence and one before the first: the header's 8
  // comment lines are no sentences, so their frames make one stretch.
  EXPECT_EQ(NmeaWarnings(), std::vector<std::string>{log + ": read past 1 line longer than 4096 bytes and " +
                                                     std::to_string(lines - 7) + " stretches of binary data\n"});
}

// The warning counts in words, one of each as one: the boat's log with long
// lines before it and a binary byte after its last sentence.
TEST_F(GpsdLogs, TheWarningSaysOneLineAndOneStretchInTheSingular) {
  const std::string text = filetest::ReadFile(kLogs + "bundg_zeus_9.log");
  const struct {
    int long_lines;
    bool binary_end;
    const char* counts;
  } cases[] = {
      {1, true, "1 line longer than 4096 bytes and 1 stretch of binary data"},
      {2, false, "2 lines longer than 4096 bytes and 0 stretches of binary data"},
  };
  filetest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counts);
    std::string bytes;
    for (int i = 0; i < c.long_lines; ++i) bytes += std::string(5000, 'x') + "\r\n";
    bytes += text + (c.binary_end ? "\x01" : "");
    const std::string log = dir / "boat.log";
    filetest::WriteFile(log, bytes);
    filetest::Logged().clear();
    ASSERT_NE(Parse(log), nullptr);
    EXPECT_EQ(NmeaWarnings(), std::vector<std::string>{log + ": read past " + c.counts + "\n"});
  }
}

}  // namespace
