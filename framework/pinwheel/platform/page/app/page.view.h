#pragma once
// A page as the web view shows it: while it loads, a text saying so and
// naming the address; then laid out (HTML, text, or a picture centred and
// fitted to the width) at its viewport width (page.viewport.h) and shown
// scaled to fit the view, zoomed and moved by the reader (page.zoom.h); or
// a short error text naming the address and the reason (another type, a
// page that grows past its bound once read in its charset). Its
// pictures are fetched after the page, side by side (page.pictures.fetch.h),
// each handed to the worker as it comes (the next once the worker took the
// last, so a draw asked meanwhile is answered first; fetching waits while
// those held here and those coming reach a bound), and the page is laid out
// again and drawn as they come (those that came together at once),
// keeping the text at the view's top where it was; the link under a
// tapped point, and the block under a double tap. A page asked for at a
// fragment opens with its target at the view's top (or as far down as
// the page goes), and a tapped link to a fragment of the page shown moves
// the view there without fetching anything. The page's bytes are
// fetched here and their charset converted a few milliseconds a tick
// (page.source.h); it is parsed, laid out and drawn by the page
// worker (page.worker.h), so no page can stall or exhaust this process:
// a page past the worker's bounds, or a worker that dies, while it is laid
// out shows an error text and the next page gets a fresh worker. A worker
// that ends while the page shown takes its pictures leaves that page shown
// as drawn, the pictures not yet in as empty boxes: a fresh one lays the
// page out again without them (a picture may have ended it), and Note()
// says what happened to the pictures. A worker that ends or stalls once the
// page is shown (idle, drawing, ended as the view is left) leaves it shown
// as last drawn too: the next request that needs a worker (a draw as the
// reader moves, a tap) has a fresh one lay the page out again from its
// text, kept while it is shown, and fetch its pictures again as the first
// did, the page staying as last drawn until they are laid out (or a tenth
// of their time bound has passed) and then drawn at the reader's place (a
// picture answered alone is handed again from its bytes, kept while
// shown); a tap the lost worker never answered, or one made meanwhile, is
// asked of the fresh one once its pictures are back, or once the draws'
// hold has passed (the page is drawn then). Only a fresh
// worker's failure too is shown as an error. Error texts are laid out here
// (they hold nothing of the page but escaped text).
// Main thread; it is stepped from the frame loop and never waits on the
// network or the worker.
#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.canvas.h"
#include "framework/pinwheel/platform/page/app/page.loader.h"
#include "framework/pinwheel/platform/page/app/page.pictures.fetch.h"
#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/shared/page.zoom.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace page {

class PageView {
 public:
  // `fonts` outlives the view; the worker reads the same folder's faces.
  PageView(Stylesheet stylesheet, PageFonts* fonts, int width, int height, LoaderLimits limits = LoaderLimits(),
           WorkerOptions worker = WorkerOptions());

  // Starts loading the address (stopping any load): the view says it loads.
  void Open(const std::string& address);
  // Stops the load; the page shown stays.
  void Stop();
  // Ends the worker (the view is left: nothing would watch it idle); the
  // page shown is laid out again by a fresh one if it is moved.
  void EndWorker();
  // A page being fetched, laid out, or its pictures fetched and laid out.
  bool Loading() const { return m_phase != Phase::kIdle; }
  // Loading, or a picture or a link still to come from the worker.
  bool Busy() const { return Loading() || m_worker.Awaiting() || m_draw_wanted; }
  // Steps the load and takes the worker's replies; true when the picture
  // changed.
  bool Tick();
  // While busy: what the next tick waits for (see Screen::WakeSources).
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const;
  // What wakes the next tick to look at the idle worker: its CPU-time
  // alarm, appended, and when it ended (PageWorker::WatchSources, WatchDue).
  void WatchSources(std::vector<pollfd>* fds) const { m_worker.WatchSources(fds); }
  uint64_t WatchDue() const { return m_worker.WatchDue(); }
  // While the view is not ticked: workers ended before are reaped, without
  // waiting, and when to look again (PageWorker::ReapDue).
  void ReapWorkers() { m_worker.ReapEnded(); }
  uint64_t ReapDue() const { return m_worker.ReapDue(); }

  // What the view shows: nothing yet, a page loading, a page or an error.
  enum class Shown { kNothing, kLoading, kPage, kError };
  Shown State() const { return m_shown; }
  const std::string& Error() const { return m_error; }  // "ADDRESS: REASON"
  const std::string& Address() const { return m_address; }
  // What befell the pictures of the page shown when some could not be
  // shown for its worker's end ("" otherwise; also logged).
  const std::string& Note() const { return m_note; }

