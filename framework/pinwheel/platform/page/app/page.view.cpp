#include "framework/pinwheel/platform/page/app/page.view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/clock.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"

namespace page {

namespace {

// Replies taken in one tick: each is small, and a tick awaits few.
constexpr int kRepliesPerTick = 8;
// An answer is read (its charset converted) this long a tick at most, in
// steps of this many of its bytes.
constexpr uint64_t kReadMicrosecondsPerTick = 4000;
constexpr size_t kReadBytesPerStep = 32 << 10;
// How long a tick writes to the worker at most (a page's text, a picture):
// the rest goes at the next ticks, its socket waking the loop.
constexpr uint64_t kSendMicrosecondsPerTick = 3000;
static_assert(kMaxPageTextBytes + kMaxReplyAddressBytes + 8 * size_t(kMaxDetailsIndex) + 64 <= kMaxRequestBytes,
              "a page read within its bound, with a state for each of its details, is a request the worker takes");

// What a page's pictures may hold in this process at once: those fetched
// and not yet taken by the worker and those coming (four at the picture
// bound). Past it the fetch waits, the servers' sockets filling meanwhile.
constexpr size_t kHeldPictureBytes = 4 * kMaxPictureBytes;
// The pictures' fetch's time in one tick, as the loader's own step has.
constexpr uint64_t kFetchStepMicroseconds = 4000;
// Pictures the worker took are laid out and drawn once none is held for it
// (those that came together go as one), or once the first of them has
// waited this long while more came: never a layout per picture that comes
// with others, nor one per picture's bytes.
constexpr uint64_t kRelayoutWaitMicroseconds = 100000;
// A fresh worker's draws wait for the pictures it fetches again at most
// this share of their time bound (a second of the default ten): a reader's
// drag is not held by a slow picture server for longer.
constexpr double kHoldShare = 0.1;

// An address as HTML that wraps: it has no spaces, so it is cut after each
// '/', '?', '&' and '=' and at least every 16 bytes (never inside a UTF-8
// sequence), each piece an atomic inline a line may end after.
std::string WrappingAddress(const std::string& address) {
  std::string out, piece;
  auto flush = [&] {
    if (!piece.empty()) out += "<span style=\"display: inline-block\">" + EscapeHtml(piece) + "</span>";
    piece.clear();
  };
  for (char c : address) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (piece.size() >= 16 && !continuation) flush();
    piece += c;
    if (c == '/' || c == '?' || c == '&' || c == '=') flush();
  }
  flush();
  return out;
}

}  // namespace

PageView::PageView(Stylesheet stylesheet, PageFonts* fonts, int width, int height, LoaderLimits limits,
                   WorkerOptions worker)
    : m_stylesheet(std::move(stylesheet)),
      m_fonts(fonts),
      m_width(width),
      m_height(height),
      m_loader(limits),
      m_fetch(limits, kHeldPictureBytes),
      m_worker(m_stylesheet.text, fonts->Folder(), std::move(worker)),
      m_zoom(width, height) {}

void PageView::Open(const std::string& address) {
  Stop();
  m_loader.Start({address});
  m_phase = Phase::kPage;
  m_restore = false;
  m_address = address;
  m_error.clear();
  m_note.clear();
  m_page_text.clear();
  std::string().swap(m_answer_bytes);
  m_details.clear();
  m_reviving = m_refetch = m_tap_wanted = m_pictured = m_hold_draws = false;
  // Until the page's first paint the view says what it loads, so the page
  // before is never taken for it.
  ShowText("<p>Loading</p><p>" + WrappingAddress(address) + "</p>", Shown::kLoading);
}

void PageView::RestorePlace(const ZoomPlace& place) {
  m_restore = true;
  m_restore_place = place;
}

