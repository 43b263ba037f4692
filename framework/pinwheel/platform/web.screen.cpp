#include "framework/pinwheel/platform/web.screen.h"

#include "framework/pinwheel/platform/tap.reach.h"

namespace platform {

WebScreen::WebScreen(WebView* web, page::Stylesheet stylesheet, page::PageFonts* fonts, page::LoaderLimits limits,
                     page::WorkerOptions worker)
    : m_web(web),
      m_view(std::move(stylesheet), fonts, kWidth, kPageHeight, limits, std::move(worker)),
      m_toolbar(ScreenRect{0, double(kPageHeight), double(kWidth), double(kToolbarHeight)}),
      m_picture(kWidth, kPageHeight) {
  SetupToolbar();
}

void WebScreen::SetupToolbar() {
  // New items drop the press in progress with their layout: they are made
  // only when back or forward changed, so a click on back is not lost to a
  // page or picture that comes while the button is held.
  const int state = (m_web->CanGoBack() ? 1 : 0) | (m_web->CanGoForward() ? 2 : 0);
  if (state == m_toolbar_state) return;
  m_toolbar_state = state;
  std::vector<ToolbarItem> items(4);
  items[0].kind = items[1].kind = ToolbarItem::kImageButton;
  items[0].image = m_web->CanGoBack() ? "arrow_left" : "arrow_left_disabled";
  if (m_web->CanGoBack()) items[0].action = [this] { m_web->GoBack(); };
  items[1].image = m_web->CanGoForward() ? "arrow_right" : "arrow_right_disabled";
  if (m_web->CanGoForward()) items[1].action = [this] { m_web->GoForward(); };
  items[2].kind = ToolbarItem::kFlexibleSpace;
  items[3].kind = ToolbarItem::kDoneButton;
  items[3].text = "Done";
  items[3].action = [this] { m_web->Done(); };
  m_toolbar.SetItems(std::move(items));
}

bool WebScreen::OpenAsked() {
  if (m_web->Loads() == m_loads_seen) return false;
  // A page was asked for (a link, back, forward, an article opened).
  m_loads_seen = m_web->Loads();
  const page::ZoomPlace* kept = m_web->KeptPlace();
  // Another place of the page shown (back or forward between a link
  // within it and where it was tapped) is shown from the page at hand.
  const bool within = m_web->CurrentDocument() == m_document && kept && m_view.ShowWithin(m_web->Current(), *kept);
  if (!within) {
    m_document = m_web->CurrentDocument();
    m_view.Open(m_web->Current());
    if (kept) m_view.RestorePlace(*kept);
  }
  m_page_changed = true;
  SetupToolbar();
  return true;
}

bool WebScreen::Tick() {
  bool changed = OpenAsked();
  if (m_view.Tick()) {
    if (m_view.State() != page::PageView::Shown::kError) SetupToolbar();
    m_page_changed = true;
    changed = true;
  }
  const page::PageView::TappedLink link = m_view.TakeTappedLink();
  if (link.within) {
    // The view went to the link's target: back returns to where the
    // reader was, forward to the target, with nothing fetched.
    m_web->KeepPlace(link.from);
    if (m_web->FollowWithin(link.address)) m_web->KeepPlace(m_view.Zoom().Place());
    changed |= OpenAsked();
  }
  // A double tap's zoom or a relayout moved the place: back returns there.
  if (m_view.TakePlaceMoved()) m_web->KeepPlace(m_view.Zoom().Place());
  if (!link.within && !link.address.empty() && m_web->FollowLink(link.address)) {
    // The link's request leaves in this tick: the worker's naming of the
    // link already took one.
    if (OpenAsked()) {
      changed = true;
      if (m_view.Tick() && m_view.State() != page::PageView::Shown::kError) SetupToolbar();
    }
  }
  return changed;
}

void WebScreen::Draw(ScreenCanvas& canvas) {
  if (m_page_changed) {
    m_view.Draw(&m_picture);
    m_texture.Upload(m_picture.Pixels().data(), m_picture.width(), m_picture.height());
    m_page_changed = false;
  }
  canvas.Fill(ScreenRect{0, 0, double(kWidth), double(kPageHeight)}, ScreenColour(1, 1, 1, 1));
  canvas.Image(ScreenRect{0, 0, double(kWidth), double(kPageHeight)}, m_texture);
  m_toolbar.Draw(canvas);
}

bool WebScreen::Press(double x, double y) {
  if (m_toolbar.Contains(x, y)) {
    m_finger = Finger::kToolbar;
    return m_toolbar.Press(x, y);
  }
  m_finger = Finger::kPage;
  m_press_x = m_drag_x = x;
  m_press_y = m_drag_y = y;
  m_dragging = false;
  return false;
}

bool WebScreen::Drag(double x, double y, double, double) {
  if (m_finger != Finger::kPage) return false;
  return FingerAt(x, y);
}

bool WebScreen::FingerAt(double x, double y) {
  if (!m_dragging && WithinTapReach(m_press_x, m_press_y, x, y)) return false;
  m_dragging = true;
  // The page follows the finger: moving it up shows what lies below.
  const double dx = x - m_drag_x, dy = y - m_drag_y;
  m_drag_x = x;
  m_drag_y = y;
  return Moved(m_view.PanBy(dx, dy));
}

bool WebScreen::Pinch(double cx, double cy, double factor) {
  if (cy >= kPageHeight) return false;
  return Moved(m_view.PinchAt(cx, cy, factor));
}

bool WebScreen::DoubleTap(double x, double y) {
  if (m_toolbar.Contains(x, y)) return false;
  return Moved(m_view.DoubleTapAt(x, y));
}

bool WebScreen::Moved(bool moved) {
  if (!moved) return false;
  m_web->KeepPlace(m_view.Zoom().Place());
  m_page_changed = true;
  return true;
}

bool WebScreen::Release(double x, double y) {
  const Finger finger = m_finger;
  m_finger = Finger::kNone;
  if (finger == Finger::kToolbar) return m_toolbar.Release(x, y);
  if (finger != Finger::kPage) return false;
  // The finger may have moved since it was last seen.
  if (FingerAt(x, y)) return true;
  if (m_dragging) return false;
  // The worker names the link; a tick follows it.
  m_view.Tap(int(x), int(y));
  return false;  // the load that follows changes the picture
}

void WebScreen::Cancel() {
  m_finger = Finger::kNone;
  m_toolbar.Cancel();
}

void WebScreen::Hidden() {
  Cancel();
  m_view.Stop();
  // Nothing steps an idle worker while another view is shown, so nothing
  // would see one that spins: the next page gets a fresh one.
  m_view.EndWorker();
}

}  // namespace platform
