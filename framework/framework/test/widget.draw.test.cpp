// Widget drawing on the offscreen view, the frame driven through the
// exported C interface: backgrounds, textured backgrounds and images, by
// probe pixels.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/framework/test/api.driver.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/framework/window/widget.api.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace {

using apitest::Api;
using apitest::Object;

// Width and height of the view in pixels. CaptureBox sizes its buffer by it, and the probe points
// and full-size rectangles in the tests are written for 100, so they have to change together.
const int kSize = 100;

class WidgetDrawTest : public ::testing::Test {
 protected:
  // The offscreen view comes first because OpenGL work needs a context. The texture manager is
  // checked here since RegisterRedTop uses it without a test of its own.
  void SetUp() override {
    ASSERT_EQ(qmGLViewCreate(kSize, kSize), 1) << qmGLViewError();
    fw = api.Make("qmFramework");
    ASSERT_TRUE(api.Call(fw, "initialize", ""));
    ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 1u));
    ASSERT_NE(global::gl->m_texture_mgr, nullptr);
    root = api.Make("qmWidget");
    ASSERT_TRUE(api.Call(root, "bindToRoot", ""));
  }
  // The rectangle is given by two corners, with y counted upwards from the bottom. The second
  // corner is exclusive: x from 10 to 60 fills pixels 10 to 59.
  Object Child(const char* name, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    EXPECT_TRUE(api.Call(root, "createChild", "*f", name, 1.0));
    Object o;
    o.handle = api.ObjectResult();
    o.cls = root.cls;
    EXPECT_TRUE(api.Call(o, "setRectangle", "uuuuu", x0, y0, x1, y1, 1u));  // bottom left
    return o;
  }
  void Frame() { ASSERT_TRUE(api.Call(fw, "runOnce", "")); }
  // A 2 x 2 texture registered under `name`: top row (image row 0) red, bottom row blue.
  void RegisterRedTop(const char* name) {
    image::Image picture;
    ASSERT_TRUE(picture.Create(image::ImageInfo(2, 2, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)));
    const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    auto* p = static_cast<unsigned char*>(picture.GetData());
    for (int c = 0; c < 2; ++c) {
      // Each row is 2 pixels of 4 bytes, so row 0 takes bytes 0 to 7 and row 1 starts at byte 8.
      std::memcpy(p + c * 4, red, 4);
      std::memcpy(p + 8 + c * 4, blue, 4);
    }
    ITextureObject* t = global::gl->m_texture_mgr->CreateTextureObject();
    t->Load(picture, 0, 0);
    // The prefix is part of the resource name only. Widget calls such as drawImageAt pass the bare
    // name and still find the texture.
    global::rscmgr->Add(std::string("framework/opengl.texture://") + name, t);
  }
  static std::vector<int> Pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, const char* where) {
    // Allows a difference of 2 per channel for rounding in blending and in the conversion to 8
    // bits. Alpha is not compared.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << where << " channel " << i;
  }

  Api api;
  Object fw, root;
};

