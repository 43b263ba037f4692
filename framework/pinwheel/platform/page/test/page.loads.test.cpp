// The page view against a real nginx on loopback: links followed through
// redirects, a page shown with its first screen drawn, and the bad pages,
// each ending in a clear error text or a bounded layout, never a crash or a
// hang. nginx (and its echo module, for the server that trickles) is a test
// peer: missing, the test fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/test/nginx.peer.h"
#include "framework/core/test/scripted.server.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/picture.fixtures.h"

namespace {

// A load's whole time is bounded by the view's limits; this only keeps a
// broken loader from hanging the test.
constexpr double kGuardSeconds = 120;

void RunUntilLoaded(page::PageView& view) {
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    view.Tick();
    if (!view.Busy()) break;
    ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kGuardSeconds);
    pagetest::WaitForWork(view);
  }
}

// The link a tap at a view point finds, once the worker has answered.
std::string LinkAt(page::PageView& view, int x, int y) {
  view.Tap(x, y);
  RunUntilLoaded(view);
  return view.TakeTappedLink().address;
}

class PageLoads : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx.LoadEchoModule();
    nginx.AddServerConfig(
        "location = /loop { return 302 /loop; }\n"
        "location = /hop1 { return 301 /hop2; }\n"
        "location = /hop2 { return 302 /examples/zlib_how.html; }\n"
        "location = /trickle { default_type text/html; chunked_transfer_encoding off;\n" +
        Trickle(40) + "}\n"
        "location = /junk.bin { default_type text/html; }\n"
        "location = /picture.as.html { default_type text/html; }\n"
        "location = /page.png { default_type image/png; }\n"
        "location = /archive.zip { default_type application/zip; }\n"
        "location /silent/ { echo_sleep 60; echo x; }\n");
    ASSERT_TRUE(nginx.Start());
    host = "http://127.0.0.1:" + std::to_string(nginx.port());
  }
  static std::string Trickle(int bytes) {
    std::string s = "echo -n \"<p>\"; echo_flush;\n";
    for (int i = 0; i < bytes; ++i) s += "echo_sleep 1; echo -n x; echo_flush;\n";
    return s;
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(nginx.www() + "/" + name, std::ios::binary) << bytes;
  }
  page::PageView View() {
    return page::PageView(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, limits, worker);
  }

  test::NginxPeer nginx;
  std::string host;
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
  page::LoaderLimits limits{2u << 20, 3.0, 3.0};
  page::WorkerOptions worker = pagetest::AmpleWorkerOptions();
};

TEST_F(PageLoads, ALinkIsFollowedThroughRedirectsAndPlainTextIsShownAsIs) {
  std::filesystem::create_directories(nginx.www() + "/examples");
  for (const char* name : {"zlib_how.html", "zpipe.c"})
    Write(std::string("examples/") + name,
          pagetest::ReadFile(std::string("/usr/share/doc/zlib1g-dev/examples/") + name));
  page::PageView view = View();
  view.Open(host + "/hop1");
  RunUntilLoaded(view);
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_EQ(view.Address(), host + "/examples/zlib_how.html");
  EXPECT_GT(view.PageHeight(), 10 * pagetest::kViewHeight);
  // The page declares no viewport: laid out at the desktop width, it opens
  // whole at the fit, where the first link ("zpipe.c", at the end of its
  // second paragraph) is found by a scan of the view, as a finger would.
  EXPECT_EQ(view.Zoom().PageWidth(), page::kDesktopWidth);
  EXPECT_TRUE(view.Zoom().AtFit());
  std::string link;
  for (int y = 0; y < pagetest::kViewHeight && link.empty(); y += 4)
    for (int x = 0; x < pagetest::kWidth && link.empty(); x += 8) link = LinkAt(view, x, y);
  EXPECT_EQ(link, host + "/examples/zpipe.c");
  view.Open(link);
  RunUntilLoaded(view);
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_GT(view.PageHeight(), 5 * pagetest::kViewHeight);  // the C file, one line a line
  EXPECT_TRUE(view.ScrollBy(300));
  EXPECT_EQ(view.Scroll(), 300);
  EXPECT_FALSE(view.ScrollBy(-1000) && view.Scroll() != 0);
  EXPECT_EQ(view.Scroll(), 0);
}

