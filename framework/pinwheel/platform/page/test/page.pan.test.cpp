// A drag moves the page with the finger to the view pixel at any zoom: the
// page is served by nginx on loopback, laid out and drawn by the real page
// worker, and a black square's corner is found in each picture the view
// shows after each step of slow drags. nginx is a test peer: missing, the
// test fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <string>

#include "framework/core/test/nginx.peer.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

// The square's top left corner on the page (page pixels). The page declares
// no viewport: it is laid out 980 pixels wide and opens at the fit.
constexpr double kCornerX = 500, kCornerY = 1500;
const char kPage[] =
    "<html><body style=\"margin: 0\"><div style=\"padding: 1500px 0 2000px 500px\">"
    "<div style=\"width: 200px; height: 200px; background: #000\"></div></div></body></html>";

void Settle(page::PageView& view) {
  const auto start = std::chrono::steady_clock::now();
  while (view.Tick(), view.Busy()) {
    // Only keeps a broken worker from hanging the test.
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    pagetest::WaitForWork(view);
  }
}

// The top left dark pixel of what the view shows (-1, -1 when none).
void CornerShown(page::PageView& view, int* x, int* y) {
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  view.Draw(&canvas);
  *x = *y = INT_MAX;
  for (int row = 0; row < canvas.height(); ++row)
    for (int column = 0; column < canvas.width(); ++column)
      if (canvas.Pixels()[(size_t(row) * canvas.width() + column) * 4] < 128) {
        *x = std::min(*x, column);
        *y = std::min(*y, row);
      }
  if (*x == INT_MAX) *x = *y = -1;
}

TEST(PagePan, TheFingersPagePointStaysUnderItAtEveryZoom) {
  test::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start());
  std::ofstream(nginx.www() + "/square.html", std::ios::binary) << kPage;
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight,
                      pagetest::AmpleLoaderLimits(), pagetest::AmpleWorkerOptions());
  view.Open("http://127.0.0.1:" + std::to_string(nginx.port()) + "/square.html");
  ASSERT_NO_FATAL_FAILURE(Settle(view));
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  const double fit = view.Zoom().Fit();
  ASSERT_NEAR(fit, 320.0 / 980, 1e-9);
  // Down to the square, away from the page's top, so drags go both ways.
  ASSERT_TRUE(view.PanBy(0, -300));

  // Slow drags (one or two view pixels a step, as a finger moves between
  // frames) and a quick one, in every direction; at the fit the whole width
  // is seen and a drag moves the page only up and down.
  const struct {
    double dx, dy;
    int steps;
  } kDrags[] = {{1, 0, 7}, {0, 1, 7}, {0, -2, 4}, {-1, -1, 9}, {2, -1, 5}, {-17, 23, 1}};
  for (const double scale : {fit, 1.0, 2.3, 3.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    // Zoomed about the corner, so it stays in sight.
    const page::ZoomPlace& before = view.Zoom().Place();
    view.PinchAt((kCornerX - before.x) * before.scale, (kCornerY - before.y) * before.scale, scale / before.scale);
    ASSERT_NEAR(view.Zoom().Scale(), scale, 1e-9);
    ASSERT_NO_FATAL_FAILURE(Settle(view));
    // Where the corner lies in the view, in fractions of a view pixel: the
    // finger that touched it there carries it on.
    double finger_x = (kCornerX - view.Zoom().Place().x) * scale;
    double finger_y = (kCornerY - view.Zoom().Place().y) * scale;
    double worst = 0;  // view pixels between the corner drawn and the finger
    std::string where;
    for (const auto& drag : kDrags) {
      if (scale == fit && drag.dx != 0) continue;
      for (int step = 0; step < drag.steps; ++step) {
        ASSERT_TRUE(view.PanBy(drag.dx, drag.dy));
        finger_x += drag.dx;
        finger_y += drag.dy;
        ASSERT_NO_FATAL_FAILURE(Settle(view));
        int x = 0, y = 0;
        CornerShown(view, &x, &y);
        const double off = std::max(std::fabs(x - finger_x), std::fabs(y - finger_y));
        if (off > worst) {
          worst = off;
          where = "drag (" + std::to_string(drag.dx) + ", " + std::to_string(drag.dy) + ") step " +
                  std::to_string(step) + ": corner drawn at (" + std::to_string(x) + ", " + std::to_string(y) +
                  "), finger at (" + std::to_string(finger_x) + ", " + std::to_string(finger_y) + ")";
        }
      }
    }
    // A drawn edge lies on the view pixel nearest its true place.
    EXPECT_LE(worst, 0.5 + 1e-6) << where;
  }
}

}  // namespace
