#pragma once
// How much of a laid-out page the view shows and at what size: the scale
// (view pixels per page pixel) and the page point at the view's top left.
// The page opens at the fit, where the width it was laid out at fills the
// view (content wider than that is panned to); a pinch zooms between the fit and kMaxZoom around its centre, a drag
// moves the page in both directions, and a double tap zooms to the width
// of a block and, tapped again, back to the fit. The place is always kept
// inside the page. Pure arithmetic; one thread at a time.
#include <algorithm>

namespace page {

// The place a view shows: kept per page in the history so back returns to it.
struct ZoomPlace {
  double scale = 1;
  double x = 0, y = 0;  // the page point at the view's top left
};

// A box of the page in page pixels (a block under the finger).
struct PageBox {
  double x = 0, y = 0, width = 0, height = 0;
};

class PageZoom {
 public:
  // Zoom reaches at least this far past 1x (further when the fit is above it).
  static constexpr double kMaxZoom = 3;
  // A block zoomed to by a double tap keeps this many view pixels each side.
  static constexpr double kBlockMargin = 4;
  // A block whose width would fill the view only below this scale is too
  // wide to read that way: its text would be set at under 60 % of its size
  // (a desktop page's 16 px text under 10 px, its 12 px text 7).
  static constexpr double kMinReadingScale = 0.6;

  PageZoom(int view_width, int view_height) : m_view_width(view_width), m_view_height(view_height) {}

  // A new page `width` x `height` page pixels: shown at the fit from its top,
  // where `fit_width` page pixels fill the view's width (0: the whole page's);
  // what lies right of them is panned to.
  void Reset(int width, int height, int fit_width = 0);
  // The page was laid out again (a picture's size became known): same width,
  // another height; the place stays, kept inside the page.
  void Resize(int height);
  // The same, with what the view showed at its top now `moved` page pixels
  // further down: the place follows it, so the reader's place stays.
  void Relaid(int height, double moved);
  // The page laid out again is `width` wide (a picture widened it): the fit
  // stays as the page opened, so neither the reader's scale nor place jumps,
  // and a drag reaches the new width. Resize or Relaid follow, keeping the
  // place inside the page.
  void SetWidth(int width) { m_page_width = std::max(1, width); }

  double Fit() const { return m_fit; }
  double MaxScale() const { return std::max(kMaxZoom, m_fit); }
  double Scale() const { return m_place.scale; }
  const ZoomPlace& Place() const { return m_place; }
  // Restores a place kept in the history, kept inside the page.
  void SetPlace(const ZoomPlace& place);
  bool AtFit() const;

  // Zooms by `factor` keeping the page point under view point (cx, cy)
  // where it is; false when nothing changed (already at a bound).
  bool PinchAt(double cx, double cy, double factor);
  // Moves the page with a finger moved (dx, dy) view pixels; false when it
  // could not move that way.
  bool PanBy(double dx, double dy);
  // A double tap at view point (x, y) over `block`: at the fit or near it,
  // zooms so the block's width fills the view, its left edge at the view's
  // and the tapped line where it was; a block too wide to read that way
  // (filling the view only below kMinReadingScale: a desktop page's running
  // text or wide cell) or hardly wider than the view shows is shown at 1x
  // from its left edge, or at twice the scale when that is no larger.
  // Zoomed in, it returns to the fit, the tapped line kept.
  bool DoubleTap(double x, double y, const PageBox& block);
  // Whether a double tap now returns to the fit (and needs no block).
  bool DoubleTapReturns() const { return m_place.scale > m_fit * 1.05; }

  // Between view and page pixels.
  double PageX(double view_x) const { return m_place.x + view_x / m_place.scale; }
  double PageY(double view_y) const { return m_place.y + view_y / m_place.scale; }
  // The page rectangle the view shows (page pixels).
  PageBox Visible() const;

  int ViewWidth() const { return m_view_width; }
  int ViewHeight() const { return m_view_height; }
  int PageWidth() const { return m_page_width; }
  int PageHeight() const { return m_page_height; }

 private:
  // Keeps the place inside the page: a page narrower (or shorter) than the
  // view sits at its left (top).
  void Clamp();
  bool ChangedFrom(const ZoomPlace& before) const;

  int m_view_width;
  int m_view_height;
  int m_page_width = 0;
  int m_page_height = 0;
  double m_fit = 1;
  ZoomPlace m_place;
};

}  // namespace page
