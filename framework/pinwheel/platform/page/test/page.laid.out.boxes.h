#pragma once
// A laid-out page as lines of text, one an element in document order (its
// tag, its place within its parent, its size and margins; skipped spaces
// without their places), for tests that
// lay a page out two ways and compare every box. Any thread that owns the
// page; returns what it read.
#include <litehtml/litehtml.h>

#include <string>
#include <vector>

namespace pagetest {

inline void LaidOutBoxes(const litehtml::element::ptr& el, std::vector<std::string>* out) {
  // A space the layout skipped (doubled, or at a line's start) is neither
  // drawn nor found under a point: where an older layout left it is no box.
  if (el->skip() && el->is_white_space()) {
    out->push_back("skipped space");
    return;
  }
  const litehtml::position& p = el->get_position();
  const litehtml::margins& m = el->get_margins();
  const char* tag = el->get_tagName();
  out->push_back(std::string(tag && *tag ? tag : "#") + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                 std::to_string(p.width) + "x" + std::to_string(p.height) + " m" + std::to_string(m.left) + "," +
                 std::to_string(m.top) + "," + std::to_string(m.right) + "," + std::to_string(m.bottom));
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) LaidOutBoxes(el->get_child(int(i)), out);
}

// The first box that differs between two walks ("" when none): its index
// and both lines.
inline std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " boxes against " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return "box " + std::to_string(i) + ": " + a[i] + " against " + b[i];
  return "";
}

}  // namespace pagetest
