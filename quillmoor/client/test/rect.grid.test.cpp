// The labeler's grid of placed rectangles against the plain scan it
// replaces: the same answer for every query, on and off the widget.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "quillmoor/client/labeler/rect.grid.h"

namespace {

bool ScanOverlaps(const std::vector<AABR<float>>& placed, const AABR<float>& r) {
  for (const AABR<float>& p : placed)
    if (!(r.min.x >= p.max.x || p.min.x >= r.max.x || r.min.y >= p.max.y || p.min.y >= r.max.y)) return true;
  return false;
}

TEST(RectGrid, AnswersAsThePlainScanOnAndOffTheWidget) {
  std::mt19937 random(7);
  // Anchors from far left of the widget to far right of it, sizes from a
  // pixel to wider than several cells.
  std::uniform_real_distribution<float> at(-400.0f, 720.0f), size(1.0f, 150.0f);
  // One grid for every frame, as the labeler keeps it: each frame starts
  // from what the one before left, at another widget size.
  client::RectGrid grid;
  for (Vector2<int> widget : {Vector2<int>(320, 460), Vector2<int>(1, 1), Vector2<int>(5000, 30),
                              Vector2<int>(320, 460), Vector2<int>(320, 460)}) {
    grid.Reset(widget);
    std::vector<AABR<float>> placed;
    for (int i = 0; i < 3000; ++i) {
      const float x = at(random), y = at(random);
      const AABR<float> r(x, y, x + size(random), y + size(random) / 4);
      const bool expected = ScanOverlaps(placed, r);
      ASSERT_EQ(grid.Overlaps(r), expected) << i << " in a widget " << widget.x << " x " << widget.y;
      if (!expected) {
        grid.Insert(r);
        placed.push_back(r);
      }
    }
    EXPECT_GT(placed.size(), 20u);
  }
}

TEST(RectGrid, EdgesTouchingAndAFreshFrame) {
  client::RectGrid grid;
  grid.Reset(Vector2<int>(320, 460));
  grid.Insert(AABR<float>(10, 10, 40, 20));
  EXPECT_FALSE(grid.Overlaps(AABR<float>(40, 10, 70, 20))) << "touching on the right";
  EXPECT_FALSE(grid.Overlaps(AABR<float>(10, 20, 40, 30))) << "touching above";
  EXPECT_TRUE(grid.Overlaps(AABR<float>(39.5f, 19.5f, 70, 30)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(grid.Overlaps(AABR<float>(nan, nan, nan, nan))) << "a rectangle of NaN is never placed";
  grid.Reset(Vector2<int>(320, 460));
  EXPECT_FALSE(grid.Overlaps(AABR<float>(10, 10, 40, 20))) << "a new frame starts empty";
}

}  // namespace