// A page whose content is wider than the width it is laid out at, through
// the worker: at the fit, the width it was laid out at fills the view
// (desktop, declared or device width alike) and the rest is panned to: the
// red box ending the widest line is drawn once the view is dragged to the
// right.
TEST_F(PageLoads, ContentWiderThanItsLayoutIsPannedToFromTheFitOfItsLayoutWidth) {
  const std::string end = "<span style=\"display: inline-block; width: 100px; height: 100px; background: #f00\"></span>";
  // A table `width` pixels wide on a page without margins, the box in its
  // last cell.
  const auto table = [&](int width) {
    return "<body style=\"margin: 0\"><table style=\"width: " + std::to_string(width) +
           "px; border-spacing: 0\"><tr><td>a</td><td style=\"width: 100px; padding: 0\">" + end +
           "</td></tr></table><p>text</p></body>";
  };
  const std::string device = "<head>" + std::string(page::kDeviceWidthViewport) + "</head>";
  std::string line;  // 200 characters of preformatted text
  for (int i = 0; i < 20; ++i) line += "0123456789";
  const struct {
    const char* name;
    std::string html;
    int width_from, width_to;  // of the laid-out page
    int layout;                // the width it is laid out at
  } cases[] = {
      {"a desktop page with a wide table", table(1500), 1500, 1500, page::kDesktopWidth},
      {"a desktop page with a wide line of code", "<pre>" + line + end + "</pre>", 1300, 2400, page::kDesktopWidth},
      {"a declared width with a wide table", "<head><meta name=\"viewport\" content=\"width=600\"></head>" +
       table(1500), 1500, 1500, 600},
      {"a device-width page with a wide line of code", device + "<pre>" + line + end + "</pre>", 1300, 2400,
       pagetest::kWidth},
      {"a table far wider than the layout", table(6000), 6000, 6000, page::kDesktopWidth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("wide.html", c.html);
    page::PageView view = View();
    view.Open(host + "/wide.html");
    RunUntilLoaded(view);
    ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    const page::PageZoom& zoom = view.Zoom();
    EXPECT_GE(zoom.PageWidth(), c.width_from);
    EXPECT_LE(zoom.PageWidth(), c.width_to);
    EXPECT_TRUE(zoom.AtFit());
    EXPECT_DOUBLE_EQ(zoom.Scale(), double(pagetest::kWidth) / c.layout);
    view.PanBy(-1e6, 0);
    RunUntilLoaded(view);
    EXPECT_NEAR(zoom.Visible().x + zoom.Visible().width, zoom.PageWidth(), 1e-6);
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    int red = 0;
    for (size_t i = 0; i < canvas.Pixels().size(); i += 4)
      red += canvas.Pixels()[i] > 200 && canvas.Pixels()[i + 1] < 60 && canvas.Pixels()[i + 2] < 60;
    EXPECT_GT(red, 0) << "the end of the widest line is not drawn";
  }
}

// A page that declares a width too narrow to read (0, 1 or 2 pixels, ten,
// or "0x2710", whose number is 0) opens at no more than 10x, the most the
// fit may be, since it is also as far out as a pinch zooms: its first
// words are drawn in the view, where a width of 1 would show a pixel of
// the page's margin at 320x and nothing else.
TEST_F(PageLoads, APageDeclaringATinyWidthOpensAtMostTenTimesEnlargedAndIsRead) {
  for (const char* width : {"0", "1", "2", "10", "0x2710"}) {
    SCOPED_TRACE(std::string("width=") + width);
    Write("tiny.html", std::string("<head><meta name=\"viewport\" content=\"width=") + width +
                           "\"></head><body><p>Readable words</p></body>");
    page::PageView view = View();
    view.Open(host + "/tiny.html");
    RunUntilLoaded(view);
    ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    EXPECT_TRUE(view.Zoom().AtFit());
    EXPECT_LE(view.Zoom().Scale(), 10 + 1e-9);
    EXPECT_FALSE(view.PinchAt(160, 208, 0.5));  // the fit is as far out as it goes
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    int dark = 0;
    for (size_t i = 0; i < canvas.Pixels().size(); i += 4) dark += canvas.Pixels()[i] < 100;
    EXPECT_GT(dark, 100) << "no text in the view";
  }
}

// A picture without a size that comes wider than the page: the page shown
// at its fit before the picture came stays there, neither shrinking under
// the reader nor moving, and a drag at the fit reaches the picture's end.
TEST_F(PageLoads, APictureThatWidensAShownPageIsDraggedToAtTheFitItOpenedAt) {
  Write("wide.png", pagetest::ZeroPng(1500, 300));
  Write("widened.html", "<body style=\"margin: 0\"><p>text</p><img src=\"wide.png\"></body>");
  page::PageView view = View();
  view.Open(host + "/widened.html");
  RunUntilLoaded(view);
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  const page::PageZoom& zoom = view.Zoom();
  EXPECT_EQ(zoom.PageWidth(), 1500);
  EXPECT_DOUBLE_EQ(zoom.Scale(), 320.0 / page::kDesktopWidth);
  EXPECT_TRUE(zoom.AtFit());
  EXPECT_TRUE(view.PanBy(-1e6, 0));
  RunUntilLoaded(view);
  EXPECT_NEAR(zoom.Place().x, 1500 - page::kDesktopWidth, 1e-6);
  // The picture's black fills the view's width where it lies.
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  const int y = int((150 - zoom.Place().y) * zoom.Scale());  // page y 150: within the picture
  const uint8_t* right = canvas.Pixels().data() + (size_t(y) * pagetest::kWidth + pagetest::kWidth - 2) * 4;
  EXPECT_LT(right[0] + right[1] + right[2], 30) << "the picture's right end is not drawn";
}

// A page asked for at a fragment opens with its target at the view's top,
// and the target stays there as a picture above it, of no size the page
// gives, comes and pushes it 200 px down; drawn there, the view's top row
// is the target's red.
TEST_F(PageLoads, APageAskedForAtAFragmentOpensThereAndStaysThereAsAPictureAboveComes) {
  Write("tall.png", pagetest::ZeroPng(100, 200));
  Write("fragment.html",
        "<meta name=viewport content=\"width=device-width\"><body style=\"margin: 0\">"
        "<img src=\"tall.png\" style=\"display: block\"><div style=\"height: 1000px\"></div>"
        "<h2 id=\"s\" style=\"margin: 0; background: #f00\">The section</h2><div style=\"height: 1000px\"></div>");
  page::PageView view = View();
  view.Open(host + "/fragment.html#s");
  RunUntilLoaded(view);
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_EQ(view.Address(), host + "/fragment.html#s");
  EXPECT_EQ(view.Zoom().Place().y, 1200);
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  const uint8_t* top = canvas.Pixels().data() + 4 * 4;
  EXPECT_EQ(std::vector<int>(top, top + 3), (std::vector<int>{255, 0, 0})) << "the view's top is not the target's";
}

// From a link's tap until the new page's first screen is drawn, every
// frame is the loading text as first drawn: never a blank and never the
// page before. A page opened at its top has its first screen asked for
// with its layout, so the two answers may fall in one tick or in two; one
// opened at a place read before (back to it) is drawn there only once laid
// out, so a frame certainly falls between the layout's answer and the
// draw's.
TEST_F(PageLoads, TheLoadingTextStandsUntilTheNewPageIsDrawn) {
  Write("red.html", "<body style=\"margin: 0\"><div style=\"background: #f00; height: 3000px\">before</div></body>");
  Write("blue.html", "<body style=\"margin: 0\"><div style=\"background: #00f; height: 3000px\">after</div></body>");
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  const auto count = [&](auto is) {
    int n = 0;
    for (size_t i = 0; i < canvas.Pixels().size(); i += 4) n += is(canvas.Pixels().data() + i);
    return n;
  };
  const auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
  const auto blue = [](const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] > 200; };
  const auto dark = [](const uint8_t* p) { return p[0] < 64 && p[1] < 64 && p[2] < 64; };
  const int area = pagetest::kWidth * pagetest::kViewHeight;
  const struct {
    const char* name;
    bool restore;
  } cases[] = {{"opened at its top", false}, {"opened where it was read before", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page::PageView view = View();
    view.Open(host + "/red.html");
    RunUntilLoaded(view);
    ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    view.Draw(&canvas);
    ASSERT_GT(count(red), area / 2);
    const page::ZoomPlace read{view.Zoom().Place().scale, 0, 500};

    view.Open(host + "/blue.html");
    if (c.restore) view.RestorePlace(read);
    view.Draw(&canvas);
    const std::vector<uint8_t> loading = canvas.Pixels();
    ASSERT_EQ(count(red), 0) << "the page before stands for the loading text";
    ASSERT_GT(count(dark), 50) << "no loading text";
    const auto start = std::chrono::steady_clock::now();
    int laid_out = 0;  // frames drawn with the page laid out, its screen to come
    for (int frame = 1; view.State() != page::PageView::Shown::kError; ++frame) {
      ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kGuardSeconds);
      pagetest::WaitForWork(view);
      view.Tick();
      view.Draw(&canvas);
      if (count(blue) > area / 2) break;
      ASSERT_TRUE(canvas.Pixels() == loading)
          << "frame " << frame << " is not the loading text (state " << int(view.State()) << ", " << count(red)
          << " red pixels, " << count(dark) << " dark)";
      laid_out += view.State() == page::PageView::Shown::kPage;
    }
    EXPECT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
    if (c.restore) EXPECT_GT(laid_out, 0) << "no frame fell between the layout's answer and the draw's";
  }
}

