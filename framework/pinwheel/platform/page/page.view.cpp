#include "framework/pinwheel/platform/page/page.view.h"

#include <algorithm>
#include <cstring>

#include "framework/pinwheel/platform/page/page.address.h"
#include "framework/pinwheel/platform/page/page.picture.h"
#include "framework/pinwheel/platform/page/page.source.h"

namespace page {

namespace {

// Replies taken in one tick: each is small, and a tick awaits few.
constexpr int kRepliesPerTick = 8;

}  // namespace

PageView::PageView(Stylesheet stylesheet, PageFonts* fonts, int width, int height, LoaderLimits limits,
                   WorkerOptions worker)
    : m_stylesheet(std::move(stylesheet)),
      m_fonts(fonts),
      m_width(width),
      m_height(height),
      m_loader(limits),
      m_worker(m_stylesheet.text, fonts->Folder(), std::move(worker)) {}

void PageView::Open(const std::string& address) {
  Stop();
  m_loader.Start({address});
  m_phase = Phase::kPage;
}

void PageView::Stop() {
  m_loader.Stop();
  // A page the worker is still laying out is given up with its worker: the
  // next page starts a fresh one rather than wait behind it.
  if (m_phase == Phase::kLayout || m_phase == Phase::kRelayout) {
    m_worker.Stop();
    m_draw = m_link = 0;
  }
  m_load = m_relayout = m_answer_picture = 0;
  m_phase = Phase::kIdle;
}

bool PageView::Tick() {
  bool changed = false;
  if ((m_phase == Phase::kPage || m_phase == Phase::kPictures) && m_loader.Step()) {
    if (m_phase == Phase::kPage) {
      PageFetched(m_loader.Results().front());
      changed = m_shown == Shown::kError && m_phase == Phase::kIdle;
    } else {
      PicturesFetched();
    }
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
  return changed;
}

void PageView::PageFetched(const Fetched& fetched) {
  m_phase = Phase::kIdle;
  if (!fetched.ok) return ShowError(fetched.address, fetched.error);
  // The charset is read here (iconv loads its modules from files, which the
  // worker may not open); everything else happens in the worker.
  const Source source = ReadSource(fetched.body, fetched.content_type);
  if (source.kind == Source::Kind::kOther)
    return ShowError(fetched.address, "the answer is of type " + source.type + ", which the view does not show");
  m_loading = fetched.address;
  m_loading_space = fetched.space;
  const bool picture = source.kind == Source::Kind::kPicture;
  m_load = m_worker.Load(m_width, m_height, fetched.address, picture ? PicturePage(fetched.address) : source.html);
  // A picture answer's pixels are its own bytes, handed over under the
  // address its page names (nothing is fetched again).
  m_answer_picture = picture ? m_worker.AddPicture(WithoutFragment(fetched.address), fetched.body) : 0;
  if (picture) m_relayout = m_worker.Relayout();
  // A worker that could not start says why at the next step.
  m_phase = Phase::kLayout;
}

void PageView::PicturesFetched() {
  for (const Fetched& f : m_loader.Results())
    if (f.ok) m_worker.AddPicture(f.address, f.body);
  m_relayout = m_worker.Relayout();
  m_phase = m_relayout ? Phase::kRelayout : Phase::kIdle;
}

bool PageView::Replied(const Reply& reply) {
  switch (reply.kind) {
    case MessageKind::kLoaded:
      if (reply.sequence != m_load) return false;
      m_load = 0;
      if (!reply.ok) {
        // What was queued behind it is answered and left unread.
        m_phase = Phase::kIdle;
        m_relayout = m_answer_picture = 0;
        ShowError(m_loading, reply.reason);
        return true;
      }
      if (m_answer_picture) return false;  // shown once its picture is in
      m_phase = Phase::kIdle;
      Shows(reply.height);
      if (!reply.pictures.empty()) {
        // Pictures have a deadline of their own: the page is shown already;
        // they may reach no more private addresses than the page's server.
        m_loader.Start(reply.pictures, m_loader.Limits().picture_seconds, m_loading_space);
        m_phase = Phase::kPictures;
      }
      return true;
    case MessageKind::kTaken:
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
      const bool answer = m_phase == Phase::kLayout;  // a picture answer's page
      m_phase = Phase::kIdle;
      if (answer) {
        Shows(reply.height);
        return true;
      }
      m_document_height = reply.height;
      m_scroll = std::clamp(m_scroll, 0, std::max(0, PageHeight() - m_height));
      m_draw_wanted = true;
      return false;
    }
    case MessageKind::kDrawn:
      if (reply.sequence != m_draw) return false;
      m_draw = 0;
      // The worker's reply was checked to fit the shared memory as asked.
      if (m_shown != Shown::kPage || !m_worker.Pixels()) return false;
      m_pixels.assign(m_worker.Pixels(), m_worker.Pixels() + size_t(m_width) * size_t(m_height) * 4);
      return true;
    case MessageKind::kLink:
      if (reply.sequence != m_link) return false;
      m_link = 0;
      m_tapped = reply.link;
      return false;
    default:
      return false;
  }
}

void PageView::Shows(int document_height) {
  m_address = m_loading;
  m_shown = Shown::kPage;
  m_error.clear();
  m_error_page.reset();
  m_scroll = 0;
  m_document_height = document_height;
  m_draw_wanted = true;
}

void PageView::WorkerFailed(const std::string& reason) {
  m_load = m_relayout = m_draw = m_link = m_answer_picture = 0;
  m_draw_wanted = false;
  switch (m_phase) {
    case Phase::kPage:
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
      return ShowError(m_address, reason);
  }
}

void PageView::RequestDraw() {
  m_draw_wanted = false;
  if (m_shown != Shown::kPage) return;
  m_draw = m_worker.Draw(0, m_scroll, 1, m_width, m_height);
}

void PageView::ShowError(const std::string& address, const std::string& reason) {
  m_address = address;
  m_error = address + ": " + reason;
  // The error is a small page of its own, laid out by the same engine.
  const std::string text = "<html><body><h3>The page cannot be shown</h3><p>" + EscapeHtml(address) + "</p><p>" +
                           EscapeHtml(reason) + "</p></body></html>";
  auto page = std::make_unique<WebPage>(m_stylesheet, m_fonts, m_width, m_height);
  std::string unused;
  page->Load(text, "about:blank", &unused);
  m_error_page = std::move(page);
  m_shown = Shown::kError;
  m_scroll = 0;
}

int PageView::PageHeight() const {
  if (m_shown == Shown::kError && m_error_page) return m_error_page->Height();
  if (m_shown == Shown::kPage) return std::max(m_document_height, m_height);
  return m_height;
}

bool PageView::ScrollBy(int dy) {
  const int limit = std::max(0, PageHeight() - m_height);
  const int next = std::clamp(m_scroll + dy, 0, limit);
  if (next == m_scroll) return false;
  m_scroll = next;
  if (m_shown == Shown::kPage) {
    m_draw_wanted = true;
    if (!m_draw) RequestDraw();
  }
  return true;
}

void PageView::Tap(int x, int y) {
  if (m_shown == Shown::kPage) m_link = m_worker.LinkAt(x, y + m_scroll);
}

std::string PageView::TakeTappedLink() {
  std::string link;
  link.swap(m_tapped);
  return link;
}

void PageView::WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const {
  m_loader.WakeSources(fds, due_us);
  m_worker.WakeSources(fds, due_us);
}

void PageView::Draw(Canvas* canvas) {
  if (m_shown == Shown::kError && m_error_page) {
    m_error_page->Draw(canvas, m_scroll);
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
