// The canvas under the page: shapes far past the canvas (a page millions of
// pixels tall) drawn without handing AGG coordinates it cannot hold, and
// pictures scaled with filtering and blended by their alpha.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/pinwheel/platform/page/page.canvas.h"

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

}  // namespace
