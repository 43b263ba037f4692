// Bytes as an address, alone or (before the first NUL) with a base: what
// parses is written back as one line of printable ASCII (no blank either
// for the schemes with hosts), and reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t nul = bytes.find('\0');
  page::Address base, url, again;
  std::string reason;
  const bool have_base = nul != std::string::npos && page::ParseAddress(bytes.substr(0, nul), nullptr, &base, &reason);
  const std::string input = nul == std::string::npos ? bytes : bytes.substr(nul + 1);
  if (!page::ParseAddress(input, have_base ? &base : nullptr, &url, &reason)) {
    if (reason.empty()) std::abort();  // every refusal says why
    return 0;
  }
  const std::string href = url.Href();
  for (unsigned char c : href) {
    if (c < 0x20 || c >= 0x7F) std::abort();
    if (c == ' ' && url.IsSpecial()) std::abort();
  }
  if (!page::ParseAddress(href, nullptr, &again, &reason) || again.Href() != href) std::abort();
  return 0;
}