void PageView::Stop() {
  m_loader.Stop();
  // A page the worker is still laying out, or decoding a picture of, is
  // given up with its worker: the next page starts a fresh one rather than
  // wait behind it.
  if (m_phase == Phase::kLayout || m_relayout || m_picture || m_reload) {
    m_worker.Stop();
    m_draw = m_link = 0;
  }
  m_reader.reset();
  DropPictures();
  // A double tap's block belongs to the page it was asked on.
  m_load = m_relayout = m_answer_picture = m_block = m_reload = 0;
  m_hold_draws = m_block_wanted = false;
  // The page shown keeps its text: a fresh worker lays it out again if it
  // is moved once its worker is gone.
  m_phase = Phase::kIdle;
}

void PageView::EndWorker() {
  m_worker.Stop();
  m_draw = m_link = m_block = m_reload = 0;
  m_draw_wanted = m_tap_wanted = m_block_wanted = false;
  // No picture ended it: a fresh worker gets the page's pictures again.
  m_refetch = m_shown == Shown::kPage;
}

bool PageView::Tick() {
  bool changed = false;
  if (m_phase == Phase::kPictures) FetchPictures();
  // The worker is written to after the network's share of the tick.
  m_worker.SetSendUntil(core::Clock::MonotonicMicroseconds() + kSendMicrosecondsPerTick);
  if (m_phase == Phase::kRead) {
    ReadSome();
    changed = m_shown == Shown::kError && m_phase == Phase::kIdle;
  } else if (m_phase == Phase::kPage && m_loader.Step()) {
    PageFetched(m_loader.Results().front());
    changed = m_shown == Shown::kError && m_phase == Phase::kIdle;
  }
  for (int i = 0; i < kRepliesPerTick; ++i) {
    Reply reply;
    std::string failure;
    const PageWorker::Event event = m_worker.Step(&reply, &failure);
    if (event == PageWorker::Event::kNone) break;
    if (event == PageWorker::Event::kFailed) {
      WorkerFailed(failure);
      changed = true;
      break;
    }
    changed |= Replied(reply);
  }
  if (m_draw_wanted && !m_draw) RequestDraw();
  if (m_phase == Phase::kPictures) HandPictures();
  AskLink();
  AskBlock();
  return changed;
}

void PageView::PageFetched(Fetched& fetched) {
  m_phase = Phase::kIdle;
  if (!fetched.ok) return ShowError(fetched.address, fetched.error);
  // The charset is converted here (iconv loads its modules from files,
  // which the worker may not open), a few milliseconds a tick; everything
  // else happens in the worker.
  m_loading = fetched.address;
  m_loading_space = fetched.space;
  m_reader = std::make_unique<SourceReader>(std::move(fetched.body), fetched.content_type);
  m_phase = Phase::kRead;
  // Room for the page's text at its bound, touched only as it is written.
  m_page_text.clear();
  m_page_text.reserve(kMaxPageTextBytes);
  ReadSome();
}

void PageView::ReadSome() {
  const uint64_t until = core::Clock::MonotonicMicroseconds() + kReadMicrosecondsPerTick;
  for (;;) {
    const bool done = m_reader->Step(kReadBytesPerStep);
    // The page's text is kept (see SourceRead) as it is read: copied whole
    // at the end, megabytes would take one tick.
    const std::string& text = m_reader->Text();
    if (text.size() > m_page_text.size()) m_page_text.append(text, m_page_text.size(), std::string::npos);
    if (done || core::Clock::MonotonicMicroseconds() >= until) break;
  }
  if (m_reader->Done()) SourceRead();
}

