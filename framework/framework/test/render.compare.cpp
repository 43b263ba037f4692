/*
 * Turns GL read-backs and PNG files into frames with one row order, measures how far two frames
 * differ, and leaves images behind when they differ too much. Pixels from GL are flipped on the
 * way in and flipped again on the way to the PNG writer, so all comparing and diffing in between
 * indexes from the top left. The file-based comparison reads the expected image, hands both frames
 * to the in-memory comparison, and draws a diff only when the sizes agree. An environment variable
 * short-circuits that path and overwrites the expected image instead.
 */
#include "framework/framework/test/render.compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "framework/framework/window/gl.view.egl.h"
#include "framework/image/png.file.h"

namespace rendertest {

namespace {

// Only the exact value "1" counts; unset, "0" or "true" leave the comparison on. The variable is
// read at each call, so a test can switch it on and off within one process.
bool UpdateRequested() {
  const char* value = std::getenv("QM_UPDATE_EXPECTED");
  return value && std::strcmp(value, "1") == 0;
}

// Frames are kept top row first; GL and the PNG writer take rows bottom up.
// The same flip turns either order into the other.
std::vector<unsigned char> RowsFlipped(const std::vector<unsigned char>& rgba, int width, int height) {
  // Needs rgba to hold width * height * 4 bytes. With height 3, row 0 lands in row 2 and row 1
  // stays.
  std::vector<unsigned char> rows(rgba.size());
  const size_t stride = size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(rows.data() + size_t(height - 1 - y) * stride, rgba.data() + size_t(y) * stride, stride);
  return rows;
}

// The worst single channel decides, alpha included: differences of 2, 0, 7 and 1 give 7, not their
// sum.
int PixelDelta(const unsigned char* a, const unsigned char* b) {
  int worst = 0;
  for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
  return worst;
}

}  // namespace

Frame ReadFrame() {
  Frame frame;
  qmGLViewSize(&frame.width, &frame.height);
  if (frame.width <= 0 || frame.height <= 0) return Frame();
  std::vector<unsigned char> bottom_up(size_t(frame.width) * size_t(frame.height) * 4);
  // A fresh frame is returned on failure, because this one already carries a size without pixels.
  if (!qmGLViewReadPixels(bottom_up.data())) return Frame();
  frame.rgba = RowsFlipped(bottom_up, frame.width, frame.height);
  return frame;
}

Frame FrameFromBottomUp(const unsigned char* rgba, int width, int height) {
  Frame frame;
  if (!rgba || width <= 0 || height <= 0) return frame;
  frame.width = width;
  frame.height = height;
  frame.rgba = RowsFlipped(std::vector<unsigned char>(rgba, rgba + size_t(width) * size_t(height) * 4), width, height);
  return frame;
}

bool ReadPng(const std::string& path, Frame& frame, std::string& error) {
  unsigned char* pixels = nullptr;
  char message[256] = "";
  if (!qmReadPng(path.c_str(), &frame.width, &frame.height, &pixels, message, sizeof message)) {
    error = message;
    return false;
  }
  // The pixels are copied without a flip, as the reader delivers the top row first. The buffer is
  // the caller's to release, hence the free after the copy.
  frame.rgba.assign(pixels, pixels + size_t(frame.width) * size_t(frame.height) * 4);
  std::free(pixels);
  return true;
}

bool WritePng(const std::string& path, const Frame& frame) {
  std::error_code ec;
  // The error code keeps a failure here from throwing; a folder that could not be made shows up as
  // a failed write below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::vector<unsigned char> rows = RowsFlipped(frame.rgba, frame.width, frame.height);
  return qmWritePng(path.c_str(), frame.width, frame.height, rows.data()) == 1;
}

Delta Compare(const Frame& actual, const Frame& expected, const Tolerance& tolerance) {
  Delta d;
  // Refusing an empty actual frame also keeps the divisions below from dividing by zero pixels.
  // The result keeps max 0 and no worst position, since nothing was measured.
  if (actual.width != expected.width || actual.height != expected.height || actual.rgba.empty()) {
    std::ostringstream text;
    text << "size " << actual.width << " x " << actual.height << ", expected " << expected.width << " x "
         << expected.height;
    d.problem = text.str();
    return d;
  }
  const size_t pixels = size_t(actual.width) * size_t(actual.height);
  // One pixel can add 4 * 255 = 1020 to the sum, which would overflow a 32-bit int after about 2.1
  // million pixels.
  uint64_t sum = 0, beyond = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned char* a = actual.rgba.data() + i * 4;
    const unsigned char* e = expected.rgba.data() + i * 4;
    for (int c = 0; c < 4; ++c) sum += uint64_t(std::abs(int(a[c]) - int(e[c])));
    const int delta = PixelDelta(a, e);
    if (delta > tolerance.per_pixel) ++beyond;
    // Strictly greater, so the first of several equally bad pixels is kept, and identical frames
    // leave the position at -1.
    if (delta > d.max) {
      d.max = delta;
      d.worst_x = int(i % size_t(actual.width));
      d.worst_y = int(i / size_t(actual.width));
    }
  }
  d.mean = double(sum) / double(pixels * 4);
  d.share_beyond = double(beyond) / double(pixels);
  // A share equal to the limit still matches: 2 of 100 pixels pass with max_share 0.02.
  d.matches = d.share_beyond <= tolerance.max_share;
  if (!d.matches) {
    std::ostringstream text;
    text << beyond << " pixels (share " << d.share_beyond << ") differ by more than " << tolerance.per_pixel
         << "; allowed share " << tolerance.max_share;
    d.problem = text.str();
  }
  return d;
}

