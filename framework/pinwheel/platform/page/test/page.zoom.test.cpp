// The view's zoom and place over a page: one table of gestures, each from a
// given place on a desktop-width page (980 px in a 320 x 416 view, fit
// 320/980) or a device-width one (320 px, fit 1), with the place it must
// end at and whether it says it moved.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/pinwheel/platform/page/shared/page.zoom.h"

namespace {

using page::PageBox;
using page::PageZoom;
using page::ZoomPlace;

constexpr double kFit = 320.0 / 980;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Op { kPinch, kPan, kDoubleTap, kResize, kRelaid, kSetPlace };

struct Case {
  const char* name;
  int page_width, page_height;
  ZoomPlace from;       // scale 0: the page as it opens (the fit, top left)
  Op op;
  double a, b, c;       // pinch: cx cy factor; pan: dx dy; double tap: x y; resize: height;
                        // relaid: height, how far the top text moved
  PageBox block;        // double tap's block; set place: {scale, x, y}
  ZoomPlace want;
  bool moved;
};

const Case kCases[] = {
    // A pinch keeps the page point under its centre where it is.
    {"pinch in at the centre", 980, 3000, {0}, Op::kPinch, 160, 208, 2, {}, {2 * kFit, 245, 318.5}, true},
    {"pinch in at a corner", 980, 3000, {0}, Op::kPinch, 0, 0, 2, {}, {2 * kFit, 0, 0}, true},
    {"pinch stops at 3x", 980, 3000, {1, 100, 100}, Op::kPinch, 0, 0, 10, {}, {3, 100, 100}, true},
    {"pinch at 3x does nothing more", 980, 3000, {3, 100, 100}, Op::kPinch, 0, 0, 1.5, {}, {3, 100, 100}, false},
    {"pinch out stops at the fit", 980, 3000, {1, 100, 100}, Op::kPinch, 0, 0, 0.01, {}, {kFit, 0, 100}, true},
    {"pinch out at the fit does nothing", 980, 3000, {0}, Op::kPinch, 160, 208, 0.5, {}, {kFit, 0, 0}, false},
    {"a bad factor is ignored", 980, 3000, {1, 10, 10}, Op::kPinch, 160, 208, kNaN, {}, {1, 10, 10}, false},
    {"a device-width page zooms to 3x", 320, 3000, {0}, Op::kPinch, 0, 0, 5, {}, {3, 0, 0}, true},
    // A drag pans both ways, never past the page's edges.
    {"pan at the fit moves only down", 980, 3000, {0}, Op::kPan, -50, -50, 0, {}, {kFit, 0, 50 / kFit}, true},
    {"pan zoomed moves both ways", 980, 3000, {2, 100, 100}, Op::kPan, -40, -60, 0, {}, {2, 120, 130}, true},
    {"pan stops at the right edge", 980, 3000, {2, 800, 0}, Op::kPan, -1000, 0, 0, {}, {2, 820, 0}, true},
    {"pan stops at the bottom", 980, 3000, {2, 0, 2700}, Op::kPan, 0, -1000, 0, {}, {2, 0, 2792}, true},
    {"pan at the top left goes nowhere up or left", 980, 3000, {2, 0, 0}, Op::kPan, 30, 30, 0, {}, {2, 0, 0}, false},
    {"a page shorter than the view stays at its top", 980, 100, {0}, Op::kPan, 0, -30, 0, {}, {kFit, 0, 0}, false},
    // A double tap zooms to the block, the tapped line kept where it was;
    // again, back to the fit.
    {"double tap zooms to the block", 980, 3000, {0}, Op::kDoubleTap, 100, 200, 0, {200, 500, 500, 80},
     {312.0 / 500, 200 - 4 / (312.0 / 500), 200 / kFit - 200 / (312.0 / 500)}, true},
    {"a block narrower than a third of the view stops at 3x", 980, 3000, {0}, Op::kDoubleTap, 100, 0, 0,
     {300, 0, 50, 20}, {3, 300 - 4.0 / 3, 0}, true},
    {"double tap zoomed returns to the fit", 980, 3000, {1.5, 200, 400}, Op::kDoubleTap, 150, 100, 0, {},
     {kFit, 0, 400 + 100 / 1.5 - 100 / kFit}, true},
    {"a block as wide as the view doubles the scale", 320, 3000, {0}, Op::kDoubleTap, 160, 100, 0, {8, 0, 304, 50},
     {2, 6, 50}, true},
    {"a desktop page's narrow column fills the view, its left edge at the view's", 980, 5000, {kFit, 0, 1000},
     Op::kDoubleTap, 60, 200, 0, {150, 1300, 300, 400},
     {312.0 / 300, 150 - 4 / (312.0 / 300), 1000 + 200 / kFit - 200 / (312.0 / 300)}, true},
    {"no block under the finger: reading size about the tapped point", 980, 3000, {0}, Op::kDoubleTap, 100, 100, 0,
     {}, {1, 100 / kFit - 100, 100 / kFit - 100}, true},
    {"running text as wide as a desktop page is read at 1x", 980, 3000, {0}, Op::kDoubleTap, 100, 100, 0,
     {8, 300, 964, 200}, {1, 4, 100 / kFit - 100}, true},
    // Filling the view would set its text at 0.42x, 5 px tall: too small to read.
    {"a desktop page's wide cell is read at 1x from its left edge", 980, 3000, {0}, Op::kDoubleTap, 100, 100, 0,
     {250, 300, 740, 400}, {1, 250 - 4, 100 / kFit - 100}, true},
    {"a block just too wide to read at the scale that fits it", 980, 3000, {0}, Op::kDoubleTap, 100, 100, 0,
     {250, 300, 312 / 0.59, 400}, {1, 250 - 4, 100 / kFit - 100}, true},
    {"a block just narrow enough is fitted", 980, 3000, {0}, Op::kDoubleTap, 100, 100, 0, {250, 300, 312 / 0.61, 400},
     {0.61, 250 - 4 / 0.61, 100 / kFit - 100 / 0.61}, true},
    // A page laid out again keeps its place inside it; a kept place comes back.
    {"a shorter page pulls the place up", 980, 3000, {2, 50, 2700}, Op::kResize, 1000, 0, 0, {}, {2, 50, 792}, true},
    {"a taller page keeps the place", 980, 3000, {2, 50, 2700}, Op::kResize, 5000, 0, 0, {}, {2, 50, 2700}, false},
    {"pictures above push the top text down: the place follows", 980, 3000, {2, 50, 1000}, Op::kRelaid, 3300, 300, 0,
     {}, {2, 50, 1300}, true},
    {"text moved up follows up, never above the top", 980, 3000, {2, 50, 100}, Op::kRelaid, 2800, -200, 0, {},
     {2, 50, 0}, true},
    {"text moved past the end is followed to the end", 980, 3000, {2, 50, 2700}, Op::kRelaid, 3000, 500, 0, {},
     {2, 50, 2792}, true},
    {"a move that is not a number keeps the place", 980, 3000, {2, 50, 1000}, Op::kRelaid, 3000, kNaN, 0, {},
     {2, 50, 1000}, false},
    {"a kept place comes back", 980, 3000, {0}, Op::kSetPlace, 0, 0, 0, {1.25, 300, 1500}, {1.25, 300, 1500}, true},
    {"a kept place past the page is kept inside", 980, 3000, {0}, Op::kSetPlace, 0, 0, 0, {9, 5000, -5},
     {3, 980 - 320 / 3.0, 0}, true},
    {"a kept place that is not a number opens at the fit", 980, 3000, {2, 5, 5}, Op::kSetPlace, 0, 0, 0,
     {kNaN, 0, 0}, {kFit, 0, 0}, true},
};

TEST(PageZoom, GesturesMoveThePlaceWithinThePage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PageZoom zoom(320, 416);
    zoom.Reset(c.page_width, c.page_height);
    if (c.from.scale > 0) zoom.SetPlace(c.from);
    const ZoomPlace start = zoom.Place();
    bool moved = false;
    switch (c.op) {
      case Op::kPinch: moved = zoom.PinchAt(c.a, c.b, c.c); break;
      case Op::kPan: moved = zoom.PanBy(c.a, c.b); break;
      case Op::kDoubleTap: moved = zoom.DoubleTap(c.a, c.b, c.block); break;
      case Op::kResize:
        zoom.Resize(int(c.a));
        moved = zoom.Place().y != start.y;
        break;
      case Op::kRelaid:
        zoom.Relaid(int(c.a), c.b);
        moved = zoom.Place().y != start.y;
        break;
      case Op::kSetPlace:
        zoom.SetPlace({c.block.x, c.block.y, c.block.width});
        moved = zoom.Place().scale != start.scale || zoom.Place().x != start.x || zoom.Place().y != start.y;
        break;
    }
    EXPECT_EQ(moved, c.moved);
    EXPECT_NEAR(zoom.Scale(), c.want.scale, 1e-9);
    EXPECT_NEAR(zoom.Place().x, c.want.x, 1e-6);
    EXPECT_NEAR(zoom.Place().y, c.want.y, 1e-6);
  }
}