  // How far down the view is, in view pixels.
  int Scroll() const { return int(m_zoom.Place().y * m_zoom.Scale() + 0.5); }
  // Moves the page by `dy` view pixels (positive shows what lies below),
  // kept between the top and the page's end; true when it moved (the page
  // is drawn there again, and shown once drawn).
  bool ScrollBy(int dy) { return PanBy(0, -dy); }
  // The reader's gestures over the page shown (nothing while none is):
  // true when the place changed. See PageZoom.
  bool PanBy(double dx, double dy);
  bool PinchAt(double cx, double cy, double factor);
  // Zoomed in, back to the fit at once; at the fit, the worker is asked
  // for the block under the finger, and a later tick zooms onto it (false
  // until then); a worker lost meanwhile leaves it to a fresh one.
  bool DoubleTapAt(double x, double y);
  // True once after the view moved the place itself (a double tap's zoom
  // answered, a relayout keeping the reader's place), for the history.
  bool TakePlaceMoved();
  const PageZoom& Zoom() const { return m_zoom; }
  // The place to show the page being loaded at once it has come (back to a
  // page read before); kept through the layouts its pictures bring until
  // the reader moves.
  void RestorePlace(const ZoomPlace& place);
  // The laid-out page's height in page pixels.
  int PageHeight() const;
  // A tap at a point of the view: the worker is asked for the link there,
  // which TakeTappedLink hands out once it came, then an empty one. A
  // worker lost meanwhile leaves the tap to a fresh one, asked once that
  // has laid the page out with the pictures it had, or the draws' hold for
  // them has passed. A tap on a <details>' summary where no link is opens
  // or closes it: the page is laid out again and drawn (PageHeight says
  // its new height once the answer came). Which details the reader opened
  // or closed is kept with the page shown: a fresh worker lays it out so.
  void Tap(int x, int y);
  struct TappedLink {
    std::string address;  // absolute; "" for none
    // A place on the page shown (its address with a fragment): the view
    // has gone there, its target's top at the view's top (kept where a
    // name the page does not hold leads nowhere), from `from`.
    bool within = false;
    ZoomPlace from;
  };
  TappedLink TakeTappedLink();
  // Shows another place of the page shown, under `address` (a link within
  // it, back or forward between such): false when no page is shown.
  bool ShowWithin(const std::string& address, const ZoomPlace& place);
  // The page as last drawn, or our own text (loading, an error).
  void Draw(Canvas* canvas);

  // The worker's process id, -1 when none runs (for tests).
  pid_t WorkerPid() const { return m_worker.Pid(); }
  // The bytes of the page's pictures held here: fetched and not yet taken
  // by the worker, and those coming (for tests).
  size_t HeldPictureBytes() const { return m_held_bytes + m_fetch.Coming(); }

 private:
  // kPictures lasts until the last picture's layout is asked for and answered.
  enum class Phase { kIdle, kPage, kRead, kLayout, kPictures };
  // Takes the page's body from `fetched`.
  void PageFetched(Fetched& fetched);
  // Reads the fetched answer (its charset converted) for a few
  // milliseconds; once read, hands it to the worker.
  void ReadSome();
  void SourceRead();
  // The page being laid out is shown: its document's size, drawn next.
  void Shows(int document_width, int document_height);
  // The page's height, at least the view's at a fit showing `fit_width`
  // page pixels across.
  int PageHeightAt(int fit_width) const;
  // A gesture moved the place: the page is drawn there.
  bool Moved(bool moved);
  // The worker named the block under a double tap: the zoom goes there.
  void BlockFound(const Reply& reply);
  // The worker named a tapped link: one within the page shown moves the
  // view to where its fragment leads.
  void LinkFound(const Reply& reply);
  // The worker opened or closed a <details> of the page shown under a tap.
  void DetailsToggled(const Reply& reply);
  // The layout with the pictures so far, keeping what the view shows.
  uint32_t RequestRelayout();
  // Our own small page of text (loading, an error), laid out here at the
  // view's width; `html` is the body's content.
  void ShowText(const std::string& html, Shown shown);
  // The pictures' fetch stepped, and what came held for the worker; true
  // when a picture came.
  bool FetchPictures();
  // The pictures taken laid out again when due; the next picture held to
  // the worker when it is free and no draw or layout waits (its bytes go
  // within the tick's time to write); the end of the pictures once all are
  // in and laid out.
  void HandPictures();
  // A picture still held here, being fetched or decoded.
  bool PicturesToCome() const;
  // Pictures the worker took are to be laid out: none is decoding, and none
  // is held for the worker or the first taken has waited long enough.
  bool RelayoutDue(uint64_t now) const;
  // Pictures still held here, or still being fetched, are fetched no more.
  void DropPictures();
  // The worker ended while the page shown took its pictures (`redraw`: a
  // draw was awaited).
  void PicturesFailed(const std::string& reason, bool redraw);
  // The page shown laid out in the worker that runs now: a worker ended
  // since gets it again from its text first (false when that cannot be).
  bool Revive();
  // The page laid out again by a fresh worker (Revive); its pictures are
  // fetched again unless one may have ended the worker before.
  bool Reloaded(const Reply& reply);
  // A tap waiting is asked of the worker once its layout is the page the
  // reader tapped; a double tap waiting, at once.
  void AskLink();
  void AskBlock();
  bool Replied(const Reply& reply);
  void WorkerFailed(const std::string& reason);
  void RequestDraw();
  void ShowError(const std::string& address, const std::string& reason);

