// The canvas under the page: shapes far past the canvas (a page millions of
// pixels tall) drawn without handing AGG coordinates it cannot hold,
// pictures scaled with filtering and blended by their alpha, the same
// wherever the clip cuts them, and glyph coverage blended inside the clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.canvas.h"

namespace {

const page::Color kWhite{255, 255, 255, 255};
const page::Color kRed{255, 0, 0, 255};

const uint8_t* At(const page::Canvas& c, int x, int y) { return c.Pixels().data() + (size_t(y) * c.width() + x) * 4; }

page::Picture PictureOf(int width, int height, std::vector<uint8_t> rgba) { return page::Picture{width, height, rgba}; }

TEST(PageCanvas, RoundedBoxesFarPastTheCanvasAreCutBeforeTheRasteriser) {
  // The box's visible part, its rounded top corners, and whether the
  // canvas's centre is covered.
  const struct {
    const char* name;
    page::Rect box;
    bool centre_red;
    bool corner_red;  // pixel (8, 8), inside a rounded corner at (8, 8)
  } cases[] = {
      {"9,000,000 px tall from the canvas's top", {8, 8, 48, 9'000'000}, true, false},
      {"9,000,000 px tall around the canvas", {8, -4'500'000, 48, 9'000'000}, true, true},
      {"wider than int reaches past the left", {-2'000'000'000, 8, 2'000'000'040, 48}, true, true},
      {"ending past int", {8, 2'000'000'000, 48, 2'000'000'000}, false, false},
  };
  for (const auto& c : cases) {
    page::Canvas canvas(64, 64);
    canvas.Clear(kWhite);
    canvas.FillRoundedRect(c.box, 8, kRed);
    EXPECT_EQ(At(canvas, 32, 32)[1] == 0, c.centre_red) << c.name;
    EXPECT_EQ(At(canvas, 8, 8)[1] == 0, c.corner_red) << c.name;
    // Where the box is not, the canvas is untouched.
    EXPECT_EQ(At(canvas, 2, 2)[1], 255) << c.name;
  }
}

TEST(PageCanvas, BoxesFillExactlyTheirPartInsideTheClip) {
  // Opaque boxes are set, translucent ones blended; either covers the box
  // cut by the clip and the canvas, and nothing else.
  const page::Rect clip{3, 2, 20, 12};
  const page::Rect boxes[] = {{5, 4, 6, 3}, {-10, -10, 15, 14}, {20, 10, 40, 40}, {0, 0, 26, 16}, {4, 13, 1, 1}};
  for (const page::Color ink : {kRed, page::Color{255, 0, 0, 128}}) {
    for (const page::Rect& box : boxes) {
      page::Canvas canvas(26, 16);
      canvas.Clear(kWhite);
      canvas.PushClip(clip);
      canvas.FillRect(box, ink);
      const page::Rect inside = box.Intersect(clip);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 26; ++x) {
          const bool in = x >= inside.x && x < inside.right() && y >= inside.y && y < inside.bottom();
          const uint8_t* p = At(canvas, x, y);
          EXPECT_EQ(p[1], in ? 255 - ink.a : 255) << "box " << box.x << "," << box.y << " at " << x << "," << y;
          EXPECT_EQ(p[3], 255);
        }
    }
  }
}

TEST(PageCanvas, PicturesAreFilteredWhenScaled) {
  // Enlarged, a black and a white pixel blend into a ramp; nearest
  // neighbour would give two flat halves.
  page::Canvas wide(64, 1);
  wide.DrawPicture(PictureOf(2, 1, {0, 0, 0, 255, 255, 255, 255, 255}), page::Rect{0, 0, 64, 1});
  EXPECT_LT(At(wide, 0, 0)[0], 8);
  EXPECT_GT(At(wide, 63, 0)[0], 247);
  EXPECT_NEAR(At(wide, 32, 0)[0], 128, 8);
  for (int x = 1; x < 64; ++x) EXPECT_GE(At(wide, x, 0)[0], At(wide, x - 1, 0)[0]) << x;

  // Shrunk 8 times, a one-pixel checkerboard averages to grey everywhere.
  std::vector<uint8_t> board(64 * 64 * 4, 255);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x + y) % 2) std::fill_n(board.begin() + (y * 64 + x) * 4, 3, 0);
  page::Canvas small(8, 8);
  small.DrawPicture(PictureOf(64, 64, board), page::Rect{0, 0, 8, 8});
  int off_grey = 0;
  for (int i = 0; i < 8 * 8 * 4; i += 4) off_grey += std::abs(small.Pixels()[size_t(i)] - 128) > 2;
  EXPECT_EQ(off_grey, 0);
}

