#pragma once
// The page worker's side: one page at a time, laid out by WebPage from the
// HTML the application sent, its pictures decoded within the page's budget
// of pixels and time, drawn into the shared memory, and asked for the link
// or the block under a point (a link within the page with where its
// fragment leads, as a page asked for at a fragment is answered); laid out
// again keeping the text the view shows at its top. Requests are handled
// in order and each answered (kPicture only feeds the relayout that
// follows). Nothing here opens a file or a socket.
// The worker's one thread; the engine owns its page, canvas and mapping.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.canvas.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace page {

class WorkerEngine {
 public:
  // `fonts` outlives the engine; `memory_fd` is the shared memory pictures
  // are drawn into (-1: draws are refused); `picture_pixels` bounds one
  // page's decoded pictures, `picture_seconds` their decoding time.
  WorkerEngine(PageFonts* fonts, int64_t picture_pixels, double picture_seconds, int memory_fd);
  ~WorkerEngine();
  WorkerEngine(const WorkerEngine&) = delete;
  WorkerEngine& operator=(const WorkerEngine&) = delete;

  // Handles one request and appends its reply, if it has one, to `out`;
  // false, with the error, for a request that does not read as its kind.
  bool Handle(const MessageHeader& header, const std::string& payload, std::string* out, std::string* error);

 private:
  bool Draw(MessageReader& in, uint32_t sequence, std::string* out, std::string* error);
  uint8_t* Map(size_t bytes);

  PageFonts* m_fonts;
  int64_t m_picture_pixels;
  double m_picture_seconds;
  PictureBudget m_budget;
  int m_memory_fd;
  uint8_t* m_map = nullptr;
  size_t m_map_size = 0;
  Stylesheet m_stylesheet;
  std::unique_ptr<WebPage> m_page;
  std::string m_address;  // the page's, as it was asked for (its fragment too)
};

}  // namespace page
