#include "framework/pinwheel/platform/page/worker/page.worker.engine.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/pinwheel/platform/page/shared/page.address.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/shared/page.target.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"

static_assert(page::kMaxWantedPictures >= page::kMaxPagePictures, "a page's pictures fit the loaded reply");
static_assert(page::kMaxLayoutPixels == page::kMaxViewportWidth, "every layout a viewport asks for is answered");

namespace page {

namespace {

// The largest view the worker lays a page out for or draws, in pixels a
// side. A page is laid out wider when its viewport asks (up to
// kMaxViewportWidth) and drawn into the view at the scale asked for.
constexpr int kMaxSide = 8192;

bool SideWithin(int v) { return v > 0 && v <= kMaxSide; }

// Where the fragment of `address` leads on the page (kNone without one).
void WriteFragmentOf(MessageWriter& reply, WebPage& page, const std::string& address) {
  std::string fragment;
  if (!FragmentOf(address, &fragment)) return WriteFragment(reply, Fragment::kNone, 0);
  int top = 0;
  const Fragment leads = FindFragment(page.Root(), fragment, &top);
  WriteFragment(reply, leads, std::min(top, kMaxDocumentPixels));
}

}  // namespace

WorkerEngine::WorkerEngine(PageFonts* fonts, int64_t picture_pixels, double picture_seconds, int memory_fd)
    : m_fonts(fonts),
      m_picture_pixels(picture_pixels),
      m_picture_seconds(picture_seconds),
      m_budget(picture_pixels, picture_seconds),
      m_memory_fd(memory_fd) {}

WorkerEngine::~WorkerEngine() {
  m_page.reset();
  if (m_map) munmap(m_map, m_map_size);
}

uint8_t* WorkerEngine::Map(size_t bytes) {
  if (m_map && m_map_size >= bytes) return m_map;
  // The application grew the memory to the size its request states before
  // asking, and its seal forbids shrinking it: no need to look (the filter
  // refuses glibc's fstat).
  if (m_memory_fd < 0) return nullptr;
  if (m_map) munmap(m_map, m_map_size);
  m_map = nullptr;
  m_map_size = 0;
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_memory_fd, 0);
  if (map == MAP_FAILED) return nullptr;
  m_map = static_cast<uint8_t*>(map);
  m_map_size = bytes;
  return m_map;
}

bool WorkerEngine::Draw(MessageReader& in, uint32_t sequence, std::string* out, std::string* error) {
  int32_t width = 0, height = 0, memory = 0;
  double x = 0, y = 0, scale = 1;
  if (!in.Double(&x) || !in.Double(&y) || !in.Double(&scale) || !in.Int(&width) || !in.Int(&height) ||
      !in.Int(&memory) || !in.End()) {
    *error = in.Error();
    return false;
  }
  const size_t bytes = size_t(width) * size_t(height) * 4;
  uint8_t* pixels =
      SideWithin(width) && SideWithin(height) && memory >= 0 && bytes <= size_t(memory) ? Map(bytes) : nullptr;
  // Scale 0: the page's layout width across the view.
  if (scale == 0) scale = double(width) / (m_page ? m_page->Width() : width);
  if (!pixels || !std::isfinite(scale) || scale <= 0) {
    *error = "a draw of " + std::to_string(width) + " x " + std::to_string(height) + " into " + std::to_string(memory) +
             " bytes";
    return false;
  }
  // The scales a view asks for: from a page of the widest layout fitted into
  // one pixel to one pixel filling the largest view. Past them the view's
  // page rectangle, counted in page pixels, would not fit an int.
  if (scale < 1.0 / kMaxLayoutPixels || scale > kMaxSide) {
    *error = "a draw at scale " + std::to_string(scale) + ", expected 1/" + std::to_string(kMaxLayoutPixels) +
             ".." + std::to_string(kMaxSide);
    return false;
  }
  // The place is cut to whole pixels for culling: it must fit an int.
  if (!(std::fabs(x) <= kMaxDocumentPixels) || !(std::fabs(y) <= kMaxDocumentPixels)) {
    *error = "a draw from " + std::to_string(x) + ", " + std::to_string(y) + ", past the largest document";
    return false;
  }
  Canvas canvas(width, height);
  if (m_page) {
    m_page->Draw(&canvas, ZoomPlace{scale, x, y});
  } else {
    canvas.Clear(Color{255, 255, 255, 255});
  }
  std::memcpy(pixels, canvas.Pixels().data(), bytes);
  // Drawn afresh at the scale asked for.
  MessageWriter reply(MessageKind::kDrawn, sequence);
  reply.Int(width);
  reply.Int(height);
  reply.Double(scale);
  *out += reply.Finish();
  return true;
}

