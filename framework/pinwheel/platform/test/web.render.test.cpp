// The web view as `quillmoor app --headless` shows it on the sample world,
// with a real page no one here wrote (zlib's usage example and the C file it
// links to, from zlib1g-dev's examples) served by a real nginx on loopback
// as the click-through host. Driven as a person would: a hold on the article
// icon opens the page whole, scaled to fit (back inactive), a tap on its
// "zpipe.c" link opens the C file, wrapped at the view's width (back
// active), a tap on back returns to the page; a double tap zooms to the
// block under it, drawn afresh at that size, and a drag moves it both ways;
// forward opens the C file again, and Done returns to the globe, which
// still turns. Each picture is
// compared with an expected image beside this test (QM_UPDATE_EXPECTED=1
// rewrites them for a person to look at). nginx is a test peer: missing, the
// test fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/platform/test/app.run.h"

namespace {

// The page is drawn on the CPU and shown as one texture: repeated runs give
// the same pixels; 4 of 255 for another Mesa's rounding, 0.2 % of pixels.
const rendertest::Tolerance kTolerance = {4, 0.002};
const char kExamples[] = "/usr/share/doc/zlib1g-dev/examples/";

using apptest::Shot;

TEST(WebRender, ARealPageItsLinkAndBackAsTapped) {
  test::NginxPeer nginx;
  nginx.AddServerConfig("location = /click { try_files /zlib_how.html =404; }");
  ASSERT_TRUE(nginx.Start());
  for (const char* name : {"zlib_how.html", "zpipe.c"}) {
    const std::string bytes = filetest::ReadFile(std::string(kExamples) + name);
    ASSERT_FALSE(bytes.empty()) << kExamples << name << " is missing (zlib1g-dev)";
    filetest::WriteFile(nginx.www() + "/" + name, bytes);
  }
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  filetest::TempDir dir;
  const std::string shots = dir.path();
  // Bogota's article icon lies at the view's centre once the flight to the
  // fix there has settled. The page declares no viewport: it opens whole,
  // scaled to fit, where its "zpipe.c" link lies at (127, 64); back is the
  // toolbar's first button, Done its last. Back on the page, a double tap
  // on its first paragraph zooms to that block: the body's running text, as
  // wide as the page, is read at 1x with its left edge at the view's; a
  // drag then moves it both ways.
  filetest::WriteFile(dir / "s.script",
                      "location -61.5167 10.6667\nkey locate\nsettle\n"
                      "hold 160 230 1.0\nwait 2\nsettle\nprint views\nshot " + shots + "/page.png\n"
                      "tap 127 64\nwait 2\nsettle\nprint views\nshot " + shots + "/linked.png\n"
                      "tap 24 438\nwait 2\nsettle\nprint views\nshot " + shots + "/back.png\n"
                      "doubletap 60 40\nsettle\nshot " + shots + "/zoomed.png\n"
                      "drag 250 300 100 150 10\nsettle\nshot " + shots + "/panned.png\n"
                      "tap 72 438\nwait 2\nsettle\n"
                      "tap 290 438\nwait 2\nsettle\nprint views\nprint camera\n"
                      "drag 160 200 260 200 10\nsettle\nprint camera\n");
  std::string out;
  ASSERT_EQ(apptest::RunApp(dir, {"--script", dir / "s.script", "--set", "click_host=" + host}, &out), 0) << out;

  const std::string page = host + "/click?layer=wikipedia&label=Bogota";
  // A link, back and forward clicked each print the view's line at once,
  // as the keys do.
  const std::string views[] = {
      "views: 4 Web: " + page + " [back-inactive forward-inactive Done]\n",
      "webview: " + host + "/zpipe.c\nview: 4 Web: " + host + "/zpipe.c [back forward-inactive Done]\n",
      "views: 4 Web: " + host + "/zpipe.c [back forward-inactive Done]\n",
      "webview: " + page + "\nview: 4 Web: " + page + " [back-inactive forward Done]\n",
      "views: 4 Web: " + page + " [back-inactive forward Done]\n",
      "webview: " + host + "/zpipe.c\nview: 4 Web: " + host + "/zpipe.c [back forward-inactive Done]\n",
      "views: 0 Quillmoor",
  };
  size_t at = 0;
  for (const std::string& view : views) {
    at = out.find(view, at);
    ASSERT_NE(at, std::string::npos) << "no \"" << view << "\" in order in\n" << out;
  }
  // The globe turns again after Done.
  const size_t camera1 = out.find("camera: ", at), camera2 = out.find("camera: ", camera1 + 1);
  ASSERT_NE(camera2, std::string::npos) << out;
  EXPECT_NE(out.substr(camera1, out.find('\n', camera1) - camera1),
            out.substr(camera2, out.find('\n', camera2) - camera2));

  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/page.png"), "web_page", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/linked.png"), "web_page_linked", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/back.png"), "web_page", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/zoomed.png"), "web_page_zoomed", kTolerance));
  EXPECT_TRUE(rendertest::MatchesExpected(Shot(shots + "/panned.png"), "web_page_panned", kTolerance));
}

}  // namespace
