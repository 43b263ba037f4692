// Bytes from a page worker as the application reads them: whole messages
// taken from the stream, each decoded and held against what was asked. The
// first byte picks the request awaited (a page, a relayout, a picture drawn
// into a view's shared memory, a link, a picture taken, the block under a
// point); the rest is the worker's stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const page::MessageKind kAwaited[] = {page::MessageKind::kLoaded, page::MessageKind::kRelaid,
                                               page::MessageKind::kDrawn,  page::MessageKind::kLink,
                                               page::MessageKind::kTaken,  page::MessageKind::kBlock};
  constexpr size_t kKinds = sizeof kAwaited / sizeof kAwaited[0];
  const page::Asked asked{kAwaited[data[0] % kKinds], 1, 320, 416};
  page::MessageStream stream(page::kMaxReplyBytes);
  stream.Feed(reinterpret_cast<const char*>(data + 1), size - 1);
  page::MessageHeader header;
  std::string payload, error;
  while (stream.Take(&header, &payload, &error) == page::MessageStream::Next::kMessage) {
    page::Reply reply;
    if (!page::DecodeReply(header, payload, &reply, &error)) continue;
    page::ReplyAnswers(asked, reply, size_t(320) * 416 * 4, &error);
    // What the view then reads: every address and the picture's rows.
    for (const std::string& picture : reply.pictures) error = picture;
  }
  return 0;
}