void PageView::SourceRead() {
  const std::unique_ptr<SourceReader> reader = std::move(m_reader);
  m_phase = Phase::kIdle;
  if (!reader->Refusal().empty()) {
    std::string().swap(m_page_text);
    return ShowError(m_loading, reader->Refusal());
  }
  Source source = reader->Take();
  if (source.kind == Source::Kind::kOther) {
    std::string().swap(m_page_text);
    return ShowError(m_loading, "the answer is of type " + source.type + ", which the view does not show");
  }
  const bool picture = source.kind == Source::Kind::kPicture;
  // The page's text goes to the worker as it is, never copied.
  std::string html = picture ? PicturePage(m_loading) : std::move(source.html);
  // Kept while it is shown: a worker replaced meanwhile lays it out again,
  // so the page shown stays and can still be moved. It was copied as it
  // was read.
  // A picture answered alone keeps its bytes instead (within the body's
  // bound, far below the text's).
  if (picture) {
    std::string(html).swap(m_page_text);
    m_answer_bytes = reader->Body();
  } else if (m_page_text.size() != html.size()) {
    m_page_text = html;
  }
  // The worker reads its viewport and lays it out at the width it asks for
  // (nothing of the page is parsed here), and says which.
  m_layout_width = 0;
  m_open_top = -1;
  m_load = m_worker.Load(m_width, m_height, m_loading, std::move(html));
  m_page_worker = m_worker.Pid();
  // A page opens at its top left at the fit: its first screen is asked for
  // with the layout, at the scale that shows its layout width across the
  // view, so both answers come in one tick (a place restored, or a
  // fragment's target, is known only with the layout).
  m_first_draw = 0;
  const bool at_top = m_loading.find('#') == std::string::npos;
  if (!picture && !m_restore && at_top && m_load) m_first_draw = m_draw = m_worker.Draw(0, 0, 0, m_width, m_height);
  // A picture answer's pixels are its own bytes, handed over under the
  // address its page names (nothing is fetched again).
  m_answer_picture = picture ? m_worker.AddPicture(WithoutFragment(m_loading), m_answer_bytes) : 0;
  // Nothing is shown of it yet: no place to keep.
  if (picture) m_relayout = m_worker.Relayout(0, 0, 0, 0);
  // A worker that could not start says why at the next step.
  m_phase = Phase::kLayout;
}

bool PageView::FetchPictures() {
  // What is not ready yet is for a later tick; what came is held, its bytes
  // moved out of the loader.
  std::vector<Fetched> ended;
  m_fetch.Step(double(kFetchStepMicroseconds) * 1e-6, m_held_bytes, &ended);
  bool came = false;
  for (Fetched& fetched : ended) {
    if (!fetched.ok) {
      debug::LogInfo("page", "a picture is left out: %s: %s\n", fetched.address.c_str(), fetched.error.c_str());
      continue;
    }
    m_held_bytes += fetched.body.size();
    m_held.push_back(HeldPicture{fetched.address, std::move(fetched.body)});
    came = true;
  }
  return came;
}

bool PageView::PicturesToCome() const { return m_picture || !m_held.empty() || m_fetch.Busy(); }

bool PageView::RelayoutDue(uint64_t now) const {
  return m_unlaid && !m_relayout && !m_picture && (m_held.empty() || now >= m_unlaid_since + kRelayoutWaitMicroseconds);
}

void PageView::HandPictures() {
  // Those the worker took are laid out and drawn first (a picture handed
  // now would hold the draw behind its decoding), together with any that
  // came meanwhile.
  const uint64_t time = core::Clock::MonotonicMicroseconds();
  if (RelayoutDue(time)) {
    m_unlaid = false;
    m_relayout = RequestRelayout();
  }
  // One at a time and never ahead of a draw or a layout: the worker answers
  // in order, so a draw waits for one picture's decoding at most.
  if (!m_picture && !m_draw && !m_relayout && !m_held.empty()) {
    HeldPicture& next = m_held.front();
    m_picture_bytes = next.bytes.size();
    m_picture = m_worker.AddPicture(next.address, std::move(next.bytes));
    m_held.pop_front();
    if (!m_picture) m_held_bytes -= m_picture_bytes;  // no worker: its Step says why
  }
  if (PicturesToCome() || m_relayout || m_unlaid) return;
  m_phase = Phase::kIdle;
  m_hold_draws = false;
}

void PageView::DropPictures() {
  m_fetch.Stop();
  m_held.clear();
  m_picture = 0;
  m_held_bytes = m_picture_bytes = 0;
  m_unlaid = false;
}

