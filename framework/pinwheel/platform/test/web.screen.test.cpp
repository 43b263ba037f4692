// The web view's screen over a real nginx on loopback, without drawing: a
// finger on the page drags it or taps a link (the WebView's history grows),
// the toolbar follows the history, and Done (the view hidden) ends a load a
// trickling server would keep going, and a tapped link opens in the tick
// that names it, unless it is no http: link; a desktop page opens at the fit, is
// pinched, moved and double-tapped, and back returns to where it was read. nginx and its echo module are test
// peers: missing, the test fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/test/web.screen.fixture.h"
#include "framework/pinwheel/platform/web.screen.h"

namespace {

using webtest::ProcessCpuSeconds;
using webtest::TickUntilLoaded;
using WebScreens = webtest::ScreenTest;

std::string Images(const platform::WebScreen& screen) {
  std::string names;
  for (const platform::ToolbarItem& item : screen.Bar().Items())
    names += (item.kind == platform::ToolbarItem::kImageButton ? item.image : item.text) + (item.action ? "" : "*") + " ";
  return names;
}

TEST_F(WebScreens, DragScrollsATapFollowsALinkAndDoneEndsALoad) {
  test::NginxPeer nginx;
  nginx.LoadEchoModule();
  std::string trickle = "default_type text/html; chunked_transfer_encoding off; echo -n \"<p>\"; echo_flush;\n";
  for (int i = 0; i < 60; ++i) trickle += "echo_sleep 1; echo -n x; echo_flush;\n";
  nginx.AddServerConfig("location = /trickle { " + trickle + "}");
  ASSERT_TRUE(nginx.Start());
  std::string page = "<meta name=viewport content=\"width=device-width\"><p><a href=\"second.html\">second</a></p>";
  for (int i = 0; i < 80; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  filetest::WriteFile(nginx.www() + "/first.html", page);
  filetest::WriteFile(nginx.www() + "/second.html", "<p>the second page</p>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());

  web.NavigateTo("about:blank");
  web.NavigateTo(host + "/first.html");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
  EXPECT_EQ(Images(screen), "arrow_left_disabled* arrow_right_disabled* * Done ");

  // A finger moved 150 pixels up scrolls the page by as much: the first
  // move, within a tap's reach, moves nothing until the next one passes it.
  EXPECT_FALSE(screen.Press(160, 300));
  EXPECT_FALSE(screen.Drag(160, 297, 0, -3));
  EXPECT_TRUE(screen.Drag(160, 150, 0, -147));
  EXPECT_FALSE(screen.Release(160, 150));
  EXPECT_EQ(screen.Page().Scroll(), 150);
  EXPECT_EQ(web.Current(), host + "/first.html");  // a drag follows no link
  EXPECT_TRUE(screen.Drag(0, 0, 0, 10) == false);  // no finger down: nothing

  // Back at the top, a tap on the link (the first line of the page).
  screen.Press(160, 100);
  screen.Drag(160, 300, 0, 200);
  screen.Release(160, 300);
  EXPECT_EQ(screen.Page().Scroll(), 0);
  screen.Press(30, 25);
  screen.Release(30, 25);
  // The page worker names the link; the tick that reads its answer opens
  // the page, so the request leaves then and not a tick later.
  for (int i = 0; i < 1200 && web.Current() == host + "/first.html"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen.Tick();
  }
  EXPECT_EQ(web.Current(), host + "/second.html");
  EXPECT_EQ(screen.Page().Address(), web.Current()) << "the link was named but not opened";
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

// Nothing steps an idle page worker while the globe is shown: leaving the
// view ends it. One gone bad while idle (the test build's, which blocks
// SIGXCPU and spins once it drew its page) is ended long before it has
// used 5 s of CPU time, and the next article opens in a fresh worker.
TEST_F(WebScreens, LeavingTheViewEndsItsWorkerAndTheNextArticleOpens) {
  test::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start());
  filetest::WriteFile(nginx.www() + "/spin.html", "<!-- probe: spin once drawn --><p>a page</p>");
  filetest::WriteFile(nginx.www() + "/next.html", "<p>the next article</p>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  page::WorkerOptions options;
  options.program = page::DefaultWorkerProgram() + "_probe";
  platform::WebScreen probed{&web, page::Stylesheet{filetest::ReadFile(QM_PAGE_STYLESHEET)}, &fonts,
                             page::LoaderLimits{2u << 20, 60}, options};
  web.OpenArticle(host + "/spin.html");
  TickUntilLoaded(probed);
  ASSERT_EQ(probed.Page().State(), page::PageView::Shown::kPage) << probed.Page().Error();
  const pid_t spinning = probed.Page().WorkerPid();
  ASSERT_GT(spinning, 0);
  web.Done();
  probed.Hidden();
  bool ended = false;
  double cpu = 0;
  const auto start = std::chrono::steady_clock::now();
  while (cpu < 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    cpu = ProcessCpuSeconds(spinning, &ended);
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended) << "the worker spun on, " << cpu << " s of CPU time, with the globe shown";
  web.OpenArticle(host + "/next.html");
  TickUntilLoaded(probed);
  EXPECT_EQ(probed.Page().State(), page::PageView::Shown::kPage) << probed.Page().Error();
  EXPECT_NE(probed.Page().WorkerPid(), spinning);
}

// The mouse's left button routed by the delegate, as the window routes it:
// a press is a tap while it never goes past 4 pixels from where it went
// down along either axis, however far it wobbles about there, and a drag
// moves the page by all the way the finger went, its first steps too.
TEST_F(WebScreens, ATapIsJudgedByItsDistanceFromThePressAndADragMovesByAllItsTravel) {
  test::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start());
  std::string page = "<meta name=viewport content=\"width=device-width\"><p><a href=\"second.html\">second</a></p>";
  for (int i = 0; i < 80; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  filetest::WriteFile(nginx.www() + "/first.html", page);
  filetest::WriteFile(nginx.www() + "/second.html", "<p>the second page</p>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  web.NavigateTo(host + "/first.html");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();

  std::ostringstream lines;
  platform::AppDelegate delegate(&lines, "http://click.example", "");
  platform::ScreenHost screens(nullptr);
  screens.Register(platform::kWebView, &screen);
  delegate.AttachScreens(&screens, [](platform::Toolbar&) {});
  delegate.ChangeToView(platform::kWebView, platform::kGlobeView);
  platform::MouseTouches& mouse = delegate.Mouse();
  double t = 10;
  // A press at (x, y) moved through the offsets given, then released.
  const auto press = [&](double x, double y, const std::vector<std::pair<double, double>>& path) {
    mouse.Press(platform::kLeftButton, x, y, t += 1, false);
    for (const auto& [dx, dy] : path) mouse.Motion(x + dx, y + dy, true);
    mouse.Release(platform::kLeftButton, x + path.back().first, y + path.back().second);
  };

  // 60 pixels up in steps of 6: the page follows the whole way.
  std::vector<std::pair<double, double>> up;
  for (int dy = -6; dy >= -60; dy -= 6) up.emplace_back(0, dy);
  press(160, 300, up);
  EXPECT_EQ(screen.Page().Scroll(), 60);
  // Back by a step of 5 and eleven of 5 more: 60 down, the top again.
  std::vector<std::pair<double, double>> down;
  for (int dy = 5; dy <= 60; dy += 5) down.emplace_back(0, dy);
  press(160, 100, down);
  EXPECT_EQ(screen.Page().Scroll(), 0);

  // Wobbles that go 5 pixels out and back (a path of 10 to 20 pixels) are
  // drags: no link is asked for.
  for (const auto& wobble : std::vector<std::vector<std::pair<double, double>>>{
           {{5, 0}, {0, 0}}, {{0, -5}, {0, 0}}, {{4, 4}, {-5, 0}, {0, 0}}}) {
    press(30, 25, wobble);
    TickUntilLoaded(screen);  // a link asked for would be followed here
    EXPECT_EQ(web.Current(), host + "/first.html") << "a press that went 5 pixels from where it went down is a tap";
  }
  // One that goes 4 pixels out each way and back, a path of 24 pixels, is
  // a tap on the link (the page's first line).
  press(30, 25, {{4, 0}, {0, 0}, {-4, 0}, {0, 4}, {4, 4}, {0, 0}});
  for (int i = 0; i < 1200 && web.Current() == host + "/first.html"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen.Tick();
  }
  EXPECT_EQ(web.Current(), host + "/second.html");
  EXPECT_EQ(screen.Page().Scroll(), 0);
}

// A link to another scheme, named by the page worker, is refused by the
// view: the page stays, the history and the loader (the browser of
// --browser) see nothing of it, and the view says why.
TEST_F(WebScreens, ATappedLinkToAnotherSchemeIsNotFollowed) {
  test::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start());
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  std::vector<std::string> handed, pages;
  web.SetLoader([&](const std::string& address) { handed.push_back(address); });
  const char* links[] = {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"};
  for (const char* link : links) {
    const std::string name = "/link" + std::to_string(pages.size()) + ".html";
    filetest::WriteFile(nginx.www() + name, std::string("<meta name=viewport content=\"width=device-width\">") +
                                                "<p><a href=\"" + link + "\">the link</a></p>");
    pages.push_back(host + name);
    web.NavigateTo(pages.back());
    TickUntilLoaded(screen);
    ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
    screen.Press(30, 25);
    screen.Release(30, 25);
    const std::string line = std::string("webview: not followed: ") + link + " (the scheme";
    for (int i = 0; i < 1200 && out.str().find(line) == std::string::npos && web.Current() == pages.back(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      screen.Tick();
    }
    EXPECT_NE(out.str().find(line), std::string::npos) << out.str();
    EXPECT_EQ(web.Current(), pages.back());
    EXPECT_EQ(screen.Page().Address(), pages.back());
  }
  EXPECT_EQ(handed, pages);
}

// A page that declares no viewport is laid out 980 pixels wide and opens
// whole; gestures zoom and move it; a link followed and back shows it again
// where the reader left it. While a page loads the view says so.
TEST_F(WebScreens, ADesktopPageOpensAtTheFitZoomsAndComesBackWhereItWasLeft) {
  test::NginxPeer nginx;
  nginx.LoadEchoModule();
  nginx.AddServerConfig(
      "location = /slow { default_type text/html; echo_sleep 30; echo \"<p>late</p>\"; }");
  ASSERT_TRUE(nginx.Start());
  // A column 400 pixels wide of ten lines first, then the link, then more.
  std::string page = "<div style=\"width: 400px\"><p>";
  for (int i = 0; i < 10; ++i) page += "a narrow column of text that a double tap reads<br>";
  page += "</p></div><p><a href=\"second.html\">second</a></p>";
  for (int i = 0; i < 200; ++i) page += "<p>line " + std::to_string(i) + " of the desktop page</p>";
  filetest::WriteFile(nginx.www() + "/desktop.html", page);
  filetest::WriteFile(nginx.www() + "/second.html", "<p>the second page</p>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());

  web.NavigateTo(host + "/desktop.html");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
  const page::PageZoom& zoom = screen.Page().Zoom();
  EXPECT_EQ(zoom.PageWidth(), 980);
  EXPECT_DOUBLE_EQ(zoom.Scale(), 320.0 / 980);

  // Two flicks up from the same point 0.12 s apart, the mouse's fingers
  // routed by the delegate: both scroll the page, and the second press is
  // no double tap (the first moved), so no block is asked and the zoom
  // stays at the fit.
  {
    std::ostringstream lines;
    platform::AppDelegate delegate(&lines, "http://click.example", "");
    platform::ScreenHost host(nullptr);
    host.Register(platform::kWebView, &screen);
    delegate.AttachScreens(&host, [](platform::Toolbar&) {});
    delegate.ChangeToView(platform::kWebView, platform::kGlobeView);
    for (double t : {10.0, 10.12}) {
      delegate.Mouse().Press(platform::kLeftButton, 160, 300, t, false);
      delegate.Mouse().Motion(160, 250, true);
      delegate.Mouse().Motion(160, 200, true);
      delegate.Mouse().Release(platform::kLeftButton, 160, 200);
    }
    EXPECT_EQ(screen.Page().Scroll(), 200);
    TickUntilLoaded(screen);
    EXPECT_DOUBLE_EQ(zoom.Scale(), 320.0 / 980);
    screen.Press(160, 100);
    screen.Drag(160, 300, 0, 200);
    screen.Release(160, 300);
    ASSERT_EQ(screen.Page().Scroll(), 0);
  }

  // At the fit a sideways drag moves nothing; a pinch (spread to twice the
  // distance) zooms around its centre; then a drag moves the page both ways.
  screen.Press(200, 200);
  EXPECT_FALSE(screen.Drag(100, 200, -100, 0));
  screen.Release(100, 200);
  EXPECT_TRUE(screen.Pinch(0, 0, 2));
  EXPECT_DOUBLE_EQ(zoom.Scale(), 640.0 / 980);
  screen.Press(200, 200);
  EXPECT_FALSE(screen.Drag(197, 197, -3, -3));  // within a tap's reach
  EXPECT_TRUE(screen.Drag(107, 107, -90, -90));
  EXPECT_TRUE(screen.Release(100, 100));  // the finger's last 7 pixels
  EXPECT_NEAR(zoom.Place().x, 100 * 980.0 / 640, 1e-6);
  EXPECT_NEAR(zoom.Place().y, 100 * 980.0 / 640, 1e-6);

  // A double tap zoomed in returns to the fit at once; at the fit, on the
  // column (page x 8 to 408, y 16 to about 200), the worker is asked for
  // the block there, and once it answered the column's paragraph fills the
  // view (4 pixels each side), its left edge at the view's, the tapped line
  // staying under the finger.
  EXPECT_TRUE(screen.DoubleTap(60, 100));
  EXPECT_TRUE(zoom.AtFit());
  EXPECT_FALSE(screen.DoubleTap(20, 30));
  TickUntilLoaded(screen);
  const double column = 312.0 / 400;
  EXPECT_DOUBLE_EQ(zoom.Scale(), column);
  EXPECT_NEAR(zoom.Place().x, 8 - 4 / column, 1e-6);
  EXPECT_NEAR(zoom.PageY(30), 30 * 980 / 320.0, 1e-6);
  const page::ZoomPlace read = zoom.Place();

  // The link (page x 8 to about 60, below the column), then back: the page
  // comes back where it was read.
  for (int y = 0; y < platform::WebScreen::kPageHeight && web.Current() == host + "/desktop.html"; y += 2) {
    screen.Press(5, y);
    screen.Release(5, y);
    TickUntilLoaded(screen);  // the page worker names the link
  }
  const std::string link = web.Current();
  ASSERT_EQ(link, host + "/second.html");
  TickUntilLoaded(screen);
  web.GoBack();
  TickUntilLoaded(screen);
  ASSERT_EQ(web.Current(), host + "/desktop.html");
  EXPECT_DOUBLE_EQ(zoom.Scale(), read.scale);
  EXPECT_DOUBLE_EQ(zoom.Place().x, read.x);
  EXPECT_DOUBLE_EQ(zoom.Place().y, read.y);

  // A slow page: the view says it loads it, not the page before.
  web.NavigateTo(host + "/slow");
  screen.Tick();
  EXPECT_EQ(screen.Page().State(), page::PageView::Shown::kLoading);
  EXPECT_TRUE(screen.Busy());
  screen.Hidden();
}

// A link within the page shown (to a fragment of its address) moves the
// view to its target's top, fetching nothing: back returns to where the
// reader was, forward to the target; a name the page does not hold leaves
// the view where it is, and one near the end shows the page's end. A link
// to another page's fragment, straight or redirected, opens that page at
// its target.
TEST_F(WebScreens, ALinkWithinThePageMovesTheViewToItsTargetAndFetchesNothing) {
  test::NginxPeer nginx;
  nginx.AddServerConfig("location = /moved { return 301 /other.html; }");
  ASSERT_TRUE(nginx.Start());
  const char* head = "<meta name=viewport content=\"width=device-width\"><body style=\"margin:0; line-height:20px\">";
  // Six links of 40 px each from 200 px down; the section at 1,440, the empty
  // <a name> at 2,460, the end at 3,460.
  std::string page = std::string(head) + "<div style=\"height:200px\"></div>";
  for (const char* link : {"#section", "within.html#named", "#nowhere", "#end", "other.html#section", "moved#section"})
    page += std::string("<p style=\"margin:0; height:40px\"><a href=\"") + link + "\">" + link + "</a></p>";
  page +=
      "<div style=\"height:1000px\"></div><h2 id=\"section\" style=\"margin:0\">The section</h2>"
      "<div style=\"height:1000px\"></div><a name=\"named\"></a>"
      "<div style=\"height:1000px\"></div><p id=\"end\" style=\"margin:0\">The end</p>";
  filetest::WriteFile(nginx.www() + "/within.html", page);
  filetest::WriteFile(nginx.www() + "/other.html",
                      std::string(head) + "<div style=\"height:700px\"></div>" +
                          "<p id=\"section\" style=\"margin:0\">Its section</p><div style=\"height:1000px\"></div>");
  const std::string host = "http://127.0.0.1:" + std::to_string(nginx.port());
  const page::PageZoom& zoom = screen.Page().Zoom();
  const auto fetched = [&](const std::string& path) {
    const std::string log = nginx.AccessLog();
    size_t n = 0;
    for (size_t at = log.find("GET " + path + " "); at != std::string::npos; at = log.find("GET " + path + " ", at + 1))
      ++n;
    return n;
  };
  // A tap on the link at page y `page_y`, the page 100 px down.
  const auto tap = [&](int page_y) {
    ASSERT_EQ(screen.Page().Scroll(), 100);
    screen.Press(10, page_y - 100);
    screen.Release(10, page_y - 100);
    TickUntilLoaded(screen);
  };
  const auto go = [&](bool back) {
    back ? web.GoBack() : web.GoForward();
    TickUntilLoaded(screen);
  };

  web.NavigateTo(host + "/within.html");
  TickUntilLoaded(screen);
  ASSERT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();
  screen.Press(160, 300);
  screen.Drag(160, 250, 0, -50);
  screen.Drag(160, 200, 0, -50);
  screen.Release(160, 200);
  tap(210);
  EXPECT_EQ(web.Current(), host + "/within.html#section");
  EXPECT_EQ(zoom.Place().y, 1440);
  EXPECT_NE(out.str().find("webview: " + host + "/within.html#section\n"), std::string::npos) << out.str();
  go(true);
  EXPECT_EQ(web.Current(), host + "/within.html");
  EXPECT_EQ(zoom.Place().y, 100);
  EXPECT_TRUE(web.CanGoForward());
  go(false);
  EXPECT_EQ(web.Current(), host + "/within.html#section");
  EXPECT_EQ(zoom.Place().y, 1440);
  go(true);
  tap(250);  // the page's own name; an empty <a name>: where the next block starts
  EXPECT_EQ(web.Current(), host + "/within.html#named");
  EXPECT_EQ(zoom.Place().y, 2460);
  go(true);
  tap(290);
  EXPECT_EQ(web.Current(), host + "/within.html#nowhere");
  EXPECT_EQ(zoom.Place().y, 100);
  tap(330);  // the end: the page's last screen
  EXPECT_EQ(web.Current(), host + "/within.html#end");
  EXPECT_EQ(zoom.Place().y, screen.Page().PageHeight() - platform::WebScreen::kPageHeight);
  EXPECT_GT(zoom.Place().y, 2460);
  go(true);
  EXPECT_EQ(web.Current(), host + "/within.html#nowhere");
  EXPECT_EQ(zoom.Place().y, 100);
  EXPECT_EQ(fetched("/within.html"), 1u) << nginx.AccessLog();
  EXPECT_EQ(screen.Page().State(), page::PageView::Shown::kPage) << screen.Page().Error();

  // Another page's fragment: fetched without it, opened at its target.
  tap(370);
  EXPECT_EQ(web.Current(), host + "/other.html#section");
  EXPECT_EQ(screen.Page().Address(), host + "/other.html#section");
  EXPECT_EQ(zoom.Place().y, 700);
  EXPECT_EQ(fetched("/other.html"), 1u) << nginx.AccessLog();
  go(true);  // another document: fetched again, where the reader was
  EXPECT_EQ(zoom.Place().y, 100);
  EXPECT_EQ(fetched("/within.html"), 2u) << nginx.AccessLog();
  tap(410);  // redirected to /other.html, which keeps the fragment
  EXPECT_EQ(screen.Page().Address(), host + "/other.html#section");
  EXPECT_EQ(zoom.Place().y, 700);
}

}  // namespace
