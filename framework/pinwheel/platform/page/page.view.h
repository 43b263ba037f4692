#pragma once
// A page as the web view shows it: loading (the previous picture stays),
// then laid out (HTML, text, or a picture centred and fitted to the width),
// or a short error text naming the address and the reason (another type);
// its pictures fetched after the page and laid out again once they are in;
// scrolled by a vertical offset; the link under a tapped point. The page's
// bytes are fetched here; it is parsed, laid out and drawn by the page
// worker (page.worker.h), so no page can stall or exhaust this process:
// a page past the worker's bounds, or a worker that dies, shows an error
// text and the next page gets a fresh worker. Error texts are laid out
// here (they hold nothing of the page but escaped text).
// Main thread; it is stepped from the frame loop and never waits on the
// network or the worker.
#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/page.canvas.h"
#include "framework/pinwheel/platform/page/page.loader.h"
#include "framework/pinwheel/platform/page/page.worker.h"
#include "framework/pinwheel/platform/page/web.page.h"

namespace page {

class PageView {
 public:
  // `fonts` outlives the view; the worker reads the same folder's faces.
  PageView(Stylesheet stylesheet, PageFonts* fonts, int width, int height, LoaderLimits limits = LoaderLimits(),
           WorkerOptions worker = WorkerOptions());

  // Starts loading the address (stopping any load); the picture stays.
  void Open(const std::string& address);
  void Stop();
  // A page being fetched, laid out, or its pictures fetched and laid out.
  bool Loading() const { return m_phase != Phase::kIdle; }
  // Loading, or a picture or a link still to come from the worker.
  bool Busy() const { return Loading() || m_worker.Awaiting() || m_draw_wanted; }
  // Steps the load and takes the worker's replies; true when the picture
  // changed.
  bool Tick();
  // While busy: what the next tick waits for (see Screen::WakeSources).
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const;

  // What the view shows: nothing yet, a page or an error.
  enum class Shown { kNothing, kPage, kError };
  Shown State() const { return m_shown; }
  const std::string& Error() const { return m_error; }  // "ADDRESS: REASON"
  const std::string& Address() const { return m_address; }

  int Scroll() const { return m_scroll; }
  // Moves the page by `dy` view pixels (positive shows what lies below),
  // kept between the top and the page's end; true when it moved (the page
  // is drawn there again, and shown once drawn).
  bool ScrollBy(int dy);
  int PageHeight() const;
  // A tap at a point of the view: the worker is asked for the link there,
  // which TakeTappedLink hands out (absolute) once it came, then "".
  void Tap(int x, int y);
  std::string TakeTappedLink();
  // The page as last drawn, or the error text, from the scroll offset down.
  void Draw(Canvas* canvas);

  // The worker's process id, -1 when none runs (for tests).
  pid_t WorkerPid() const { return m_worker.Pid(); }

 private:
  enum class Phase { kIdle, kPage, kLayout, kPictures, kRelayout };
  void PageFetched(const Fetched& fetched);
  // The page being laid out is shown: `document_height` tall, drawn next.
  void Shows(int document_height);
  void PicturesFetched();
  bool Replied(const Reply& reply);
  void WorkerFailed(const std::string& reason);
  void RequestDraw();
  void ShowError(const std::string& address, const std::string& reason);

  Stylesheet m_stylesheet;
  PageFonts* m_fonts;
  int m_width;
  int m_height;
  PageLoader m_loader;
  PageWorker m_worker;
  Phase m_phase = Phase::kIdle;
  std::string m_loading;                                        // the address being laid out (after redirects)
  AddressSpace m_loading_space = AddressSpace::kPublic;         // where it came from: what its pictures may reach
  uint32_t m_load = 0, m_relayout = 0, m_draw = 0, m_link = 0;  // replies awaited
  uint32_t m_answer_picture = 0;                                // a picture answer's own picture, being decoded
  bool m_draw_wanted = false;
  int m_document_height = 0;
  std::vector<uint8_t> m_pixels;  // the page as last drawn, m_width x m_height
  std::unique_ptr<WebPage> m_error_page;
  std::string m_tapped;
  Shown m_shown = Shown::kNothing;
  std::string m_address;
  std::string m_error;
  int m_scroll = 0;
};

}  // namespace page