TEST(PageCanvas, PicturesAreBlendedByTheirAlphaOverWhatLiesUnder) {
  page::Canvas canvas(4, 1);
  canvas.Clear(page::Color{0, 0, 255, 255});
  // Opaque red, half-transparent red, and a transparent pixel whose green
  // must not bleed into its neighbour when enlarged.
  canvas.DrawPicture(PictureOf(4, 1, {255, 0, 0, 255, 255, 0, 0, 128, 0, 255, 0, 0, 0, 255, 0, 0}),
                     page::Rect{0, 0, 4, 1});
  const uint8_t* opaque = At(canvas, 0, 0);
  const uint8_t* half = At(canvas, 1, 0);
  const uint8_t* clear = At(canvas, 2, 0);
  EXPECT_EQ((std::vector<int>{opaque[0], opaque[1], opaque[2]}), (std::vector<int>{255, 0, 0}));
  EXPECT_NEAR(half[0], 128, 3);
  EXPECT_NEAR(half[2], 127, 3);
  EXPECT_EQ((std::vector<int>{clear[0], clear[1], clear[2]}), (std::vector<int>{0, 0, 255}));

  page::Canvas enlarged(16, 1);
  enlarged.Clear(kWhite);
  enlarged.DrawPicture(PictureOf(2, 1, {255, 0, 0, 255, 0, 255, 0, 0}), page::Rect{0, 0, 16, 1});
  for (int x = 0; x < 16; ++x) EXPECT_EQ(At(enlarged, x, 0)[1], At(enlarged, x, 0)[2]) << "green bled at " << x;
}

// A picture with a pattern in every channel (so a column or row taken
// from the wrong place shows), opaque or with an alpha that varies.
page::Picture Pattern(int width, int height, bool opaque) {
  page::Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.rgba.data() + (size_t(y) * width + x) * 4;
      q[0] = uint8_t(x * 37 + y * 11), q[1] = uint8_t(x * 5 + y * 53), q[2] = uint8_t((x ^ y) * 29);
      q[3] = opaque ? 255 : uint8_t(40 + (x * 7 + y * 13) % 216);
    }
  return p;
}

TEST(PageCanvas, APictureCutByTheClipIsDrawnAsTheSamePartOfTheWhole) {
  // A scroll or a zoom shows a picture part by part: whatever the clip
  // leaves, those pixels are the ones the whole picture has there.
  const struct {
    const char* name;
    int width, height;  // of the picture
    page::Rect dest;    // where it is drawn, on a 96 x 96 canvas
    bool opaque;
  } cases[] = {
      {"enlarged", 13, 9, {3, 5, 80, 70}, true},
      {"shrunk", 150, 130, {7, 2, 61, 47}, true},
      {"shrunk across, enlarged down", 120, 10, {0, 0, 33, 90}, true},
      {"enlarged, with alpha", 13, 9, {3, 5, 80, 70}, false},
      {"shrunk, with alpha", 150, 130, {7, 2, 61, 47}, false},
      {"at its own size, with alpha", 40, 30, {10, 20, 40, 30}, false},
      {"hanging over the top left", 50, 40, {-30, -17, 100, 80}, false},
  };
  const page::Rect clips[] = {{0, 0, 96, 96}, {20, 0, 96, 96}, {0, 31, 96, 96}, {17, 23, 9, 5}, {50, 60, 1, 30}};
  for (const auto& c : cases) {
    const page::Picture picture = Pattern(c.width, c.height, c.opaque);
    page::Canvas whole(96, 96);
    whole.Clear(page::Color{0, 0, 255, 255});
    whole.DrawPicture(picture, c.dest);
    for (const page::Rect& clip : clips) {
      page::Canvas part(96, 96);
      part.Clear(page::Color{0, 0, 255, 255});
      part.PushClip(clip);
      part.DrawPicture(picture, c.dest);
      part.PopClip();
      int differ = 0, outside_touched = 0;
      for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
          const bool inside = x >= clip.x && x < clip.right() && y >= clip.y && y < clip.bottom();
          const uint8_t* a = At(part, x, y);
          if (inside) {
            differ += !std::equal(a, a + 4, At(whole, x, y));
          } else {
            outside_touched += a[0] != 0 || a[1] != 0 || a[2] != 255;
          }
        }
      const std::string where = std::string(c.name) + ", clip at " + std::to_string(clip.x) + "," + std::to_string(clip.y);
      EXPECT_EQ(differ, 0) << where;
      EXPECT_EQ(outside_touched, 0) << where;
    }
  }
}