// Both frames must have the same size, since one offset indexes both; the caller checks this.
Frame DiffImage(const Frame& actual, const Frame& expected, int per_pixel) {
  Frame diff;
  diff.width = actual.width;
  diff.height = actual.height;
  diff.rgba.resize(actual.rgba.size());
  for (size_t i = 0; i < actual.rgba.size() / 4; ++i) {
    const unsigned char* a = actual.rgba.data() + i * 4;
    unsigned char* out = diff.rgba.data() + i * 4;
    const int delta = PixelDelta(a, expected.rgba.data() + i * 4);
    // The weights 3, 6 and 1 add up to 10, so dividing by 40 leaves a quarter of the brightness:
    // white becomes 63, dark enough for the marked pixels to stand out.
    const unsigned char grey = static_cast<unsigned char>((int(a[0]) * 3 + int(a[1]) * 6 + int(a[2])) / 40);
    if (delta > per_pixel) {
      out[0] = 255, out[1] = 0, out[2] = 0;
    } else if (delta > 0) {
      out[0] = 255, out[1] = 220, out[2] = 0;
    } else {
      out[0] = out[1] = out[2] = grey;
    }
    // Opaque even where the actual pixel is transparent, so a difference in alpha alone stays
    // visible.
    out[3] = 255;
  }
  return diff;
}

Delta CompareWithExpected(const Frame& actual, const std::string& name, const Tolerance& tolerance,
                          const std::string& expected_dir, const std::string& out_dir) {
  const std::string expected_path = expected_dir + "/" + name + ".png";
  if (UpdateRequested()) {
    Delta d;
    // An empty frame is never written over the expected image. Nothing is compared here, so the
    // measured fields keep their defaults.
    d.matches = !actual.rgba.empty() && WritePng(expected_path, actual);
    d.problem = d.matches ? "rewrote " + expected_path + " (QM_UPDATE_EXPECTED=1): look at it before committing"
                          : "could not write " + expected_path;
    return d;
  }
  Frame expected;
  std::string error;
  Delta d;
  if (!ReadPng(expected_path, expected, error))
    d.problem = expected_path + " cannot be read (" + error + "); QM_UPDATE_EXPECTED=1 writes it";
  else
    d = Compare(actual, expected, tolerance);
  if (d.matches) return d;
  d.actual_path = out_dir + "/" + name + ".actual.png";
  // The path is cleared when no file was written, so the report names only images that exist.
  if (actual.rgba.empty() || !WritePng(d.actual_path, actual)) d.actual_path.clear();
  // The last test rules out two frames of 0 x 0, whose sizes would agree.
  if (expected.width == actual.width && expected.height == actual.height && !actual.rgba.empty()) {
    d.diff_path = out_dir + "/" + name + ".diff.png";
    if (!WritePng(d.diff_path, DiffImage(actual, expected, tolerance.per_pixel))) d.diff_path.clear();
  }
  return d;
}

std::string Delta::Report() const {
  std::ostringstream text;
  if (!problem.empty()) text << problem << "; ";
  text << "largest channel difference " << max;
  if (worst_x >= 0) text << " at (" << worst_x << ", " << worst_y << ") from the top left";
  text << ", mean " << mean;
  if (!actual_path.empty()) text << "; actual image: " << actual_path;
  if (!diff_path.empty()) text << "; diff image: " << diff_path;
  return text.str();
}

}  // namespace rendertest
