#pragma once
// A page as the web view shows it: loading (the previous picture stays),
// then laid out (HTML, text, or a picture centred and fitted to the width),
// or a short error text naming the address and the reason (another type);
// its pictures fetched after the page and laid out again once they are in;
// scrolled by a vertical offset; the link under a point of the view.
// Main thread; it is stepped from the frame loop and never blocks it for
// more than a step's budget.
#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/page.canvas.h"
#include "framework/pinwheel/platform/page/page.loader.h"
#include "framework/pinwheel/platform/page/page.picture.h"
#include "framework/pinwheel/platform/page/web.page.h"

namespace page {

class PageView {
 public:
  // `fonts` outlives the view.
  PageView(Stylesheet stylesheet, PageFonts* fonts, int width, int height, LoaderLimits limits = LoaderLimits());

  // Starts loading the address (stopping any load); the picture stays.
  void Open(const std::string& address);
  void Stop();
  bool Loading() const { return m_loader.Busy(); }
  // Steps the load; true when the picture changed.
  bool Tick();
  // While loading, what the next Tick waits on (Screen::WakeSources): the
  // descriptors are appended, `due_us` (monotonic microseconds) lowered.
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const;

  // What the view shows: nothing yet, a page or an error.
  enum class Shown { kNothing, kPage, kError };
  Shown State() const { return m_shown; }
  const std::string& Error() const { return m_error; }  // "ADDRESS: REASON"
  const std::string& Address() const { return m_address; }

  int Scroll() const { return m_scroll; }
  // Moves the page by `dy` view pixels (positive shows what lies below),
  // kept between the top and the page's end; true when it moved.
  bool ScrollBy(int dy);
  int PageHeight() const { return m_page ? m_page->Height() : m_height; }
  // The absolute address of the link at a point of the view, or "".
  std::string LinkAt(int x, int y);
  // The page, or the error text, from the scroll offset down (white first).
  void Draw(Canvas* canvas);

 private:
  void ShowError(const std::string& address, const std::string& reason);
  bool PageArrived(const Fetched& fetched);
  void PicturesArrived();

  Stylesheet m_stylesheet;
  PageFonts* m_fonts;
  int m_width;
  int m_height;
  PageLoader m_loader;
  enum class Phase { kIdle, kPage, kPictures } m_phase = Phase::kIdle;
  std::unique_ptr<WebPage> m_page;
  Shown m_shown = Shown::kNothing;
  std::string m_address;
  std::string m_error;
  int m_scroll = 0;
};

}  // namespace page
