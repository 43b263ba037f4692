// resolv.conf's text as the resolver reads how long it waits and how often
// it asks (page.resolver.options.h): any bytes give times within the
// system's bounds; a text with no "options" word keeps the times given;
// and the words of its last options line, read alone over the result,
// change nothing (the last of each wins).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  page::ResolverTimes given;
  given.timeout_seconds = 7;
  given.attempts = 3;
  const page::ResolverTimes read = page::ReadResolvConf(text, given);
  if (read.timeout_seconds < 1 || read.timeout_seconds > 30 || read.attempts < 1 || read.attempts > 5) std::abort();
  if (text.find("options") == std::string::npos &&
      (read.timeout_seconds != given.timeout_seconds || read.attempts != given.attempts))
    std::abort();
  const page::ResolverTimes words = page::ReadOptionWords(text, read);
  if (words.timeout_seconds < 1 || words.timeout_seconds > 30 || words.attempts < 1 || words.attempts > 5) std::abort();
  const size_t last = text.rfind('\n');
  const std::string last_line = last == std::string::npos ? text : text.substr(last + 1);
  const page::ResolverTimes again = page::ReadResolvConf(last_line, read);
  if (again.timeout_seconds != read.timeout_seconds || again.attempts != read.attempts) std::abort();
  return 0;
}
