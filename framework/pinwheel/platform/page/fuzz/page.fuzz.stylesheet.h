#pragma once
// The user-agent style sheet the page fuzz targets lay pages out with,
// read once. The fuzzing thread; returns the sheet it read.
#include <fstream>
#include <sstream>

#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace pagefuzz {

inline const page::Stylesheet& TheStylesheet() {
  static const page::Stylesheet stylesheet = [] {
    std::ifstream in(QM_PAGE_STYLESHEET, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return page::Stylesheet{text.str()};
  }();
  return stylesheet;
}

}  // namespace pagefuzz
