#pragma once
// What the page engine's tests share: the user-agent style sheet and the
// fonts, a page laid out at the web view's size, and its picture as a frame.
#include <fstream>
#include <sstream>
#include <string>

#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/platform/page/web.page.h"

namespace pagetest {

constexpr int kWidth = 320;
constexpr int kViewHeight = 416;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline page::Stylesheet TheStylesheet() { return page::Stylesheet{ReadFile(QM_PAGE_STYLESHEET)}; }

inline rendertest::Frame FrameOf(const page::Canvas& canvas) {
  rendertest::Frame f;
  f.width = canvas.width();
  f.height = canvas.height();
  f.rgba = canvas.Pixels();
  return f;
}

}  // namespace pagetest