// Each bad page: what the view shows, and for errors the words of the reason.
struct BadPage {
  const char* name;
  std::string path;
  std::string bytes;  // written as www/<path> first when not empty
  page::PageView::Shown shown;
  const char* reason;  // for errors
};

TEST_F(PageLoads, BadPagesEndInAnErrorTextOrABoundedLayout) {
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<div>";
  std::string table = "<table>";
  for (int i = 0; i < 10000; ++i) table += "<tr><td>" + std::to_string(i);
  // A JPEG claiming 4,000 x 4,000 pixels in a few KB: within the picture's
  // bounds, refused by the decoder inside the worker.
  std::string short_jpeg = pagetest::ReadFile("/usr/share/doc/imagemagick-6-common/html/images/rose.jpg");
  const size_t sof = short_jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (size_t at : {sof + 5, sof + 7}) short_jpeg[at] = char(4000 >> 8), short_jpeg[at + 1] = char(4000 & 0xFF);
  Write("short.jpg", short_jpeg);
  std::string many_pictures = "<p>before</p>";
  for (int i = 0; i < 20000; ++i) many_pictures += "<img src=\"/silent/" + std::to_string(i) + ".png\" width=4 height=4>";
  many_pictures += "<p>after</p>";
  std::string junk(64 * 1024, '\0');
  uint32_t seed = 12345;
  for (char& c : junk) c = char((seed = seed * 1664525u + 1013904223u) >> 24);

  const BadPage cases[] = {
      {"empty body", "/empty.html", "", page::PageView::Shown::kPage, ""},
      {"50 MB of text", "/big.html", "", page::PageView::Shown::kError, "larger than 2 MiB"},
      {"100,000 nested divs", "/nested.html", nested, page::PageView::Shown::kError, "more than 25000 tags"},
      {"3,000 nested divs", "/nested3000.html", nested.substr(0, 5 * 3000), page::PageView::Shown::kError,
       "more than 256 deep"},
      {"an unclosed table of 10,000 rows", "/table.html", table, page::PageView::Shown::kError,
       "more than 30000 elements and words"},
      {"an unclosed table of 2,000 rows", "/table2000.html", table.substr(0, table.find("<tr><td>2000")),
       page::PageView::Shown::kPage, ""},
      {"a 20,000 x 20,000 picture", "/picture.html", "<p>before</p><img src=\"huge.png\"><p>after</p>",
       page::PageView::Shown::kPage, ""},
      {"a redirect loop", "/loop", "", page::PageView::Shown::kError, "more than 5 redirects"},
      {"a server trickling a byte a second", "/trickle", "", page::PageView::Shown::kError, "no answer within 3 s"},
      {"binary junk as text/html", "/junk.bin", junk, page::PageView::Shown::kPage, ""},
      {"a missing page", "/missing.html", "", page::PageView::Shown::kError, "the server answered 404"},
      // Answers by their type: a picture served as HTML is shown as the
      // picture; a page served as a picture, and any type the view does not
      // show, end in an error text naming why.
      {"a picture served as text/html", "/picture.as.html", pagetest::ZeroPng(40, 30), page::PageView::Shown::kPage,
       ""},
      {"a page served as image/png", "/page.png", "<p>a page</p>", page::PageView::Shown::kError,
       "the picture cannot be shown: neither PNG, JPEG nor GIF"},
      {"a JPEG the codec refuses", "/short.html", "<p>before</p><img src=\"short.jpg\"><p>after</p>",
       page::PageView::Shown::kPage, ""},
      {"20,000 sized pictures at a silent server", "/many.html", many_pictures, page::PageView::Shown::kPage, ""},
      {"a zip archive", "/archive.zip", std::string("PK\3\4\0\0", 6), page::PageView::Shown::kError,
       "the answer is of type application/zip, which the view does not show"},
  };
  Write("empty.html", "");
  {
    std::ofstream big(nginx.www() + "/big.html", std::ios::binary);
    for (int i = 0; i < 50; ++i) big << std::string(1u << 20, i % 2 ? ' ' : 'w');
  }
  Write("huge.png", pagetest::ZeroPng(20000, 20000));
  for (const BadPage& c : cases) {
    if (!c.bytes.empty()) Write(c.path.substr(1), c.bytes);
    page::PageView view = View();
    view.Open(host + c.path);
    RunUntilLoaded(view);
    EXPECT_EQ(view.State(), c.shown) << c.name << ": " << view.Error();
    if (c.shown == page::PageView::Shown::kError) {
      EXPECT_NE(view.Error().find(host + c.path), std::string::npos) << c.name << ": " << view.Error();
      EXPECT_NE(view.Error().find(c.reason), std::string::npos) << c.name << ": " << view.Error();
    }
    // Whatever it shows is drawn, and its length stays bounded.
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    view.Draw(&canvas);
    view.ScrollBy(1 << 30);
    view.Draw(&canvas);
    EXPECT_LT(view.PageHeight(), 1 << 24) << c.name;
  }
}

