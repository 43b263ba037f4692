// The web view's screen over a real nginx on loopback, without drawing: a
// finger on the page drags it or taps a link (the WebView's history grows),
// the toolbar follows the history, and Done (the view hidden) ends a load a
// trickling server would keep going. nginx and its echo module are test
// peers: missing, the test fails.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/pinwheel/platform/web.screen.h"

namespace {

using platform::WebScreen;

struct Views : platform::ViewChangeListener {
  void ChangeToView(int to, int) override { shown = to; }
  int shown = -1;
};

// Ticks until the page has come (the loader's own time-outs bound it; this
// only keeps a broken loader from hanging the test).
void TickUntilLoaded(WebScreen& screen) {
  const auto start = std::chrono::steady_clock::now();
  do {
    screen.Tick();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (screen.Busy());
}

std::string Images(const WebScreen& screen) {
  std::string names;
  for (const platform::ToolbarItem& item : screen.Bar().Items())
    names += (item.kind == platform::ToolbarItem::kImageButton ? item.image : item.text) + (item.action ? "" : "*") + " ";
  return names;
}

TEST(WebScreen, DragScrollsATapFollowsALinkAndDoneEndsALoad) {
  test::NginxPeer nginx;
  nginx.LoadEchoModule();
  std::string trickle = "default_type text/html; chunked_transfer_encoding off; echo -n \"<p>\"; echo_flush;\n";
  for (int i = 0; i < 60; ++i) trickle += "echo_sleep 1; echo -n x; echo_flush;\n";
  nginx.AddServerConfig("location = /trickle { " + trickle + "}");
  ASSERT_TRUE(nginx.Start());
  std::string page = "<p><a href=\"second.html\">second</a></p>";
  for (int i = 0; i < 80; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  filetest::WriteFile(nginx.www() + "/first.html", page);
  filetest::WriteFile(nginx.www() + "/second.html", "<p>the second page</p>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());

  std::ostringstream out;
  Views views;
  platform::WebView web(&out, "", &views);
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  WebScreen screen(&web, page::Stylesheet{filetest::ReadFile(QM_PAGE_STYLESHEET)}, &fonts,
                   page::LoaderLimits{2u << 20, 60});
  web.NavigateTo("about:blank");
  web.NavigateTo(host + "/first.html");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
  EXPECT_EQ(Images(screen), "arrow_left_disabled* arrow_right_disabled* * Done ");

  // A finger moved 150 pixels up scrolls the page by as much, less the
  // first move that stayed within the slop of a tap.
  EXPECT_FALSE(screen.Press(160, 300));
  EXPECT_FALSE(screen.Drag(160, 297, 0, -3));
  EXPECT_TRUE(screen.Drag(160, 150, 0, -147));
  EXPECT_FALSE(screen.Release(160, 150));
  EXPECT_EQ(screen.Page().Scroll(), 147);
  EXPECT_EQ(web.Current(), host + "/first.html");  // a drag follows no link
  EXPECT_TRUE(screen.Drag(0, 0, 0, 10) == false);  // no finger down: nothing

  // Back at the top, a tap on the link (the first line of the page).
  screen.Press(160, 100);
  screen.Drag(160, 300, 0, 200);
  screen.Release(160, 300);
  EXPECT_EQ(screen.Page().Scroll(), 0);
  screen.Press(30, 25);
  screen.Release(30, 25);
  TickUntilLoaded(screen);  // the page worker names the link
  EXPECT_EQ(web.Current(), host + "/second.html");
  TickUntilLoaded(screen);
  EXPECT_EQ(Images(screen), "arrow_left arrow_right_disabled* * Done ");
  EXPECT_NE(out.str().find("webview: " + host + "/second.html\n"), std::string::npos) << out.str();

  // A load that would take a minute ends at once when the view goes.
  web.NavigateTo(host + "/trickle");
  screen.Tick();
  EXPECT_TRUE(screen.Busy());
  web.Done();
  EXPECT_EQ(views.shown, 0);
  screen.Hidden();
  EXPECT_FALSE(screen.Busy());
  EXPECT_FALSE(screen.Tick());
}

}  // namespace