uint32_t PageView::RequestRelayout() {
  // A reader at the page's top stays there (to see what the pictures above
  // bring); further down, the text at the view's top is kept there.
  const PageBox seen = m_zoom.Visible();
  if (seen.y <= 0) return m_worker.Relayout(0, 0, 0, 0);
  return m_worker.Relayout(int(std::floor(seen.x)), int(std::floor(seen.y)), int(std::ceil(seen.width)),
                           int(std::ceil(seen.height)));
}

bool PageView::Replied(const Reply& reply) {
  switch (reply.kind) {
    case MessageKind::kLoaded:
      if (m_reload && reply.sequence == m_reload) return Reloaded(reply);
      if (reply.sequence != m_load) return false;
      m_load = 0;
      if (!reply.ok) {
        // What was queued behind it is answered and left unread.
        m_phase = Phase::kIdle;
        m_relayout = m_answer_picture = 0;
        ShowError(m_loading, reply.reason);
        return true;
      }
      m_layout_width = reply.layout_width;
      if (reply.fragment == Fragment::kFound) m_open_top = reply.fragment_top;
      if (m_answer_picture) return false;  // shown once its picture is in
      m_phase = Phase::kIdle;
      Shows(reply.width, reply.height);
      m_pictured = !reply.pictures.empty();
      if (!reply.pictures.empty()) {
        // Each picture has a deadline of its own: the page is shown
        // already; they may reach no more private addresses than the
        // page's server.
        DropPictures();
        m_fetch.Start(reply.pictures, 0, m_loading_space);
        m_phase = Phase::kPictures;
      }
      return true;
    case MessageKind::kTaken:
      if (m_picture && reply.sequence == m_picture) {
        // Kept, or left out with its box empty: the next may go.
        m_picture = 0;
        m_held_bytes -= m_picture_bytes;
        if (reply.kept && !m_unlaid) m_unlaid_since = core::Clock::MonotonicMicroseconds();
        m_unlaid |= reply.kept;
        return false;
      }
      if (reply.sequence != m_answer_picture) return false;
      m_answer_picture = 0;
      if (reply.kept) return false;
      m_phase = Phase::kIdle;
      m_relayout = 0;
      ShowError(m_loading, "the picture cannot be shown: " + reply.reason);
      return true;
    case MessageKind::kRelaid: {
      if (reply.sequence != m_relayout) return false;
      m_relayout = 0;
      if (m_phase == Phase::kLayout) {  // a picture answer's page
        m_phase = Phase::kIdle;
        Shows(reply.width, reply.height);
        return true;
      }
      m_document_height = reply.height;
      // Pictures fetched again are in: the page is drawn with them.
      m_hold_draws = false;
      const ZoomPlace before = m_zoom.Place();
      // A picture may have widened the page as well as lengthened it.
      m_zoom.SetWidth(reply.width);
      if (m_restore) {
        // A place kept from before is the whole page's: it comes back as it was.
        m_zoom.Resize(PageHeight());
        m_zoom.SetPlace(m_restore_place);
      } else {
        m_zoom.Relaid(PageHeight(), reply.moved);
        const ZoomPlace& after = m_zoom.Place();
        m_place_moved |= after.scale != before.scale || after.x != before.x || after.y != before.y;
      }
      m_draw_wanted = true;
      return false;
    }
    case MessageKind::kDrawn:
      if (reply.sequence != m_draw) return false;
      m_draw = 0;
      // The worker's reply was checked to fit the shared memory as asked.
      if (m_shown != Shown::kPage || !m_worker.Pixels()) return false;
      // A fresh worker drew the page laid out again: it stands.
      m_reviving = false;
      m_pixels.assign(m_worker.Pixels(), m_worker.Pixels() + size_t(m_width) * size_t(m_height) * 4);
      m_text_page.reset();
      return true;
    case MessageKind::kLink:
      // A <details> opened or closed by a tap answered after a later one
      // was made stays so on the page too.
      if (reply.toggled) DetailsToggled(reply);
      if (reply.sequence != m_link) return false;
      m_link = 0;
      LinkFound(reply);
      return false;  // the picture changes once drawn there
    case MessageKind::kBlock:
      if (reply.sequence != m_block) return false;
      m_block = 0;
      BlockFound(reply);
      return false;  // the picture changes once drawn there
    default:
      return false;
  }
}