TEST_F(PageLoads, AddressesTheClientCannotFetchAreNamedWithTheReason) {
  // A server that takes the request and closes without a byte.
  test::ScriptedServer closing([](const std::string&) { return test::Reply{""}; });
  const struct {
    std::string address;
    const char* reason;
  } cases[] = {
      {"https://127.0.0.1/", "the scheme \"https:\" is not supported"},
      {"ftp://127.0.0.1/x", "the scheme \"ftp:\" is not supported"},
      {"http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/", "no connection to the server"},
      {"http://127.0.0.1:" + std::to_string(closing.Port()) + "/", "the server closed the connection without answering"},
      {"http://127.0.0.1:1/", "the port 1 is not for the web"},
      {"http://a b/", "not an address: a host holding a character no host may hold"},
      {"http://[::1]:" + std::to_string(test::UnusedPort()) + "/", "no connection to the server"},
      {"http://xn--a.de/", "not an address: a host with an \"xn--\" label that does not decode to a valid one"},
  };
  for (const auto& c : cases) {
    page::PageView view = View();
    view.Open(c.address);
    RunUntilLoaded(view);
    EXPECT_EQ(view.State(), page::PageView::Shown::kError) << c.address;
    EXPECT_EQ(view.Error(), c.address + ": " + c.reason);
  }
  // "about:blank" is an empty white page, fetched from nowhere.
  page::PageView blank = View();
  blank.Open("about:blank");
  RunUntilLoaded(blank);
  EXPECT_EQ(blank.State(), page::PageView::Shown::kPage);
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  canvas.Clear(page::Color{0, 0, 0, 255});
  blank.Draw(&canvas);
  for (size_t i = 0; i < canvas.Pixels().size(); ++i) ASSERT_EQ(canvas.Pixels()[i], 255) << i;
}

}  // namespace
