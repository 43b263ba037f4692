#include "framework/pinwheel/platform/page/shared/page.zoom.h"

#include <cmath>

namespace page {

namespace {

// Scales this close count as one: a pinch that ends a hair off the fit is at it.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

void PageZoom::Reset(int width, int height, int fit_width) {
  m_page_width = std::max(1, width);
  m_page_height = std::max(0, height);
  m_fit = double(m_view_width) / (fit_width > 0 ? fit_width : m_page_width);
  m_place = ZoomPlace{m_fit, 0, 0};
}

void PageZoom::Resize(int height) {
  m_page_height = std::max(0, height);
  Clamp();
}

void PageZoom::Relaid(int height, double moved) {
  m_page_height = std::max(0, height);
  if (std::isfinite(moved)) m_place.y += moved;
  Clamp();
}

void PageZoom::SetPlace(const ZoomPlace& place) {
  m_place = place;
  if (!std::isfinite(m_place.scale) || !std::isfinite(m_place.x) || !std::isfinite(m_place.y)) m_place = {m_fit, 0, 0};
  Clamp();
}

bool PageZoom::AtFit() const { return Near(m_place.scale, m_fit); }

PageBox PageZoom::Visible() const {
  return PageBox{m_place.x, m_place.y, m_view_width / m_place.scale, m_view_height / m_place.scale};
}

void PageZoom::Clamp() {
  m_place.scale = std::clamp(m_place.scale, m_fit, MaxScale());
  const double max_x = std::max(0.0, m_page_width - m_view_width / m_place.scale);
  const double max_y = std::max(0.0, m_page_height - m_view_height / m_place.scale);
  m_place.x = std::clamp(m_place.x, 0.0, max_x);
  m_place.y = std::clamp(m_place.y, 0.0, max_y);
}

bool PageZoom::ChangedFrom(const ZoomPlace& before) const {
  return !Near(before.scale, m_place.scale) || std::fabs(before.x - m_place.x) > 1e-9 ||
         std::fabs(before.y - m_place.y) > 1e-9;
}

bool PageZoom::PinchAt(double cx, double cy, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  const ZoomPlace before = m_place;
  const double px = PageX(cx), py = PageY(cy);
  m_place.scale = std::clamp(m_place.scale * factor, m_fit, MaxScale());
  m_place.x = px - cx / m_place.scale;
  m_place.y = py - cy / m_place.scale;
  Clamp();
  return ChangedFrom(before);
}

bool PageZoom::PanBy(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const ZoomPlace before = m_place;
  // The page follows the finger: moving it left shows what lies right.
  m_place.x -= dx / m_place.scale;
  m_place.y -= dy / m_place.scale;
  Clamp();
  return ChangedFrom(before);
}

bool PageZoom::DoubleTap(double x, double y, const PageBox& block) {
  const ZoomPlace before = m_place;
  const double px = PageX(x), py = PageY(y);
  if (DoubleTapReturns()) {
    m_place.scale = m_fit;
    m_place.x = px - x / m_fit;
    m_place.y = py - y / m_fit;
    Clamp();
    return ChangedFrom(before);
  }
  const double room = m_view_width - 2 * kBlockMargin;
  double target = block.width > 0 ? std::clamp(room / block.width, m_fit, MaxScale()) : m_fit;
  // A block too wide to read at the scale that fits it (running text or a
  // wide cell of a desktop page), or about as wide as the view shows it,
  // is shown at the size it was written for, or at twice the scale when
  // that is no larger.
  if (target < kMinReadingScale || target < m_place.scale * 1.1)
    target = m_place.scale * 1.1 < 1 ? 1 : std::min(MaxScale(), 2 * m_place.scale);
  m_place.scale = target;
  // Lines are read from their start: the block's left edge at the view's.
  m_place.x = block.width > 0 ? block.x - kBlockMargin / target : px - x / target;
  m_place.y = py - y / target;
  Clamp();
  return ChangedFrom(before);
}

}  // namespace page