void PageView::Shows(int document_width, int document_height) {
  m_address = m_loading;
  m_shown = Shown::kPage;
  m_error.clear();
  // The loading text stays until the page's first screen is drawn: neither
  // a blank nor the page before stands for it meanwhile.
  m_pixels.clear();
  m_document_height = document_height;
  // The fit shows the width the page was laid out at across the view, as
  // its author meant it to be seen; content wider than that is panned to.
  m_zoom.Reset(document_width, PageHeightAt(m_layout_width), m_layout_width);
  if (m_restore) {
    m_zoom.SetPlace(m_restore_place);
  } else if (m_open_top > 0) {
    // At the fit, the target's top at the view's top (kept inside the page).
    m_zoom.SetPlace(ZoomPlace{m_zoom.Scale(), 0, double(m_open_top)});
  }
  // The first screen asked for with the layout stands if the page opens
  // where it was drawn.
  const ZoomPlace& place = m_zoom.Place();
  const bool drawn_first = m_first_draw && m_draw == m_first_draw && place.x == 0 && place.y == 0 &&
                           place.scale == double(m_width) / m_layout_width;
  if (!drawn_first && m_first_draw && m_draw == m_first_draw) m_draw = 0;  // its pixels are not shown
  m_draw_wanted = !drawn_first;
  m_first_draw = 0;
}

void PageView::WorkerFailed(const std::string& reason) {
  const bool redraw = m_draw || m_draw_wanted;
  const bool tapped = m_link || m_tap_wanted;
  const bool double_tapped = m_block || m_block_wanted;
  m_load = m_relayout = m_draw = m_link = m_block = m_answer_picture = m_reload = 0;
  m_hold_draws = false;
  DropPictures();
  m_draw_wanted = false;
  if (m_phase == Phase::kPictures && m_shown == Shown::kPage && !m_page_text.empty() && !m_reviving)
    return PicturesFailed(reason, redraw);
  switch (m_phase) {
    case Phase::kPage:
    case Phase::kRead:
      // A page on its way gets a fresh worker; the one shown is gone with
      // the old one.
      if (m_shown == Shown::kPage) m_shown = Shown::kNothing;
      return;
    case Phase::kLayout:
      m_phase = Phase::kIdle;
      return ShowError(m_loading, reason);
    default:
      m_loader.Stop();
      m_phase = Phase::kIdle;
      // The page shown outlives its worker unless a fresh one failed too.
      if (m_shown == Shown::kPage && !m_page_text.empty() && !m_reviving) {
        debug::LogWarning("page", "%s: %s; the page is laid out again as it is next needed\n", m_address.c_str(),
                          reason.c_str());
        m_draw_wanted = redraw;
        // No picture was being taken: the fresh worker gets them again, and
        // a tap or a double tap the worker never answered is asked of it.
        m_refetch = true;
        m_tap_wanted = tapped;
        m_block_wanted = double_tapped;
        return;
      }
      return ShowError(m_address, reason);
  }
}

void PageView::PicturesFailed(const std::string& reason, bool redraw) {
  // The page was laid out and shown; what failed was its pictures: the page
  // stays as drawn, the pictures not yet in stay empty boxes, and a fresh
  // worker lays the page out again (without them) to draw it as the reader
  // moves.
  m_phase = Phase::kIdle;
  m_note = "the pictures still to come are left out: " + reason;
  // A picture may have ended it: none is fetched again. A tap is dropped:
  // laid out without the pictures the reader saw, the point may hold
  // another link.
  m_refetch = m_tap_wanted = m_block_wanted = false;
  debug::LogWarning("page", "%s: %s\n", m_address.c_str(), m_note.c_str());
  Revive();
  // A place the reader moved to meanwhile is drawn once it is laid out.
  m_draw_wanted = redraw;
}

