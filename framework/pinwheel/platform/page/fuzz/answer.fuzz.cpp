// An answer as the page loader reads it (page.answer.h), after the HTTP
// client's own reading: the header split from the body and checked, the
// body judged as the connection judges it while open and once closed. The
// loader's reading is asked of the request as it then stands (coming,
// complete or failed), of it timed out, and of a connection that failed
// before any answer; with no redirect followed before and with the last
// one, a bound of a few bytes and one of 1 MiB. Bytes before a first NUL
// are the address asked for (without one a fixed address stands for it).
// Every verdict holds together: a failure says why; a redirect is a 3xx
// answer leading to an address of printable ASCII the parser reads back as
// itself; a page is a complete answer within the bound, of a 2xx status or
// none; a field's value is one line within the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/http/request.h"
#include "framework/pinwheel/platform/page/app/page.answer.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

namespace {

void Check(const http::Request& q, const std::string& asked) {
  const unsigned state = q.GetState();
  for (int redirects : {0, page::kMaxRedirects}) {
    for (size_t bound : {size_t(8), size_t(1) << 20}) {
      const page::AnswerReading a = page::ReadAnswer(q, asked, redirects, bound, 10);
      using Is = page::AnswerReading::Is;
      if (http::IsFinal(state) ? a.is == Is::kComing : a.is != Is::kComing && a.is != Is::kFailed) std::abort();
      if (a.is == Is::kFailed && a.error.empty()) std::abort();
      if (a.is != Is::kFailed && !a.error.empty()) std::abort();
      if (state == http::kTimedOut && a.error != page::NoAnswerWithin(10)) std::abort();
      if (a.is == Is::kPage) {
        if (state != http::kComplete || !q.buffer || q.buffer->size() > bound) std::abort();
        if (a.status && (a.status < 200 || a.status >= 300)) std::abort();
      }
      if (a.is != Is::kRedirect) continue;
      if (a.status < 300 || a.status >= 400 || redirects >= page::kMaxRedirects) std::abort();
      for (unsigned char c : a.next)
        if (c < 0x20 || c >= 0x7F) std::abort();
      page::Address again;
      std::string why;
      if (!page::ParseAddress(a.next, nullptr, &again, &why) || again.Href() != a.next) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t nul = bytes.find('\0');
  const std::string asked = nul == std::string::npos ? "http://example.org/a/page?q" : bytes.substr(0, nul);
  const std::string answer = nul == std::string::npos ? bytes : bytes.substr(nul + 1);

  // A connection that failed before an answer came, whether it was made or not.
  for (bool reached : {false, true}) {
    http::Request none;
    none.reached_server = reached;
    none.SetState(http::kFailed);
    Check(none, asked);
  }

  qm::vector<unsigned char> whole(answer.begin(), answer.end());
  int length = 0;
  {
    http::Request detect;
    detect.buffer = &whole;
    length = detect.DetectHeader();
  }
  if (length <= 0) return 0;
  if (size_t(length) > answer.size()) std::abort();
  const std::string header = answer.substr(0, size_t(length));
  for (const char* name : {"Location", "content-type", "TRANSFER-ENCODING", ""}) {
    const std::string value = page::HeaderField(header, name);
    if (value.size() >= header.size() || value.find('\n') != std::string::npos) std::abort();
    if (!value.empty() && (value[0] == ' ' || value[0] == '\t')) std::abort();
  }

  for (bool connected : {true, false}) {
    qm::vector<unsigned char> body(answer.begin() + length, answer.end());
    http::Request q;
    q.buffer = &body;
    q.reached_server = true;
    q.response_header.assign(header.data(), header.size());
    const http::Request::BodyStep step = q.CheckBody(connected);
    if (q.status > 999) std::abort();
    q.SetState(step.done ? step.state : http::kTransferring);
    Check(q, asked);
    q.SetState(http::kTimedOut);
    Check(q, asked);
  }
  return 0;
}
