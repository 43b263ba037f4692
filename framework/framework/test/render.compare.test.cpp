// The render-test helper: what counts as a match, the files a failing frame
// leaves for a person, regeneration on request, and the row order of a frame
// read back from the offscreen view.
#include "framework/framework/test/render.compare.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/window/gl.view.egl.h"

namespace {

using rendertest::Frame;
using rendertest::Tolerance;

// Alpha is fixed at 255, so tests built on this differ in colour only.
Frame Filled(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  Frame f;
  f.width = width;
  f.height = height;
  for (int i = 0; i < width * height; ++i) f.rgba.insert(f.rgba.end(), {r, g, b, 255});
  return f;
}

// Changes the red byte alone, with x and y counted from the top left. No bounds are checked, so
// the position must lie inside the frame.
void SetPixel(Frame& f, int x, int y, unsigned char r) { f.rgba[(size_t(y) * f.width + x) * 4] = r; }

TEST(RenderCompare, MatchesUnderThePerPixelToleranceAndTheAllowedShare) {
  const Frame expected = Filled(10, 10, 100, 100, 100);
  Frame two_off = expected;  // two pixels off by 5 in red: 2 % of the frame
  SetPixel(two_off, 3, 4, 105);
  SetPixel(two_off, 7, 9, 95);
  // The differing pixels are off by exactly 5, so tolerances 5 and 4 sit on either side of the
  // per-pixel limit, and shares 0.02 and 0.01 do the same for the 2 % of pixels. The size case has
  // the widest tolerance there is and still fails, with max 0 because no pixel is looked at.
  const struct {
    const char* what;
    Frame actual;
    Tolerance tolerance;
    bool matches;
    int max;
  } cases[] = {
      {"identical", expected, {0, 0.0}, true, 0},
      {"within the per-pixel tolerance", two_off, {5, 0.0}, true, 5},
      {"beyond it, no share allowed", two_off, {4, 0.0}, false, 5},
      {"beyond it, share 2 % allowed", two_off, {4, 0.02}, true, 5},
      {"beyond it, share 1 % allowed", two_off, {4, 0.01}, false, 5},
      {"other size", Filled(10, 9, 100, 100, 100), {255, 1.0}, false, 0},
  };
  for (const auto& c : cases) {
    rendertest::Delta d = rendertest::Compare(c.actual, expected, c.tolerance);
    EXPECT_EQ(d.matches, c.matches) << c.what << ": " << d.Report();
    EXPECT_EQ(d.max, c.max) << c.what;
  }
  rendertest::Delta d = rendertest::Compare(two_off, expected, {4, 0.0});
  // Both changed pixels are off by 5; (3, 4) is pixel 43 in row order and comes before (7, 9),
  // pixel 97.
  EXPECT_EQ(d.worst_x, 3);  // the first of the worst pixels, counted from the top left
  EXPECT_EQ(d.worst_y, 4);
  EXPECT_DOUBLE_EQ(d.share_beyond, 0.02);
  // Two differences of 5 are spread over 10 * 10 * 4 = 400 channels.
  EXPECT_DOUBLE_EQ(d.mean, 10.0 / 400.0);
}

TEST(RenderCompare, AFailingFrameLeavesActualAndDiffImagesAndNamesThem) {
  filetest::TempDir dir;
  const Frame expected = Filled(8, 6, 0, 0, 255);
  // WritePng creates the "expected" folder itself, so the empty temporary folder is enough.
  ASSERT_TRUE(rendertest::WritePng(dir / "expected/sky.png", expected));
  Frame actual = expected;
  // Red goes from 0 to 200, far beyond the tolerance of 3, so this pixel must be red in the diff
  // and not yellow.
  SetPixel(actual, 2, 1, 200);

  rendertest::Delta d = rendertest::CompareWithExpected(actual, "sky", {3, 0.0}, dir / "expected", dir / "out");
  EXPECT_FALSE(d.matches);
  EXPECT_EQ(d.actual_path, dir / "out/sky.actual.png");
  EXPECT_EQ(d.diff_path, dir / "out/sky.diff.png");
  EXPECT_NE(d.Report().find(d.actual_path), std::string::npos) << d.Report();
  EXPECT_NE(d.Report().find(d.diff_path), std::string::npos) << d.Report();
  Frame written, diff;
  std::string error;
  ASSERT_TRUE(rendertest::ReadPng(d.actual_path, written, error)) << error;
  EXPECT_EQ(written.rgba, actual.rgba);  // the round trip keeps every byte and the row order
  ASSERT_TRUE(rendertest::ReadPng(d.diff_path, diff, error)) << error;
  EXPECT_EQ(diff.At(2, 1)[0], 255);  // the differing pixel in red
  EXPECT_EQ(diff.At(2, 1)[1], 0);
  EXPECT_EQ(diff.At(0, 0)[0], diff.At(0, 0)[1]);  // the rest dimmed to grey

  // A match leaves nothing behind.
  filetest::TempDir clean;
  // A separate output folder is needed, because the first one already holds sky.actual.png from
  // the failing comparison.
  EXPECT_TRUE(rendertest::CompareWithExpected(expected, "sky", {3, 0.0}, dir / "expected", clean / "out").matches);
  EXPECT_FALSE(filetest::Exists(clean / "out/sky.actual.png"));
}

TEST(RenderCompare, AMissingOrBrokenExpectedImageFailsAndSaysHowToMakeIt) {
  filetest::TempDir dir;
  const Frame actual = Filled(4, 4, 10, 20, 30);
  // This tolerance accepts any frame of the same size, so the failure can only come from the image
  // that could not be read.
  rendertest::Delta d = rendertest::CompareWithExpected(actual, "none", {255, 1.0}, dir / "expected", dir / "out");
  EXPECT_FALSE(d.matches);
  EXPECT_NE(d.problem.find("QM_UPDATE_EXPECTED=1"), std::string::npos) << d.problem;
  EXPECT_TRUE(filetest::Exists(dir / "out/none.actual.png"));

  // The content starts with the PNG signature and goes on as plain text, so the reader has to fail
  // after recognising the file type.
  filetest::WriteFile(dir / "expected/broken.png", "\x89PNG\r\n\x1a\n not really");
  d = rendertest::CompareWithExpected(actual, "broken", {255, 1.0}, dir / "expected", dir / "out");
  EXPECT_FALSE(d.matches);
  EXPECT_NE(d.problem.find("broken.png cannot be read"), std::string::npos) << d.problem;
}

TEST(RenderCompare, RegenerationWritesTheExpectedImage) {
  filetest::TempDir dir;
  const Frame actual = Filled(5, 3, 1, 2, 3);
  ASSERT_EQ(setenv("QM_UPDATE_EXPECTED", "1", 1), 0);
  rendertest::Delta d = rendertest::CompareWithExpected(actual, "new", {0, 0.0}, dir / "expected", dir / "out");
  // The variable holds for the whole process. It is removed before the checks, or the last
  // comparison would rewrite the image instead of reading it, and later tests would do the same.
  unsetenv("QM_UPDATE_EXPECTED");
  EXPECT_TRUE(d.matches);
  EXPECT_NE(d.Report().find("look at it"), std::string::npos);
  // With zero tolerance this passes only if the written file reads back with every byte in place.
  EXPECT_TRUE(rendertest::CompareWithExpected(actual, "new", {0, 0.0}, dir / "expected", dir / "out").matches);
}

// Two different halves are needed here, as a frame of one colour would look the same with its rows
// reversed.
TEST(RenderCompare, AReadFrameIsTopRowFirst) {
  ASSERT_EQ(qmGLViewCreate(16, 8), 1) << qmGLViewError();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // A clear obeys the scissor box, so only GL rows 4 to 7 turn red; after the flip they are frame
  // rows 0 to 3.
  glScissor(0, 4, 16, 4);  // the upper half in GL's bottom-up rows
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The scissor test is context state and would go on limiting later clears and draws if left
  // enabled.
  glDisable(GL_SCISSOR_TEST);
  const Frame frame = rendertest::ReadFrame();
  ASSERT_EQ(frame.width, 16);
  ASSERT_EQ(frame.height, 8);
  EXPECT_EQ(frame.At(0, 0)[0], 255);  // top row red
  EXPECT_EQ(frame.At(0, 7)[2], 255);  // bottom row blue
  // Zero red shows that the second clear did not reach the bottom row, which is GL row 0.
  EXPECT_EQ(frame.At(0, 7)[0], 0);
}

}  // namespace