bool PageView::Revive() {
  if (m_page_worker > 0 && m_page_worker == m_worker.Pid()) return true;
  if (m_page_text.empty()) return false;
  // Until the fresh worker has drawn it, its failure is the page's.
  m_reviving = true;
  m_reload = m_worker.Load(m_width, m_height, m_address, m_page_text, m_details);
  m_page_worker = m_worker.Pid();
  // Drawn without the pictures it had, the page would lose them on screen
  // until they are back: it stays as last drawn until then.
  m_hold_draws = m_reload && m_refetch && m_pictured;
  // A picture answered alone is handed again from its bytes, and laid out
  // with it where the reader is.
  if (m_reload && !m_answer_bytes.empty() && m_worker.AddPicture(WithoutFragment(m_address), m_answer_bytes))
    m_relayout = RequestRelayout();
  return m_reload != 0;
}

bool PageView::Reloaded(const Reply& reply) {
  m_reload = 0;
  if (!reply.ok) {
    ShowError(m_address, reply.reason);
    return true;
  }
  // No draw waits on it: the fresh worker stands.
  if (!m_draw && !m_draw_wanted) m_reviving = false;
  // Laid out as before but for the pictures it does not have yet (or no
  // longer has): the reader's place is kept through the layouts they bring,
  // until the reader moves.
  const bool refetch = m_refetch && m_phase == Phase::kIdle && !reply.pictures.empty() && m_answer_bytes.empty();
  m_refetch = false;
  m_hold_draws &= refetch;
  m_hold_until = core::Clock::MonotonicMicroseconds() + uint64_t(m_loader.Limits().picture_seconds * 1e6 * kHoldShare);
  if ((refetch || !m_answer_bytes.empty()) && !m_restore) {
    m_restore = true;
    m_restore_place = m_zoom.Place();
  }
  m_document_height = reply.height;
  m_zoom.SetWidth(reply.width);
  m_zoom.Resize(PageHeight());
  if (refetch) {
    // Fetched again as the first worker had them, within the same bounds.
    DropPictures();
    m_fetch.Start(reply.pictures, 0, m_loading_space);
    m_phase = Phase::kPictures;
  }
  return false;
}

void PageView::RequestDraw() {
  m_draw_wanted = false;
  if (m_shown != Shown::kPage) return;
  // A worker that cannot be had says why at its next step.
  if (!Revive() && m_page_worker != m_worker.Pid()) return ShowError(m_address, "the page engine was stopped");
  // Asked again once the pictures fetched again are laid out, or once the
  // reader has waited long enough for them (a slow server's).
  if (m_hold_draws && (m_reload || core::Clock::MonotonicMicroseconds() < m_hold_until)) {
    m_draw_wanted = true;
    return;
  }
  // The place goes as it is, between page pixels: rounded to whole ones, a
  // zoomed page would jump by up to the scale's view pixels as it is moved.
  const ZoomPlace& place = m_zoom.Place();
  m_draw = m_worker.Draw(place.x, place.y, place.scale, m_width, m_height);
}

void PageView::ShowError(const std::string& address, const std::string& reason) {
  std::string().swap(m_page_text);
  std::string().swap(m_answer_bytes);
  m_details.clear();
  m_reviving = m_refetch = m_tap_wanted = m_block_wanted = m_hold_draws = false;
  m_address = address;
  m_error = address + ": " + reason;
  ShowText("<h3>The page cannot be shown</h3><p>" + WrappingAddress(address) + "</p><p>" + EscapeHtml(reason) + "</p>",
           Shown::kError);
}

void PageView::ShowText(const std::string& html, Shown shown) {
  // Laid out by the same engine here (it holds nothing of the page but
  // escaped text), at the view's width and shown at 1x.
  const std::string text = "<html><head>" + std::string(kDeviceWidthViewport) + "</head><body>" + html + "</body></html>";
  auto page = std::make_unique<WebPage>(m_stylesheet, m_fonts, m_width, m_height);
  std::string unused;
  page->Load(text, "about:blank", &unused);
  m_text_page = std::move(page);
  m_shown = shown;
  m_zoom.Reset(m_width, m_text_page->Height());
}

