// Any text as a request URL: the split never reads past it, and a URL that
// is accepted names a port the socket can really open (1..65535), never one
// that would be cut to 16 bits and reach another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/http/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::string url(reinterpret_cast<const char*>(data), size);
  qm::string host, path;
  unsigned port = 0;
  bool usable = http::ParseGetRequest(url, host, port, path);
  if (usable && (port == 0 || port > 65535)) std::abort();
  if (!usable && port != 0) std::abort();
  if (host.size() + path.size() > url.size()) std::abort();
  return 0;
}
