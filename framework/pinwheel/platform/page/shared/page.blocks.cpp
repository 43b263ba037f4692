#include "framework/pinwheel/platform/page/shared/page.blocks.h"

#include <cmath>
#include <functional>
#include <limits>

#include "framework/pinwheel/platform/page/shared/page.clamped.h"

namespace page {

namespace {

using litehtml::element;

// Elements that set lines of their own: what a double tap may zoom onto,
// or (a table) hold such elements.
bool SetsLines(const element& el) {
  switch (el.get_display()) {
    case litehtml::display_block:
    case litehtml::display_list_item:
    case litehtml::display_table_cell:
    case litehtml::display_table_caption:
    case litehtml::display_inline_block:
    case litehtml::display_table:
    case litehtml::display_inline_table:
      return true;
    default:
      return false;
  }
}

// A word of text (spaces between words are elements of their own).
bool IsText(const element& el) { return el.get_display() == litehtml::display_inline_text && !el.is_space(); }

// The element's content box on the page, given where its parent's content
// box starts.
PageBox ContentBox(element& el, double origin_x, double origin_y) {
  const litehtml::position& pos = el.get_position();
  return PageBox{origin_x + pos.x, origin_y + pos.y, double(pos.width), double(pos.height)};
}

// The box with its padding and border: where a finger counts as on it.
PageBox Around(const element& el, const PageBox& content) {
  return PageBox{content.x - el.padding_left() - el.border_left(), content.y - el.padding_top() - el.border_top(),
                 content.width + el.padding_left() + el.padding_right() + el.border_left() + el.border_right(),
                 content.height + el.padding_top() + el.padding_bottom() + el.border_top() + el.border_bottom()};
}

bool Holds(const PageBox& box, double x, double y) {
  return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

// How far a point lies from a box (0 inside it).
double DistanceTo(const PageBox& box, double x, double y) {
  const double dx = x < box.x ? box.x - x : (x > box.x + box.width ? x - box.x - box.width : 0);
  const double dy = y < box.y ? box.y - y : (y > box.y + box.height ? y - box.y - box.height : 0);
  return std::hypot(dx, dy);
}

struct TextHeld {
  bool own = false;  // in the element's own lines (not inside a block within it)
  bool any = false;
};

struct LineSetter {
  element::ptr el;
  PageBox content;
  PageBox around;
  int depth;
  TextHeld text;
};

// Walks the visible subtree of `el` (its content box starting `origin_x`,
// `origin_y` from the page's origin), telling `seen` of every element that
// sets lines, children first; returns the text the subtree holds.
TextHeld Walk(const element::ptr& el, double origin_x, double origin_y, int depth,
              const std::function<void(const LineSetter&)>& seen) {
  TextHeld held;
  if (!el->is_visible()) return held;
  if (IsText(*el)) return TextHeld{true, true};
  const PageBox content = ContentBox(*el, origin_x, origin_y);
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) {
    const element::ptr child = el->get_child(int(i));
    if (!child) continue;
    const TextHeld inside = Walk(child, content.x, content.y, depth + 1, seen);
    held.any |= inside.any;
    if (!SetsLines(*child)) held.own |= inside.own;
  }
  if (SetsLines(*el)) seen(LineSetter{el, content, Around(*el, content), depth, held});
  return held;
}

// Calls `word` with the box of every word of text in the element's own
// lines (not in the blocks within it); `origin_x`, `origin_y`: where its
// content box starts.
void OwnText(const element::ptr& el, double origin_x, double origin_y,
             const std::function<void(const PageBox&)>& word) {
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) {
    const element::ptr child = el->get_child(int(i));
    if (!child || !child->is_visible() || SetsLines(*child)) continue;
    const PageBox box = ContentBox(*child, origin_x, origin_y);
    if (IsText(*child)) {
      word(box);
    } else {
      OwnText(child, box.x, box.y, word);
    }
  }
}

}  // namespace

bool BlockAt(const element::ptr& root, int x, int y, PageBox* box) {
  if (!root) return false;
  const double px = x + 0.5, py = y + 0.5;  // the pixel's centre
  // The deepest element setting lines around the point with text in it.
  LineSetter around{};
  around.depth = -1;
  Walk(root, 0, 0, 0, [&](const LineSetter& s) {
    if (s.text.any && s.depth > around.depth && Holds(s.around, px, py)) around = s;
  });
  if (!around.el) return false;
  // The point may lie off its text: beside a narrow column, between blocks.
  // The nearest of its own lines and the blocks within it with text of
  // their own is meant (the first of equals, in the page's order; its own
  // lines before the blocks within).
  double best = std::numeric_limits<double>::infinity();
  if (around.text.own) {
    // Its own lines run across its whole width.
    OwnText(around.el, around.content.x, around.content.y, [&](const PageBox& word) {
      best = std::min(best, DistanceTo(PageBox{around.content.x, word.y, around.content.width, word.height}, px, py));
    });
    *box = around.content;
    if (best == 0) return true;
  }
  const double origin_x = around.content.x - around.el->get_position().x;
  const double origin_y = around.content.y - around.el->get_position().y;
  Walk(around.el, origin_x, origin_y, 0, [&](const LineSetter& s) {
    if (!s.text.own || s.el == around.el) return;
    const double d = DistanceTo(s.around, px, py);
    // Children come before their parents: a tie keeps the one found first.
    if (d < best) {
      best = d;
      *box = s.content;
    }
  });
  return best < std::numeric_limits<double>::infinity();
}

namespace {

// Calls `leaf` with every visible word of text or replaced element (a
// picture) under `el` and its box on the page.
void WalkLeaves(const element::ptr& el, double origin_x, double origin_y,
                const std::function<void(const element::ptr&, const PageBox&)>& leaf) {
  if (!el->is_visible()) return;
  const PageBox content = ContentBox(*el, origin_x, origin_y);
  if (IsText(*el) || el->is_replaced()) {
    leaf(el, content);
    return;
  }
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
    if (const element::ptr child = el->get_child(int(i))) WalkLeaves(child, content.x, content.y, leaf);
}

}  // namespace

PlaceMark MarkPlace(const element::ptr& root, const PageBox& seen) {
  PlaceMark text, picture;
  if (!root) return text;
  double text_top = std::numeric_limits<double>::infinity(), picture_top = text_top;
  WalkLeaves(root, 0, 0, [&](const element::ptr& el, const PageBox& box) {
    // Shown: some of it lies inside what the view shows.
    if (box.y + box.height <= seen.y || box.y >= seen.y + seen.height || box.x + box.width <= seen.x ||
        box.x >= seen.x + seen.width)
      return;
    const bool is_text = IsText(*el);
    double& top = is_text ? text_top : picture_top;
    if (box.y < top) {
      top = box.y;
      (is_text ? text : picture) = PlaceMark{el, ClampedInt(box.y)};
    }
  });
  return text.element ? text : picture;
}

int MarkMoved(const element::ptr& root, const PlaceMark& mark) {
  if (!root || !mark.element) return 0;
  // Its place now: its position and its parents', up to the root (a mark
  // whose chain no longer reaches the root stays where it was).
  double y = 0;
  element::ptr at = mark.element;
  for (; at && at != root; at = at->parent()) y += at->get_position().y;
  if (at != root) return 0;
  y += root->get_position().y;
  return ClampedInt(y) - mark.top;
}

}  // namespace page