int PageView::PageHeight() const {
  if (m_shown != Shown::kPage && m_text_page) return m_text_page->Height();
  if (m_shown == Shown::kPage) return PageHeightAt(int(std::lround(m_width / m_zoom.Fit())));
  return m_height;
}

int PageView::PageHeightAt(int fit_width) const {
  return std::max(m_document_height, int(std::lround(double(m_height) * fit_width / m_width)));
}

bool PageView::Moved(bool moved) {
  if (!moved) return false;
  m_restore = false;
  if (m_shown == Shown::kPage) {
    m_draw_wanted = true;
    if (!m_draw) RequestDraw();
  }
  return true;
}

bool PageView::PanBy(double dx, double dy) {
  if (m_shown == Shown::kNothing || m_shown == Shown::kLoading) return false;
  return Moved(m_zoom.PanBy(dx, dy));
}

bool PageView::PinchAt(double cx, double cy, double factor) {
  if (m_shown != Shown::kPage) return false;
  return Moved(m_zoom.PinchAt(cx, cy, factor));
}

bool PageView::DoubleTapAt(double x, double y) {
  if (m_shown != Shown::kPage) return false;
  if (m_zoom.DoubleTapReturns()) return Moved(m_zoom.DoubleTap(x, y, PageBox{}));
  // The last double tap is the one meant: an earlier one's answer is left unread.
  m_block = 0;
  m_block_wanted = true;
  m_block_page_x = int(std::floor(m_zoom.PageX(x)));
  m_block_page_y = int(std::floor(m_zoom.PageY(y)));
  m_tap_x = x;
  m_tap_y = y;
  m_tap_place = m_zoom.Place();
  AskBlock();
  return false;
}

void PageView::AskBlock() {
  if (!m_block_wanted || m_block || m_shown != Shown::kPage || !Revive()) return;
  m_block_wanted = false;
  m_block = m_worker.BlockAt(m_block_page_x, m_block_page_y);
}

void PageView::BlockFound(const Reply& reply) {
  // The reader moved on meanwhile: the tap was about another place.
  const ZoomPlace& now = m_zoom.Place();
  if (m_shown != Shown::kPage || now.scale != m_tap_place.scale || now.x != m_tap_place.x || now.y != m_tap_place.y)
    return;
  // No block there (a margin, a picture): the page is shown at reading size
  // about the tapped point.
  const PageBox block = reply.found ? PageBox{double(reply.x), double(reply.y), double(reply.width),
                                              double(reply.height)}
                                    : PageBox{};
  if (Moved(m_zoom.DoubleTap(m_tap_x, m_tap_y, block))) m_place_moved = true;
}

bool PageView::TakePlaceMoved() {
  const bool moved = m_place_moved;
  m_place_moved = false;
  return moved;
}

void PageView::Tap(int x, int y) {
  if (m_shown != Shown::kPage) return;
  // The last tap is the one meant: an earlier one's answer is left unread.
  m_link = 0;
  m_tap_wanted = true;
  m_tap_page_x = int(std::floor(m_zoom.PageX(x)));
  m_tap_page_y = int(std::floor(m_zoom.PageY(y)));
  AskLink();
}

void PageView::AskLink() {
  if (!m_tap_wanted || m_link || m_shown != Shown::kPage || !Revive()) return;
  // A fresh worker is asked once its layout is the one the reader tapped:
  // the page's, with the first of the pictures it fetches again, or once
  // the reader has waited for them as long as a drag waits: the page is
  // then drawn as laid out (a slow server's pictures come later, as on the
  // first load), and the link is the one under the point drawn.
  if (m_reload) return;
  if (m_hold_draws) {
    if (core::Clock::MonotonicMicroseconds() < m_hold_until) return;
    m_hold_draws = false;
    m_draw_wanted = true;
    if (!m_draw) RequestDraw();
  }
  m_tap_wanted = false;
  m_link = m_worker.LinkAt(m_tap_page_x, m_tap_page_y);
}

