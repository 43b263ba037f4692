// The location service's stand-in: the command-line fix, the 100 m distance
// filter, and the replay of real receiver logs read by qmNMEA.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/location.source.h"
#include "quillmoor/base/base.h"

namespace {

using platform::Fix;
using platform::LocationSource;

const std::string kLogs = QM_SOURCE_CACHE_DIR "/gpsd/";

// The test's own great-circle distance: the spherical law of cosines on the
// same sphere, so it does not share the source's formula.
double Metres(const Fix& a, const Fix& b) {
  const double r = M_PI / 180;
  const double c = std::sin(a.lat * r) * std::sin(b.lat * r) +
                   std::cos(a.lat * r) * std::cos(b.lat * r) * std::cos((b.lon - a.lon) * r);
  return 6372795.0 * std::acos(std::min(1.0, c));
}

class Location : public testing::Test {
 protected:
  void SetUp() override {
    qmInitCore();
    base::Initialize();
    ctx = qmCreateContext();
  }
  std::vector<Fix> Track(const std::string& log) {
    std::vector<Fix> track;
    std::string error;
    EXPECT_TRUE(platform::ReadNmeaTrack(ctx, kLogs + log, &track, &error))
        << error << " (run bash scripts/fetch-sources.sh)";
    qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
    return track;
  }
  qmHandle ctx = 0;
  std::vector<std::pair<int, Fix>> delivered;  // tick, fix
  int tick = 0;
  LocationSource source{[this](const Fix& f) { delivered.push_back({tick, f}); }};
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i, ++tick) source.Tick();
  }
};

// The boat on the IJsselmeer: one fix a second from the first tick, thinned
// to those at least 100 m from the last one delivered.
TEST_F(Location, BoatLogIsReplayedAtOneHertzThroughTheDistanceFilter) {
  const std::vector<Fix> track = Track("bundg_zeus_9.log");
  ASSERT_EQ(track.size(), 138u);
  std::vector<size_t> kept = {0};
  for (size_t i = 1; i < track.size(); ++i)
    if (Metres(track[kept.back()], track[i]) >= 100.0) kept.push_back(i);
  ASSERT_GT(kept.size(), 2u);
  ASSERT_LT(kept.size(), track.size());

  source.SetTrack(track, false);
  Run(int(track.size()) * LocationSource::kTicksPerFix);
  EXPECT_TRUE(source.ReplayDone());
  ASSERT_EQ(delivered.size(), kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(delivered[k].first, int(kept[k]) * LocationSource::kTicksPerFix) << k;
    EXPECT_EQ(delivered[k].second.lon, track[kept[k]].lon) << k;
    EXPECT_EQ(delivered[k].second.lat, track[kept[k]].lat) << k;
  }
  EXPECT_NEAR(delivered[0].second.lat, 52.850156667, 1e-8);
  EXPECT_NEAR(delivered[0].second.lon, 5.313620000, 1e-8);
}

// A log without a usable fix gives an empty track and delivers nothing; a
// missing log is named.
TEST_F(Location, EmptyAndMissingLogs) {
  EXPECT_TRUE(Track("firefly-II.log").empty());
  std::vector<Fix> track;
  std::string error;
  EXPECT_FALSE(platform::ReadNmeaTrack(ctx, kLogs + "no-such.log", &track, &error));
  EXPECT_EQ(error, kLogs + "no-such.log: cannot be read: No such file or directory");
  EXPECT_FALSE(platform::ReadNmeaTrack(ctx, "/dev/zero", &track, &error));
  EXPECT_EQ(error, "/dev/zero: expected a regular file, found a character device");
}

// The command line's fix comes at the first tick; a replay that waits for
// the script starts at its command; fixes offered directly pass the same
// filter (99 m dropped, 101 m delivered).
TEST_F(Location, StartFixWaitingReplayAndTheFilterEdge) {
  const double metre = 180 / (M_PI * 6372795.0);  // degrees of latitude
  source.SetStartFix({5.0, 52.0, 10.0});
  source.SetTrack({{5.0, 52.0 + 500 * metre, 0}, {5.0, 52.0 + 1000 * metre, 0}}, true);
  Run(100);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].first, 0);
  EXPECT_EQ(delivered[0].second.alt, 10.0);

  source.Offer({5.0, 52.0 + 99 * metre, 0});
  EXPECT_EQ(delivered.size(), 1u);
  source.Offer({5.0, 52.0 + 101 * metre, 0});
  EXPECT_EQ(delivered.size(), 2u);

  source.StartReplay();
  Run(LocationSource::kTicksPerFix + 1);
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_EQ(delivered[2].first, 100);
  EXPECT_EQ(delivered[3].first, 100 + LocationSource::kTicksPerFix);
}

TEST(LocationOption, ParsedOrRefusedNamingThePart) {
  const struct {
    const char* text;
    bool ok;
    Fix fix;
    const char* error;
  } cases[] = {
      {"-61.5,10.65", true, {-61.5, 10.65, 0}, ""},
      {"5.31,52.85,4000", true, {5.31, 52.85, 4000}, ""},
      {"180,-90", true, {180, -90, 0}, ""},
      {"5.31", false, {}, "--location expects LON,LAT[,ALT], found \"5.31\""},
      {"1,2,3,4", false, {}, "--location expects LON,LAT[,ALT], found \"1,2,3,4\""},
      {"180.5,0", false, {}, "--location: expected a longitude from -180 to 180, found \"180.5\""},
      {"0,nan", false, {}, "--location: expected a latitude from -90 to 90, found \"nan\""},
      {"0,,1", false, {}, "--location: expected a latitude from -90 to 90, found \"\""},
      {"0,0,1e999", false, {}, "--location: expected an altitude in metres from -12000 to 1e8, found \"1e999\""},
      {"0 ,0", false, {}, "--location: expected a longitude from -180 to 180, found \"0 \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fix fix;
    std::string error;
    EXPECT_EQ(platform::ParseLocationOption(c.text, &fix, &error), c.ok);
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      EXPECT_EQ(fix.lon, c.fix.lon);
      EXPECT_EQ(fix.lat, c.fix.lat);
      EXPECT_EQ(fix.alt, c.fix.alt);
    }
  }
}

}  // namespace
