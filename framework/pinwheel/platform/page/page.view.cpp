#include "framework/pinwheel/platform/page/page.view.h"

#include <algorithm>

#include "framework/pinwheel/platform/page/page.address.h"
#include "framework/pinwheel/platform/page/page.picture.h"
#include "framework/pinwheel/platform/page/page.source.h"

namespace page {

PageView::PageView(Stylesheet stylesheet, PageFonts* fonts, int width, int height, LoaderLimits limits)
    : m_stylesheet(std::move(stylesheet)), m_fonts(fonts), m_width(width), m_height(height), m_loader(limits) {}

void PageView::Open(const std::string& address) {
  m_loader.Start({address});
  m_phase = Phase::kPage;
}

void PageView::Stop() {
  m_loader.Stop();
  m_phase = Phase::kIdle;
}

bool PageView::Tick() {
  if (m_phase == Phase::kIdle || !m_loader.Step()) return false;
  if (m_phase == Phase::kPage) {
    const Fetched fetched = m_loader.Results().front();
    m_phase = Phase::kIdle;
    return PageArrived(fetched);
  }
  m_phase = Phase::kIdle;
  PicturesArrived();
  return true;
}

void PageView::WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const {
  m_loader.WakeSources(fds, due_us);
}

bool PageView::PageArrived(const Fetched& fetched) {
  m_address = fetched.address;
  if (!fetched.ok) {
    ShowError(fetched.address, fetched.error);
    return true;
  }
  const Source source = ReadSource(fetched.body, fetched.content_type);
  if (source.kind == Source::Kind::kOther) {
    ShowError(fetched.address, "the answer is of type " + source.type + ", which the view does not show");
    return true;
  }
  std::string reason;
  Picture picture;
  PictureBudget budget;
  if (source.kind == Source::Kind::kPicture && !DecodePicture(fetched.body, &picture, &reason, &budget)) {
    ShowError(fetched.address, "the picture cannot be shown: " + reason);
    return true;
  }
  const std::string html = source.kind == Source::Kind::kPicture ? PicturePage(fetched.address) : source.html;
  auto page = std::make_unique<WebPage>(m_stylesheet, m_fonts, m_width, m_height);
  if (!page->Load(html, fetched.address, &reason)) {
    ShowError(fetched.address, reason);
    return true;
  }
  if (source.kind == Source::Kind::kPicture) {
    page->Container().AddPicture(WithoutFragment(fetched.address), std::move(picture));
    page->Relayout();
  }
  m_page = std::move(page);
  m_shown = Shown::kPage;
  m_error.clear();
  m_scroll = 0;
  std::vector<std::string> wanted = m_page->Container().WantedPictures();
  if (wanted.size() > kMaxPagePictures) wanted.resize(kMaxPagePictures);
  if (source.kind == Source::Kind::kHtml && !wanted.empty()) {
    // Pictures have a deadline of their own: the page is shown already.
    m_loader.Start(wanted, m_loader.Limits().picture_seconds);
    m_phase = Phase::kPictures;
  }
  return true;
}

void PageView::PicturesArrived() {
  if (!m_page) return;
  bool any = false;
  PictureBudget budget;
  for (const Fetched& f : m_loader.Results()) {
    Picture picture;
    std::string reason;
    // Another format, a picture that does not decode or one past the page's
    // budget leaves its box empty.
    if (f.ok && DecodePicture(f.body, &picture, &reason, &budget)) {
      m_page->Container().AddPicture(f.address, std::move(picture));
      any = true;
    }
  }
  if (any) m_page->Relayout();
}

void PageView::ShowError(const std::string& address, const std::string& reason) {
  m_error = address + ": " + reason;
  // The error is a small page of its own, laid out by the same engine.
  const std::string text = "<html><body><h3>The page cannot be shown</h3><p>" + EscapeHtml(address) + "</p><p>" +
                           EscapeHtml(reason) + "</p></body></html>";
  auto page = std::make_unique<WebPage>(m_stylesheet, m_fonts, m_width, m_height);
  std::string unused;
  page->Load(text, "about:blank", &unused);
  m_page = std::move(page);
  m_shown = Shown::kError;
  m_scroll = 0;
}

bool PageView::ScrollBy(int dy) {
  const int limit = std::max(0, PageHeight() - m_height);
  const int next = std::clamp(m_scroll + dy, 0, limit);
  if (next == m_scroll) return false;
  m_scroll = next;
  return true;
}

std::string PageView::LinkAt(int x, int y) {
  return m_page && m_shown == Shown::kPage ? m_page->LinkAt(x, y + m_scroll) : "";
}

void PageView::Draw(Canvas* canvas) {
  if (!m_page) {
    canvas->Clear(Color{255, 255, 255, 255});
    return;
  }
  m_page->Draw(canvas, m_scroll);
}

}  // namespace page
