#pragma once
// Render tests: a frame drawn on the offscreen GL view, read back and
// compared with an expected PNG committed beside the test
// (<component>/test/expected/<name>.png) under a per-pixel tolerance and a
// largest share of pixels allowed beyond it. When a frame does not match,
// <name>.actual.png and <name>.diff.png are written into the test's build
// folder and named in the failure. QM_UPDATE_EXPECTED=1 rewrites the
// expected images instead; a person looks at them before they are committed.
//
// Tests declared with qm_add_render_test (cmake/QmTesting.cmake) get the two
// folders as QM_EXPECTED_DIR and QM_RENDER_OUT_DIR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rendertest {

// 8-bit RGBA pixels, top row first (as a person reads an image file).
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;

  const unsigned char* At(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// The offscreen view's drawable as it is now (glReadPixels, flipped); an
// empty frame when no view exists.
Frame ReadFrame();

// A frame from pixels listed bottom row first (as GL reads them back).
Frame FrameFromBottomUp(const unsigned char* rgba, int width, int height);

struct Tolerance {
  int per_pixel;     // largest channel difference of a pixel that still counts as equal
  double max_share;  // share of pixels (0..1) allowed beyond per_pixel
};

struct Delta {
  int max = 0;                     // largest channel difference over the frame
  double mean = 0;                 // mean channel difference over all channels of all pixels
  double share_beyond = 0;         // share of pixels beyond the tolerance
  int worst_x = -1, worst_y = -1;  // the first pixel with the largest difference (top row 0)
  bool matches = false;
  std::string problem;      // why it does not match (missing file, size, tolerance)
  std::string actual_path;  // written when it does not match
  std::string diff_path;
  std::string Report() const;
};

// Compares actual with expected (same size) under the tolerance; no files.
Delta Compare(const Frame& actual, const Frame& expected, const Tolerance& tolerance);

// Compares with <expected_dir>/<name>.png and writes the actual and diff
// images into out_dir when they differ (or when the expected one is missing
// or unreadable). With QM_UPDATE_EXPECTED=1 the expected image is written
// and the result matches.
Delta CompareWithExpected(const Frame& actual, const std::string& name, const Tolerance& tolerance,
                          const std::string& expected_dir, const std::string& out_dir);

// The diff image a person looks at: matching pixels as the actual image
// dimmed to grey, pixels within the tolerance but not equal in yellow,
// pixels beyond it in red.
Frame DiffImage(const Frame& actual, const Frame& expected, int per_pixel);

bool ReadPng(const std::string& path, Frame& frame, std::string& error);
bool WritePng(const std::string& path, const Frame& frame);

#if defined(QM_EXPECTED_DIR) && defined(QM_RENDER_OUT_DIR)
// The frame matches the test's expected image <name>.png.
inline ::testing::AssertionResult MatchesExpected(const Frame& actual, const std::string& name,
                                                  const Tolerance& tolerance) {
  Delta d = CompareWithExpected(actual, name, tolerance, QM_EXPECTED_DIR, QM_RENDER_OUT_DIR);
  if (d.matches) return ::testing::AssertionSuccess() << d.Report();
  return ::testing::AssertionFailure() << name << ": " << d.Report();
}
#endif

}  // namespace rendertest
