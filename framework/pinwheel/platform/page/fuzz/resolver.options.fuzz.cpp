// resolv.conf's text as the resolver reads its servers, search list and
// options (page.resolver.options.h): any bytes give a configuration within
// the system's bounds (at most three servers, six search names of a DNS
// name's length, ndots, timeout and attempts within theirs); a text with
// no "options" word keeps the options given; the words of its last line,
// read alone over the result, change no option (the last of each wins);
// and the environment's words keep the same bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

namespace {

void CheckBounds(const page::ResolverConfig& c) {
  if (c.timeout_seconds < 1 || c.timeout_seconds > 30 || c.attempts < 1 || c.attempts > 5 || c.ndots < 0 ||
      c.ndots > 15)
    std::abort();
  if (c.servers.size() > page::kMostResolvConfServers || c.search.size() > page::kMostSearchDomains) std::abort();
  for (const page::ServerAddress& s : c.servers)
    if (!s.address.Valid() || s.port != 53) std::abort();
  for (const std::string& name : c.search)
    if (name.empty() || name.size() > page::kLongestName) std::abort();
}

bool SameOptions(const page::ResolverConfig& a, const page::ResolverConfig& b) {
  return a.ndots == b.ndots && a.timeout_seconds == b.timeout_seconds && a.attempts == b.attempts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  page::ResolverConfig given;
  given.ndots = 4;
  given.timeout_seconds = 7;
  given.attempts = 3;
  const page::ResolverConfig read = page::ReadResolvConf(text, given);
  CheckBounds(read);
  if (text.find("options") == std::string::npos && !SameOptions(read, given)) std::abort();
  CheckBounds(page::ReadOptionWords(text, read));
  CheckBounds(page::ReadSearchWords(text, read));
  const size_t last = text.rfind('\n');
  const std::string last_line = last == std::string::npos ? text : text.substr(last + 1);
  if (!SameOptions(page::ReadResolvConf(last_line, read), read)) std::abort();
  return 0;
}