void PageView::DetailsToggled(const Reply& reply) {
  if (m_shown != Shown::kPage) return;
  // Kept for the page shown, in the order of the details' indices: a
  // fresh worker lays the page out as the reader left it.
  const auto at = std::lower_bound(m_details.begin(), m_details.end(), reply.details.index,
                                   [](const DetailsState& state, int index) { return state.index < index; });
  if (at != m_details.end() && at->index == reply.details.index) {
    at->open = reply.details.open;
  } else {
    m_details.insert(at, reply.details);
  }
  // Opened or closed below the tap: the page above it, and the reader's
  // place, stay; what follows moves.
  m_document_height = reply.height;
  m_zoom.SetWidth(reply.width);
  m_zoom.Relaid(PageHeight(), 0);
  m_draw_wanted = true;
}

void PageView::LinkFound(const Reply& reply) {
  m_tapped = TappedLink{reply.link, false, m_zoom.Place()};
  if (reply.toggled) return;
  // The worker's word is checked: only its own page's address, but for the
  // fragment, stays on the page shown.
  std::string fragment;
  if (reply.fragment == Fragment::kNone || m_shown != Shown::kPage || !FragmentOf(reply.link, &fragment) ||
      WithoutFragment(reply.link) != WithoutFragment(m_address))
    return;
  m_tapped.within = true;
  // A name the page does not hold leads nowhere: the view stays.
  ZoomPlace place = m_zoom.Place();
  if (reply.fragment == Fragment::kFound) place.y = reply.fragment_top;
  ShowWithin(reply.link, place);
}

bool PageView::ShowWithin(const std::string& address, const ZoomPlace& place) {
  if (m_shown != Shown::kPage) return false;
  m_address = address;
  const ZoomPlace before = m_zoom.Place();
  m_zoom.SetPlace(place);
  const ZoomPlace& after = m_zoom.Place();
  if (after.scale == before.scale && after.x == before.x && after.y == before.y) return true;
  // Drawn there once the worker is free; a place kept for the pictures'
  // layouts gives way to it.
  m_restore = false;
  m_draw_wanted = true;
  return true;
}

PageView::TappedLink PageView::TakeTappedLink() {
  TappedLink link;
  std::swap(link, m_tapped);
  return link;
}

void PageView::WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const {
  // An answer still to read is read on at the next tick.
  if (m_phase == Phase::kRead) *due_us = 0;
  m_loader.WakeSources(fds, due_us);
  if (m_phase == Phase::kPictures) {
    // A fetch waiting for the worker to take the pictures held is not woken
    // by the sockets it does not read.
    m_fetch.WakeSources(m_held_bytes, fds, due_us);
    // A picture held for a worker that is free goes at the next tick.
    if (!m_held.empty() && !m_picture && !m_draw && !m_relayout) *due_us = 0;
    // Pictures taken are laid out once none is held, or once they waited.
    if (m_unlaid && !m_relayout && !m_picture)
      *due_us = std::min(*due_us, m_held.empty() ? 0 : m_unlaid_since + kRelayoutWaitMicroseconds);
    // A draw or a tap held for them goes when the hold ends.
    if (m_hold_draws && (m_draw_wanted || m_tap_wanted)) *due_us = std::min(*due_us, m_hold_until);
  }
  m_worker.WakeSources(fds, due_us);
}

void PageView::Draw(Canvas* canvas) {
  if (m_shown != Shown::kPage && m_text_page) {
    m_text_page->Draw(canvas, m_zoom.Place());
    return;
  }
  if (m_pixels.empty() && m_text_page) {
    // A page laid out whose first screen is still being drawn.
    m_text_page->Draw(canvas, ZoomPlace{});
    return;
  }
  if (m_shown != Shown::kPage || canvas->width() != m_width || canvas->height() != m_height ||
      m_pixels.size() != canvas->Pixels().size()) {
    canvas->Clear(Color{255, 255, 255, 255});
    return;
  }
  std::memcpy(canvas->Pixels().data(), m_pixels.data(), m_pixels.size());
}

}  // namespace page
