#pragma once
// The toolbar of the globe and of the web view, in place of the phone's: a
// black translucent bar (style 2) over its bounds with items laid out from
// the left; a button is as wide as its image or text and a padding on each
// side, flexible spaces share what is left equally. A button acts like the
// phone's: its action runs when the finger that went down on it comes up
// over it. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/screen.canvas.h"

namespace platform {

struct ToolbarItem {
  enum Kind { kFlexibleSpace, kImageButton, kTextButton, kDoneButton };
  Kind kind = kFlexibleSpace;
  std::string image;             // the bundle image of an image button
  std::string text;              // a text or done button's title
  std::function<void()> action;  // null: the button does nothing
};

class Toolbar {
 public:
  static constexpr double kPadding = 10;
  // A button whose image is missing keeps this width.
  static constexpr double kEmptyButtonWidth = 28;

  explicit Toolbar(const ScreenRect& bounds) : m_bounds(bounds) {}

  // Replaces the items, not animated; a press in progress is dropped.
  void SetItems(std::vector<ToolbarItem> items);
  const std::vector<ToolbarItem>& Items() const { return m_items; }
  const ScreenRect& Bounds() const { return m_bounds; }

  // Where each item lies, from each button's content width (its image's or
  // its text's); kept for the presses that follow. Draw lays out with the
  // canvas's measures.
  void Layout(const std::function<double(const ToolbarItem&)>& content_width);
  void Draw(ScreenCanvas& canvas);
  // The item's rectangle as last laid out (empty before any layout).
  ScreenRect ItemRect(size_t index) const;

  bool Contains(double x, double y) const { return m_bounds.Contains(x, y); }
  // A finger down and up; true when the picture changes (the pressed
  // button is drawn highlighted).
  bool Press(double x, double y);
  bool Release(double x, double y);
  void Cancel() { m_pressed = -1; }

 private:
  int ItemAt(double x, double y) const;

  ScreenRect m_bounds;
  std::vector<ToolbarItem> m_items;
  std::vector<ScreenRect> m_rects;
  int m_pressed = -1;
};

}  // namespace platform
