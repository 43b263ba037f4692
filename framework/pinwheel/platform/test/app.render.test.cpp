// The application's pictures as `quillmoor app --headless` renders them on
// the sample world, compared with expected images beside this test
// (QM_UPDATE_EXPECTED=1 rewrites them for a person to look at):
// - the start-up flight after a `--location` fix at the first frame: it ends
//   over the fix (Europe), not over the default point (North America); the
//   toolbar over the bottom 40 points, locate enabled by the fix, the view
//   button disabled (the camera is too high for the near-ground view);
// - the tour's last frame: the receiver log replayed, the flight to its last
//   fix and the near-ground view there, 4000 m over the IJsselmeer (water,
//   the horizon, blue sky, the fog toward it), the toolbar's view button
//   showing "view-right".
// The program runs in this test's process (each case in its own), so the
// frame compared is the one it captured last.
//
// Tolerances, as for the engine's start (shell/test/app.render.test.cpp):
// repeated runs here give the same pixels (the clock is the settable one);
// 4 of 255 per pixel for another Mesa's rounding of the imagery's
// filtering, and 0.2 % of the pixels for the silhouette's edge and the
// one-pixel border lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/platform/test/app.run.h"
#include "framework/pinwheel/test/globe.frames.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};

// Runs the application headless on the sample world in a fresh home with the
// options given; its exit status, with what it printed in `out`.
using apptest::RunApp;

// The camera line the program prints last: "camera: lon,lat,alt,heading,
// pitch,roll fov F".
std::string LastCamera(const std::string& out) {
  const size_t at = out.rfind("camera: ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(AppRender, StartUpFlightEndsOverTheFixAtTheFirstFrame) {
  filetest::TempDir dir;
  std::string out;
  ASSERT_EQ(RunApp(dir, {"--location", "5.3136,52.85"}, &out), 0) << out;
  EXPECT_EQ(LastCamera(out), "camera: 5.313600,52.849998,15000000.0,0.0000,-89.9999,0.0000 fov 53.00");
  const rendertest::Frame frame = globetest::CapturedFrame();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 460);
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "app_start_at_fix", kTolerance));
}

TEST(AppRender, TourEndsNearTheGroundOverTheIJsselmeer) {
  filetest::TempDir dir;
  // The tour's last steps: the replay (one fix a second over the log's 138),
  // the flight to the last fix delivered, the near-ground view there.
  filetest::WriteFile(dir / "near.script", "nmea\nwait 3450\nkey locate\nsettle\nkey view\nsettle\nprint camera\n");
  std::string out;
  ASSERT_EQ(RunApp(dir,
                   {"--nmea", QM_SOURCE_CACHE_DIR "/gpsd/bundg_zeus_9.log", "--script", dir / "near.script"},
                   &out),
            0)
      << out;
  const size_t last_fix = out.rfind("location: ");
  ASSERT_NE(last_fix, std::string::npos) << out;
  double lon = 0, lat = 0, cam_lon = 0, cam_lat = 0, alt = 0, heading = 0, pitch = 0, roll = 0, fov = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + last_fix, "location: %lf,%lf", &lon, &lat), 2);
  ASSERT_EQ(std::sscanf(LastCamera(out).c_str(), "camera: %lf,%lf,%lf,%lf,%lf,%lf fov %lf", &cam_lon, &cam_lat, &alt,
                        &heading, &pitch, &roll, &fov),
            7)
      << out;
  EXPECT_NEAR(cam_lon, lon, 0.001);
  EXPECT_NEAR(cam_lat, lat, 0.001);
  EXPECT_NEAR(alt, 4000, 1);
  EXPECT_NEAR(pitch, -20, 0.01);
  EXPECT_NEAR(fov, 53, 0.01);
  const rendertest::Frame frame = globetest::CapturedFrame();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 460);
  EXPECT_TRUE(rendertest::MatchesExpected(frame, "app_near_ground", kTolerance));
}

}  // namespace