// The frame is read before the next swap: the capture hook sees it whole.
std::vector<std::vector<int>> g_probes;
// The points to read in the next frame. They are globals because the hook is a plain function, and
// g_probes receives the colours in the same order.
std::vector<std::pair<int, int>> g_at;
// glReadPixels counts y from the bottom, as the widget rectangles here do, so the probe points
// need no flipping.
void Capture(void*) {
  g_probes.clear();
  for (auto& xy : g_at) {
    unsigned char p[4] = {};
    glReadPixels(xy.first, xy.second, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    g_probes.push_back({p[0], p[1], p[2]});
  }
}

TEST_F(WidgetDrawTest, ChildFillsExactlyItsRectangleOverAnEmptyRoot) {
  Object c = Child("white", 10, 20, 60, 50);
  (void)c;
  // The first two points are opposite corners inside the rectangle. The next four lie one pixel
  // beyond its left, right, lower and upper edges, so an edge that is off by one fails, and the
  // last is far away.
  g_at = {{10, 20}, {59, 49}, {9, 20}, {60, 30}, {30, 19}, {30, 50}, {90, 90}};
  qmGLViewSetCapture(Capture, nullptr);
  Frame();
  // The hook is set on the view and not on the test, so it is taken off again before another test
  // draws a frame.
  qmGLViewSetCapture(nullptr, nullptr);
  // Stops here if the hook did not run, since the lines below index g_probes directly.
  ASSERT_EQ(g_probes.size(), g_at.size());
  ExpectNear(g_probes[0], {255, 255, 255}, "lower left corner");
  ExpectNear(g_probes[1], {255, 255, 255}, "upper right corner");
  for (size_t i = 2; i < g_probes.size(); ++i) ExpectNear(g_probes[i], {0, 0, 0}, "outside");
}

TEST_F(WidgetDrawTest, ImageTopRowAtTheTopAndTransparentImagesSkipped) {
  RegisterRedTop("test.redtop");
  Object c = Child("images", 0, 0, 100, 100);
  // Green appears in neither texture row, so a green probe can only be the background.
  ASSERT_TRUE(api.Call(c, "setBackgroundColor", "ffff", 0.0, 1.0, 0.0, 1.0));
  ASSERT_TRUE(api.Call(c, "drawImageAt", "uuuu*", 0u, 0u, 50u, 100u, "test.redtop"));
  EXPECT_EQ(api.Integer(), 0u);
  ASSERT_TRUE(api.Call(c, "drawImageAt", "uuuu*", 50u, 0u, 100u, 100u, "test.redtop"));
  // Index 1 is the second image, on the right half. Its alpha of 0 must leave the background
  // untouched at (75, 50).
  ASSERT_TRUE(api.Call(c, "changeImageColor", "uffff", 1u, 1.0, 1.0, 1.0, 0.0));
  // The shadow settings change nothing.
  ASSERT_TRUE(api.Call(c, "setFontShadow", "u", 1u));
  ASSERT_TRUE(api.Call(c, "setFontShadowColor", "ffff", 1.0, 0.0, 1.0, 1.0));
  // The first two points lie in the left image, one high and one low. Image row 0 is red and has
  // to appear at the top, where y is large.
  g_at = {{25, 90}, {25, 10}, {75, 50}};
  qmGLViewSetCapture(Capture, nullptr);
  Frame();
  qmGLViewSetCapture(nullptr, nullptr);
  ASSERT_EQ(g_probes.size(), g_at.size());
  ExpectNear(g_probes[0], {255, 0, 0}, "image top");
  ExpectNear(g_probes[1], {0, 0, 255}, "image bottom");
  ExpectNear(g_probes[2], {0, 255, 0}, "transparent image: background shows");
}

TEST_F(WidgetDrawTest, TexturedBackgroundPutsT0AtTheTop) {
  RegisterRedTop("test.background");
  Object c = Child("textured", 0, 0, 100, 100);
  ASSERT_TRUE(api.Call(c, "setBackgroundImage", "*", "test.background"));
  // Both points keep well away from y = 50, where the red and blue rows meet.
  g_at = {{50, 90}, {50, 10}};
  qmGLViewSetCapture(Capture, nullptr);
  Frame();
  qmGLViewSetCapture(nullptr, nullptr);
  ASSERT_EQ(g_probes.size(), g_at.size());
  ExpectNear(g_probes[0], {255, 0, 0}, "top");
  ExpectNear(g_probes[1], {0, 0, 255}, "bottom");
}

// ---- text ----

// The bounding box of the non-black pixels in the frame, or empty.
struct Box {
  // The starting values are inside out, so the first bright pixel sets all four edges. x1 stays at
  // -1 if there is none, which is what empty() tests. All edges are inclusive.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
Box g_box;
void CaptureBox(void*) {
  std::vector<unsigned char> p(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  // Starts afresh for each frame, so g_box describes the latest one alone and the tests can
  // compare one frame with the next.
  g_box = Box();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const unsigned char* px = &p[(y * kSize + x) * 4];
      // Skips faint pixels by the sum of their channels: (19, 19, 19) adds up to 57 and is
      // ignored, while (20, 20, 20) reaches 60 and counts.
      if (px[0] + px[1] + px[2] < 60) continue;
      g_box.x0 = std::min(g_box.x0, x);
      g_box.y0 = std::min(g_box.y0, y);
      g_box.x1 = std::max(g_box.x1, x);
      g_box.y1 = std::max(g_box.y1, y);
    }
}

TEST_F(WidgetDrawTest, TextLinesDrawFromTheirLowerLeftCornerWithAFont) {
  Object c = Child("texts", 0, 0, 100, 100);
  // A child is filled with white by default, which would make the box cover the whole frame. With
  // a transparent background only the glyphs are bright.
  ASSERT_TRUE(api.Call(c, "setBackgroundColor", "ffff", 0.0, 0.0, 0.0, 0.0));
  ASSERT_TRUE(api.Call(c, "writeAt", "uu*", 10u, 20u, "Hello"));
  qmGLViewSetCapture(CaptureBox, nullptr);
  Frame();
  EXPECT_TRUE(g_box.empty()) << "a line with no font is skipped";
  // Its own font draws although the widget has none.
  ASSERT_TRUE(api.Call(c, "changeTextFace", "u*", 0u, "Arial Bold:10"));
  Frame();
  ASSERT_FALSE(g_box.empty());
  EXPECT_GE(g_box.x0, 10);
  EXPECT_GE(g_box.y0, 20);
  // The glyphs may start a few pixels in from the given point (10, 20), but not before it: x0 has
  // to be 10 to 15 and y0 20 to 29.
  EXPECT_LT(g_box.x0, 16);
  EXPECT_LT(g_box.y0, 30);
  // A second line whose label is made after the first was drawn.
  ASSERT_TRUE(api.Call(c, "setFontFace", "*", "Arial Bold:10"));
  ASSERT_TRUE(api.Call(c, "textHeight", "*", "Hello"));
  unsigned height = api.Integer();
  EXPECT_GT(height, 0u);
  ASSERT_TRUE(api.Call(c, "writeAt", "uu*", 10u, 60u, "World"));
  Frame();
  qmGLViewSetCapture(nullptr, nullptr);
  ASSERT_FALSE(g_box.empty());
  // The first line sits near y = 20, so a top edge at 60 or above can only come from the second.
  // It may rise above 60 by at most the measured height.
  EXPECT_GE(g_box.y1, 60);
  EXPECT_LT(g_box.y1, 60 + int(height) + 1);
}

TEST_F(WidgetDrawTest, JournalNeedsAFontAndStartsAtTheBottom) {
  Object c = Child("journal", 0, 0, 100, 100);
  ASSERT_TRUE(api.Call(c, "setBackgroundColor", "ffff", 0.0, 0.0, 0.0, 0.0));
  // The buffer has room for 8 lines but gets only one, which shows where a partly filled journal
  // places its text.
  ASSERT_TRUE(api.Call(c, "createText", "u", 8u));
  ASSERT_TRUE(api.Call(c, "writeLine", "*", "newest"));
  qmGLViewSetCapture(CaptureBox, nullptr);
  Frame();
  EXPECT_TRUE(g_box.empty()) << "no font, no journal";
  ASSERT_TRUE(api.Call(c, "setFontFace", "*", "Arial Bold:10"));
  Frame();
  qmGLViewSetCapture(nullptr, nullptr);
  ASSERT_FALSE(g_box.empty());
  EXPECT_LT(g_box.y0, 12);  // the newest line sits at the bottom
  EXPECT_LT(g_box.y1, 30);  // one line only: the empty ones above draw nothing
}

}  // namespace
