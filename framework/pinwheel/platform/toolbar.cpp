/*
 * Lays out a row of items along a bar, paints them, and turns a finger's down and up into a
 * button's action. Draw runs Layout first, so the rectangles that Press and Release test are those
 * of the last picture drawn. SetItems empties the rectangles, so until the next layout no press
 * finds a button. The pressed index links Press, Draw and Release.
 */
#include "framework/pinwheel/platform/toolbar.h"

#include <cmath>

namespace platform {

namespace {
const ScreenColour kBar(0, 0, 0, 0.6f);
const ScreenColour kPressed(1, 1, 1, 0.25f);
const ScreenColour kText(1, 1, 1, 1);
const ScreenColour kDone(0.2f, 0.45f, 0.9f, 1);
const double kDoneHeight = 30;
}  // namespace

void Toolbar::SetItems(std::vector<ToolbarItem> items) {
  m_items = std::move(items);
  m_rects.clear();
  // The index refers to the old items; kept, it could highlight or run a different button.
  m_pressed = -1;
}

void Toolbar::Layout(const std::function<double(const ToolbarItem&)>& content_width) {
  std::vector<double> widths;
  double fixed = 0;
  int flexible = 0;
  for (const ToolbarItem& item : m_items) {
    double w = 0;
    if (item.kind == ToolbarItem::kFlexibleSpace) {
      ++flexible;
    } else {
      w = content_width(item) + 2 * kPadding;
    }
    widths.push_back(w);
    fixed += w;
  }
  // With bounds 320 wide, buttons of 48 and 52 and two flexible spaces, each space gets (320 -
  // 100) / 2 = 110. Buttons wider than the bar leave spaces of 0 and run past its right edge.
  const double space = flexible ? std::max(0.0, m_bounds.w - fixed) / flexible : 0;
  m_rects.clear();
  double x = m_bounds.x;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const double w = m_items[i].kind == ToolbarItem::kFlexibleSpace ? space : widths[i];
    m_rects.push_back({x, m_bounds.y, w, m_bounds.h});
    x += w;
  }
}

ScreenRect Toolbar::ItemRect(size_t index) const { return index < m_rects.size() ? m_rects[index] : ScreenRect(); }

void Toolbar::Draw(ScreenCanvas& canvas) {
  Layout([&canvas](const ToolbarItem& item) -> double {
    if (item.kind != ToolbarItem::kImageButton) return canvas.TextWidth(item.text);
    const ScreenTexture* image = canvas.BundleImage(item.image);
    // A missing image still gives a button 28 + 2 * 10 = 48 wide, which can be pressed though no
    // image is drawn.
    return image ? image->Width() : kEmptyButtonWidth;
  });
  canvas.Fill(m_bounds, kBar);
  for (size_t i = 0; i < m_items.size(); ++i) {
    const ToolbarItem& item = m_items[i];
    const ScreenRect& r = m_rects[i];
    if (item.kind == ToolbarItem::kFlexibleSpace) continue;
    if (int(i) == m_pressed) canvas.Fill({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, kPressed);
    if (item.kind == ToolbarItem::kImageButton) {
      if (const ScreenTexture* image = canvas.BundleImage(item.image)) {
        const double x = std::round(r.x + (r.w - image->Width()) / 2);
        const double y = std::round(r.y + (r.h - image->Height()) / 2);
        canvas.Image({x, y, double(image->Width()), double(image->Height())}, *image);
      }
      continue;
    }
    if (item.kind == ToolbarItem::kDoneButton) {
      canvas.Fill({r.x + 4, std::round(r.y + (r.h - kDoneHeight) / 2), r.w - 8, kDoneHeight}, kDone);
    }
    // White over the translucent bar, and so over imagery: with the rim.
    canvas.Text(r.x + kPadding, std::round(r.y + (r.h - canvas.TextHeight()) / 2), item.text, kText, true);
  }
}

int Toolbar::ItemAt(double x, double y) const {
  for (size_t i = 0; i < m_rects.size(); ++i) {
    if (m_items[i].kind != ToolbarItem::kFlexibleSpace && m_rects[i].Contains(x, y)) return int(i);
  }
  return -1;
}

bool Toolbar::Press(double x, double y) {
  m_pressed = ItemAt(x, y);
  return m_pressed >= 0;
}

bool Toolbar::Release(double x, double y) {
  const int pressed = m_pressed;
  // Cleared before the action runs, so a press is used up once whatever the action does to the
  // toolbar.
  m_pressed = -1;
  if (pressed < 0) return false;
  // The action may replace the items (and so this button): a copy runs.
  if (ItemAt(x, y) == pressed && m_items[size_t(pressed)].action) {
    const std::function<void()> action = m_items[size_t(pressed)].action;
    action();
  }
  // True even when the finger came up elsewhere and no action ran: the highlight has to be painted
  // away.
  return true;
}

}  // namespace platform