  Stylesheet m_stylesheet;
  PageFonts* m_fonts;
  int m_width;
  int m_height;
  PageLoader m_loader;   // the page
  PictureFetch m_fetch;  // its pictures
  std::unique_ptr<SourceReader> m_reader;  // the answer being read (Phase::kRead)
  PageWorker m_worker;
  Phase m_phase = Phase::kIdle;
  std::string m_loading;                                        // the address being laid out (after redirects)
  AddressSpace m_loading_space = AddressSpace::kPublic;         // where it came from: what its pictures may reach
  uint32_t m_load = 0, m_relayout = 0, m_draw = 0, m_link = 0, m_block = 0;  // replies awaited
  uint32_t m_answer_picture = 0;                                // a picture answer's own picture, being decoded
  // A page's pictures fetched and not yet taken by the worker: those held,
  // in order, and the one it is taking (its sequence and size); their bytes
  // together; how many of the loader's results were looked at.
  struct HeldPicture {
    std::string address;
    std::string bytes;
  };
  std::deque<HeldPicture> m_held;
  uint32_t m_picture = 0;
  size_t m_picture_bytes = 0;
  size_t m_held_bytes = 0;
  bool m_unlaid = false;        // pictures taken since the last layout asked for
  uint64_t m_unlaid_since = 0;  // when the first of them was (monotonic microseconds)
  // The text of the page shown (or laid out), the worker that holds its
  // layout, and a fresh worker's layout of it awaited; a fresh worker's
  // failure before it drew the page is the page's.
  std::string m_page_text;
  // The <details> of the page shown the reader opened or closed, by index.
  std::vector<DetailsState> m_details;
  pid_t m_page_worker = -1;
  uint32_t m_reload = 0;
  bool m_reviving = false;
  // The bytes of a picture answered alone, kept with its page while shown.
  std::string m_answer_bytes;
  bool m_refetch = false;     // the worker was lost by no picture: the next one fetches them again
  bool m_pictured = false;    // the page shown asked for pictures
  // A fresh worker's draws wait until the pictures it fetches again are
  // laid out (or none come): the page stays as last drawn meanwhile.
  bool m_hold_draws = false;
  uint64_t m_hold_until = 0;  // monotonic microseconds, from when they are asked for
  // A tap not yet asked of the worker, at its page point; a double tap's.
  bool m_tap_wanted = false;
  int m_tap_page_x = 0, m_tap_page_y = 0;
  bool m_block_wanted = false;
  int m_block_page_x = 0, m_block_page_y = 0;
  std::string m_note;
  uint32_t m_first_draw = 0;  // a page's first screen, asked for with its layout
  bool m_draw_wanted = false;
  int m_document_height = 0;
  std::vector<uint8_t> m_pixels;  // the page as last drawn, m_width x m_height
  std::unique_ptr<WebPage> m_text_page;  // loading or an error
  TappedLink m_tapped;
  int m_open_top = -1;  // where the page being laid out opens: its fragment's target (-1: its top)
  Shown m_shown = Shown::kNothing;
  std::string m_address;
  std::string m_error;
  int m_layout_width = 0;  // of the page being laid out
  PageZoom m_zoom;
  bool m_restore = false;
  ZoomPlace m_restore_place;
  // A double tap waiting for its block: the view point and the place then.
  double m_tap_x = 0, m_tap_y = 0;
  ZoomPlace m_tap_place;
  bool m_place_moved = false;
};

}  // namespace page
