// The application's drawn views as `quillmoor app --headless` shows them on
// the sample world, driven as a person would: taps on what is drawn. One run
// of the program (it starts once per process) and its shots, each compared
// with an expected image beside this test (QM_UPDATE_EXPECTED=1 rewrites
// them for a person to look at):
// - the settled globe with the toolbar: locate disabled (no fix yet), the
//   view button disabled (too high), info;
// - the same after a fix: locate enabled, nothing else changed;
// - the settings after a tap on the drawn info button: "Config", the back
//   button, "About" with its disclosure, the three switches on, dark text
//   without a rim on the white cells;
// - the settings after a tap on the "City Names" switch: that switch off,
//   and the "ppl" layer off as its row reads it from the layer; the same
//   picture while a finger is down on "About" (no selection highlight);
// - the about screen when it comes up: the navigation bar titled "About"
//   with its back button over the about image; a tap on it returns to the
//   settings, one on the back button to the globe.
// Tolerances as for the application's other pictures: repeated runs give
// the same pixels; 4 of 255 for another Mesa's rounding, 0.2 % of pixels
// for the silhouette's and lines' edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/platform/test/app.run.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};

using apptest::Shot;

TEST(ScreensRender, ToolbarSettingsAndAboutAsTapped) {
  filetest::TempDir dir;
  const std::string shots = dir.path();
  // Points of the drawn toolbar (info: its fourth flexible space to the
  // right), of the "City Names" switch, of the "About" row and of the back
  // button.
  filetest::WriteFile(dir / "s.script", "settle\nshot " + shots + "/globe.png\n"
                                        "location 5.3136 52.85\nwait 2\nshot " + shots + "/globe-fix.png\n"
                                        "tap 252 440\nwait 2\nshot " + shots + "/settings.png\n"
                                        "tap 272 236\nwait 2\nprint views\nshot " + shots + "/cities-off.png\n"
                                        "down 160 106\nwait 2\nshot " + shots + "/about-pressed.png\n"
                                        "up 160 106\nwait 2\nshot " + shots + "/about.png\n"
                                        "tap 100 300\nwait 2\nprint views\n"
                                        "tap 30 22\nwait 2\nprint views\n");
  std::string out;
  ASSERT_EQ(apptest::RunApp(dir, {"--script", dir / "s.script"}, &out), 0) << out;

  // Each view as its model announces it: the switch tapped turned the
  // cities' layer off (the row reads the "ppl" layer's own state), the tap
  // on the about screen went back to the settings, back to the globe.
  const char* const views[] = {
      "view: 1 Settings: Borders on, City Names on, Wikipedia Articles on\n",
      "views: 1 Settings: Borders on, City Names off, Wikipedia Articles on\n",
      "view: 2 About\n",
      "views: 1 Settings: Borders on, City Names off, Wikipedia Articles on\n",
      "views: 0 Quillmoor [locate view-down-disabled info]",
  };
  size_t at = 0;
  for (const char* view : views) {
    at = out.find(view, at);
    ASSERT_NE(at, std::string::npos) << "no \"" << view << "\" in order in\n" << out;
  }
  EXPECT_NE(out.find("toolbar: locate-disabled view-down-disabled info\n"), std::string::npos) << out;
  EXPECT_NE(out.find("toolbar: locate view-down-disabled info\n"), std::string::npos) << out;

  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/globe.png"), "screens_globe_toolbar", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/globe-fix.png"), "screens_globe_toolbar_fix", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/settings.png"), "screens_settings", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/cities-off.png"), "screens_settings_cities_off", kTolerance));
  // A pressed cell has no selection highlight: the picture stays as it was.
  EXPECT_TRUE(
      rendertest::MatchesExpected(Shot(shots + "/about-pressed.png"), "screens_settings_cities_off", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/about.png"), "screens_about", kTolerance));
}

}  // namespace
