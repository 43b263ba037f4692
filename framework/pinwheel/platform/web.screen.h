#pragma once
// The web view drawn: the current page of the landed WebView laid out by the
// page engine over the view above a 44-pixel toolbar (back, forward, a
// flexible space and Done). The toolbar is set up when a page starts
// loading and again when it has loaded (an error leaves it as the load
// found it), its buttons made anew only when back or forward changed, so a
// button held meanwhile still acts. While a page loads the view says so. A page is shown scaled to
// fit; a pinch zooms it, a drag moves it in both directions, a double tap
// zooms to reading size and back; a press that never went past a tap's
// reach of where it went down is a tap, however it wobbled, and one that
// did drags the page by all the way the finger went; where the reader was is kept with the
// page in the WebView's history, so back returns there. A tap on a link
// follows it through the WebView (its history grows and its "webview:" line
// is printed) once the page worker has named the link; a link within the
// page shown moves the view to its target, and back and forward between
// such places of one page move the view, fetching nothing.
// Main thread only; the WebView and the fonts outlive the screen.
#include <string>

#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/screen.h"
#include "framework/pinwheel/platform/screen.texture.h"
#include "framework/pinwheel/platform/toolbar.h"
#include "framework/pinwheel/platform/web.view.h"

namespace platform {

class WebScreen : public Screen {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kToolbarHeight = 44;
  static constexpr int kPageHeight = 460 - kToolbarHeight;

  WebScreen(WebView* web, page::Stylesheet stylesheet, page::PageFonts* fonts,
            page::LoaderLimits limits = page::LoaderLimits(), page::WorkerOptions worker = page::WorkerOptions());

  void Draw(ScreenCanvas& canvas) override;
  bool Tick() override;
  // Busy with the page, or a page asked for (a tapped link, back,
  // forward) that the next tick opens: the loop must not sleep past that
  // tick.
  bool Busy() const override { return m_view.Busy() || PageAsked(); }
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const override {
    if (PageAsked()) *due_us = 0;
    m_view.WakeSources(fds, due_us);
  }
  // The page's idle worker is looked at when its CPU-time alarm fires or
  // it ended (page::PageView::WatchSources, WatchDue).
  void WatchSources(std::vector<pollfd>* fds) const override { m_view.WatchSources(fds); }
  uint64_t WatchDue() const override { return m_view.WatchDue(); }
  bool Press(double x, double y) override;
  bool Drag(double x, double y, double dx, double dy) override;
  bool Release(double x, double y) override;
  bool Pinch(double cx, double cy, double factor) override;
  bool DoubleTap(double x, double y) override;
  void Cancel() override;
  // Done, or another view: any load stops, and the page worker ends.
  void Hidden() override;
  // The ended worker is reaped once it is gone.
  void Background() override { m_view.ReapWorkers(); }
  uint64_t BackgroundDue() const override { return m_view.ReapDue(); }

  const page::PageView& Page() const { return m_view; }
  const Toolbar& Bar() const { return m_toolbar; }

 private:
  void SetupToolbar();
  bool PageAsked() const { return m_web->Loads() != m_loads_seen; }
  // Opens the page asked for since the last look, if one was; true then.
  bool OpenAsked();
  // A gesture moved the page: it is drawn again and its place kept.
  bool Moved(bool moved);
  // The finger on the page is at view point (x, y): once it has gone past
  // a tap's reach of where it went down (tap.reach.h) it drags the page,
  // from there by the whole way it went; true when the page moved.
  bool FingerAt(double x, double y);

  WebView* m_web;
  page::PageView m_view;
  Toolbar m_toolbar;
  int m_toolbar_state = -1;  // back and forward as the toolbar shows them
  unsigned m_loads_seen = 0;
  unsigned m_document = 0;  // the WebView's document last opened in the view
  bool m_page_changed = true;
  page::Canvas m_picture;
  ScreenTexture m_texture;
  enum class Finger { kNone, kToolbar, kPage } m_finger = Finger::kNone;
  double m_press_x = 0, m_press_y = 0;  // where the finger on the page went down
  bool m_dragging = false;              // it went past a tap's reach of there
  double m_drag_x = 0, m_drag_y = 0;    // where the page last followed it from
};

}  // namespace platform
