// An answer's header as the page loader reads it: the HTTP client's reading
// of its status line and fields (the header split from the body, then
// checked and read), then the loader's own, a field by name in any case
// (Location, Content-Type, Transfer-Encoding) and a redirect's Location
// resolved against the address asked for. Bytes before a first NUL are that
// address (without one a fixed address stands for it). A field's value is
// one line within the header, and a Location that resolves is written as
// printable ASCII the parser reads back as itself; one that does not says
// why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/http/request.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"
#include "framework/pinwheel/platform/page/app/page.loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t nul = bytes.find('\0');
  const std::string asked = nul == std::string::npos ? "http://example.org/a/page?q" : bytes.substr(0, nul);
  const std::string answer = nul == std::string::npos ? bytes : bytes.substr(nul + 1);

  qm::vector<unsigned char> buffer(answer.begin(), answer.end());
  http::Request request;
  request.buffer = &buffer;
  const int length = request.DetectHeader();
  if (length <= 0) return 0;
  if (size_t(length) > answer.size()) std::abort();
  request.response_header.assign(answer.data(), size_t(length));
  const bool usable = request.ProcessHeader();
  request.buffer = nullptr;
  if (!usable) return 0;
  if (request.status > 999) std::abort();
  const std::string& header = request.response_header;

  for (const char* name : {"Location", "content-type", "TRANSFER-ENCODING", ""}) {
    const std::string value = page::HeaderField(header, name);
    if (value.size() >= header.size() || value.find('\n') != std::string::npos) std::abort();
    if (!value.empty() && (value[0] == ' ' || value[0] == '\t')) std::abort();
  }
  if (request.status < 300 || request.status >= 400) return 0;
  const std::string location = page::HeaderField(header, "Location");
  std::string next, why;
  if (!page::ResolveAddress(asked, location, &next, &why)) {
    if (why.empty()) std::abort();  // every refusal says why
    return 0;
  }
  for (unsigned char c : next)
    if (c < 0x20 || c >= 0x7F) std::abort();
  page::Address again;
  if (!page::ParseAddress(next, nullptr, &again, &why) || again.Href() != next) std::abort();
  return 0;
}