bool WorkerEngine::Handle(const MessageHeader& header, const std::string& payload, std::string* out,
                          std::string* error) {
  MessageReader in(payload.data(), payload.size());
  const auto broken = [&]() {
    *error = in.Error().empty() ? "a request of kind " + std::to_string(header.kind) : in.Error();
    return false;
  };
  switch (MessageKind(header.kind)) {
    case MessageKind::kSetup:
      if (!in.String(&m_stylesheet.text, kMaxRequestBytes) || !in.End()) return broken();
      return true;
    case MessageKind::kLoad: {
      int32_t view_width = 0, view_height = 0;
      std::string address, html;
      std::vector<DetailsState> details;
      if (!in.Int(&view_width) || !in.Int(&view_height) || !in.String(&address, kMaxReplyAddressBytes)) return broken();
      if (!ReadDetailsStates(in, &details, error)) return false;
      if (!in.String(&html, kMaxRequestBytes) || !in.End() || !SideWithin(view_width) || !SideWithin(view_height))
        return broken();
      m_page.reset();
      m_address = address;
      m_budget = PictureBudget(m_picture_pixels, m_picture_seconds);
      auto page = std::make_unique<WebPage>(m_stylesheet, m_fonts, view_width, view_height);
      std::string reason;
      MessageWriter reply(MessageKind::kLoaded, header.sequence);
      if (!page->LoadInView(html, address, view_width, view_height, &reason, details)) {
        reply.Int(0);
        reply.String(reason.substr(0, kMaxReplyAddressBytes));
      } else {
        m_page = std::move(page);
        reply.Int(1);
        reply.Int(m_page->Width());
        reply.Int(std::min(m_page->DocumentWidth(), kMaxDocumentPixels));
        reply.Int(std::min(m_page->Height(), kMaxDocumentPixels));
        std::vector<std::string> wanted;
        for (const std::string& picture : m_page->Container().WantedPictures()) {
          if (wanted.size() == kMaxWantedPictures) break;
          if (picture.size() <= kMaxReplyAddressBytes) wanted.push_back(picture);
        }
        reply.Int(int32_t(wanted.size()));
        for (const std::string& picture : wanted) reply.String(picture);
        // A page asked for at a fragment opens there.
        WriteFragmentOf(reply, *m_page, address);
      }
      *out += reply.Finish();
      return true;
    }
    case MessageKind::kPicture: {
      std::string address, bytes;
      if (!in.String(&address, kMaxReplyAddressBytes) || !in.String(&bytes, kMaxRequestBytes) || !in.End())
        return broken();
      Picture picture;
      std::string reason = "no page to hold it";
      // A picture past what the page has left (judged by its header, before
      // anything is decoded), one still decoding when the page's picture
      // time runs out, another format or a damaged file leaves its box empty.
      const bool kept = m_page && DecodePicture(bytes, &picture, &reason, &m_budget);
      if (kept) m_page->Container().AddPicture(address, std::move(picture));
      MessageWriter reply(MessageKind::kTaken, header.sequence);
      reply.Int(kept ? 1 : 0);
      if (!kept) reply.String(reason.substr(0, kMaxReplyAddressBytes));
      *out += reply.Finish();
      return true;
    }
    case MessageKind::kRelayout: {
      int32_t x = 0, y = 0, width = 0, height = 0;
      if (!in.Int(&x) || !in.Int(&y) || !in.Int(&width) || !in.Int(&height) || !in.End()) return broken();
      const int moved = m_page ? m_page->RelayoutKeeping(PageBox{double(x), double(y), double(width), double(height)}) : 0;
      MessageWriter reply(MessageKind::kRelaid, header.sequence);
      reply.Int(m_page ? std::min(m_page->DocumentWidth(), kMaxDocumentPixels) : 0);
      reply.Int(m_page ? std::min(m_page->Height(), kMaxDocumentPixels) : 0);
      reply.Int(std::clamp(moved, -kMaxDocumentPixels, kMaxDocumentPixels));
      *out += reply.Finish();
      return true;
    }
    case MessageKind::kBlockAt: {
      int32_t x = 0, y = 0;
      if (!in.Int(&x) || !in.Int(&y) || !in.End()) return broken();
      PageBox box;
      MessageWriter reply(MessageKind::kBlock, header.sequence);
      const auto within = [](double v, double low) { return v >= low && v <= kMaxDocumentPixels; };
      if (m_page && m_page->BlockAt(x, y, &box) && within(box.x, -kMaxDocumentPixels) &&
          within(box.y, -kMaxDocumentPixels) && within(box.width, 0) && within(box.height, 0)) {
        reply.Int(1);
        reply.Int(int32_t(box.x));
        reply.Int(int32_t(box.y));
        reply.Int(int32_t(box.width));
        reply.Int(int32_t(box.height));
      } else {
        reply.Int(0);
      }
      *out += reply.Finish();
      return true;
    }
    case MessageKind::kDraw:
      return Draw(in, header.sequence, out, error);
    case MessageKind::kLinkAt: {
      int32_t x = 0, y = 0;
      if (!in.Int(&x) || !in.Int(&y) || !in.End()) return broken();
      MessageWriter reply(MessageKind::kLink, header.sequence);
      std::string link = m_page ? m_page->LinkAt(x, y) : "";
      if (link.size() > kMaxReplyAddressBytes) link.clear();
      reply.String(link);
      // A link to a fragment of this page's own address stays on it.
      if (m_page && link.find('#') != std::string::npos && WithoutFragment(link) == WithoutFragment(m_address)) {
        WriteFragmentOf(reply, *m_page, link);
      } else {
        WriteFragment(reply, Fragment::kNone, 0);
      }
      // No link there: a summary there opens or closes its details.
      DetailsState details;
      const bool toggled = m_page && link.empty() && m_page->ToggleDetailsAt(x, y, &details);
      reply.Int(toggled ? 1 : 0);
      if (toggled) {
        reply.Int(std::min(m_page->DocumentWidth(), kMaxDocumentPixels));
        reply.Int(std::min(m_page->Height(), kMaxDocumentPixels));
        reply.Int(details.index);
        reply.Int(details.open ? 1 : 0);
      }
      *out += reply.Finish();
      return true;
    }
    default:
      return broken();
  }
}

}  // namespace page