TEST(PageCanvas, APictureAtItsOwnSizeKeepsItsColoursExactly) {
  // Opaque, it replaces what lies under, even a translucent canvas.
  const page::Picture opaque = Pattern(23, 17, true);
  page::Canvas canvas(23, 17);
  canvas.Clear(page::Color{9, 9, 9, 100});
  canvas.DrawPicture(opaque, page::Rect{0, 0, 23, 17});
  EXPECT_EQ(canvas.Pixels(), opaque.rgba);

  // With alpha, over white: each channel lies between its own value and
  // white by the alpha, within a level of rounding.
  const page::Picture see_through = Pattern(23, 17, false);
  canvas.Clear(page::Color{255, 255, 255, 255});
  canvas.DrawPicture(see_through, page::Rect{0, 0, 23, 17});
  int off = 0;
  for (size_t i = 0; i < canvas.Pixels().size(); i += 4) {
    const double a = see_through.rgba[i + 3] / 255.0;
    for (size_t k = 0; k < 3; ++k) off += std::abs(canvas.Pixels()[i + k] - (see_through.rgba[i + k] * a + 255 * (1 - a))) > 1;
    off += canvas.Pixels()[i + 3] != 255;
  }
  EXPECT_EQ(off, 0);
}

TEST(PageCanvas, GlyphCoverageIsBlendedOnlyInsideTheClip) {
  // A 6 x 3 glyph: uncovered, a quarter, half and fully covered pixels.
  const uint8_t coverage[] = {0, 64, 128, 255, 255, 0, 0, 64, 128, 255, 255, 0, 0, 64, 128, 255, 255, 0};
  const struct {
    page::Color ink;
    uint8_t expected[4];  // the red channel under coverage 0, 64, 128, 255
  } inks[] = {
      {{0, 0, 0, 255}, {255, 191, 127, 0}},
      {{0, 0, 0, 128}, {255, 223, 191, 127}},
  };
  for (const auto& c : inks) {
    page::Canvas canvas(8, 5);
    canvas.Clear(kWhite);
    canvas.PushClip(page::Rect{1, 1, 8, 1});  // the glyph's middle row only
    canvas.DrawCoverage(0, 0, 6, 3, coverage, c.ink);
    canvas.PopClip();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(canvas, x, 1)[0], c.expected[x]) << "coverage " << int(coverage[x]);
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(At(canvas, x, 0)[0], 255) << "above the clip at " << x;
      EXPECT_EQ(At(canvas, x, 2)[0], 255) << "below the clip at " << x;
    }
    EXPECT_EQ(At(canvas, 0, 1)[3], 255);
  }
  // Hanging off every side of the canvas.
  page::Canvas canvas(4, 2);
  canvas.Clear(kWhite);
  canvas.DrawCoverage(-3, -1, 6, 3, coverage, page::Color{0, 0, 0, 255});
  EXPECT_EQ(At(canvas, 0, 0)[0], 0);    // the glyph's (3, 1)
  EXPECT_EQ(At(canvas, 2, 0)[0], 255);  // its uncovered (5, 1)
  EXPECT_EQ(At(canvas, 0, 1)[0], 0);    // its (3, 2)
}

}  // namespace