// A page whose content is wider than the width its fit shows: the fit is
// the floor of the zoom, and a drag at the fit reaches the content's right
// edge. Laid out again wider, the fit and the scale stay and a drag reaches
// the new edge; narrower, the place is kept inside it.
TEST(PageZoom, ContentWiderThanTheFitIsPannedToAndALaterWidthIsReached) {
  PageZoom device(320, 416);
  device.Reset(1500, 3000, 320);
  EXPECT_EQ(device.Scale(), 1);
  EXPECT_FALSE(device.PinchAt(0, 0, 0.5));
  EXPECT_TRUE(device.PanBy(-5000, 0));
  EXPECT_EQ(device.Place().x, 1500 - 320);

  PageZoom desktop(320, 416);
  desktop.Reset(980, 3000);
  EXPECT_DOUBLE_EQ(desktop.Scale(), 320.0 / 980);
  desktop.SetWidth(1500);
  desktop.Resize(3000);
  EXPECT_DOUBLE_EQ(desktop.Scale(), 320.0 / 980);
  EXPECT_TRUE(desktop.AtFit());
  EXPECT_TRUE(desktop.PanBy(-5000, 0));
  EXPECT_DOUBLE_EQ(desktop.Place().x, 1500 - 980);
  desktop.SetPlace({2, 1200, 0});
  desktop.SetWidth(1000);
  desktop.Resize(3000);
  EXPECT_DOUBLE_EQ(desktop.Scale(), 2);
  EXPECT_DOUBLE_EQ(desktop.Place().x, 1000 - 160);
}

// Pinching in and out again, in many small steps around a moving centre,
// returns to the fit with the whole width shown: rounding never leaves the
// page a pixel off its left edge or beyond its bounds.
TEST(PageZoom, ManySmallPinchesStayInsideAndReturnToTheFit) {
  PageZoom zoom(320, 416);
  zoom.Reset(980, 3000);
  for (int i = 0; i < 200; ++i) zoom.PinchAt(37 + i % 250, 11 + i % 400, 1.03);
  EXPECT_NEAR(zoom.Scale(), 3, 1e-9);
  for (int i = 0; i < 400; ++i) {
    zoom.PinchAt(300 - i % 290, 400 - i % 390, 0.97);
    const PageBox seen = zoom.Visible();
    ASSERT_GE(seen.x, 0);
    ASSERT_GE(seen.y, 0);
    ASSERT_LE(seen.x + seen.width, 980 + 1e-6);
    ASSERT_LE(seen.y + seen.height, 3000 + 1e-6);
  }
  EXPECT_TRUE(zoom.AtFit());
  EXPECT_EQ(zoom.Place().x, 0);
}

}  // namespace
