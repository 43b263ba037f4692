#pragma once
// What resolv.conf and the environment tell the resolver, read as the
// system's resolver reads them: "nameserver" lines (the first
// kMostResolvConfServers; port 53), the last "search" or "domain" line
// (its first kMostSearchDomains names), and "options" lines' "ndots:N",
// "timeout:N" (seconds) and "attempts:N" (the last of each wins), within
// glibc's bounds (0 to 15 dots, 1 to 30 seconds, 1 to 5 attempts) and with
// its defaults (1 dot, 5 s, 2 attempts); then LOCALDOMAIN's names as the
// search list and RES_OPTIONS' words over the options. A line or word
// that is not understood (a name server that is no address, a name longer
// than DNS allows, an option of another resolver) is passed over, as the
// system's resolver passes it over. Plain functions: any thread.
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.server.address.h"

namespace page {

constexpr size_t kMostResolvConfServers = 3;
constexpr size_t kMostSearchDomains = 6;
// A name's longest text, without its last dot.
constexpr size_t kLongestName = 253;

struct ResolverConfig {
  std::vector<ServerAddress> servers;
  std::vector<std::string> search;
  int ndots = 1;
  int timeout_seconds = 5;
  int attempts = 2;
};

// `config` with the lines of the resolv.conf text applied.
ResolverConfig ReadResolvConf(const std::string& text, ResolverConfig config = ResolverConfig());
// `*config` with one line of resolv.conf (without its "\n") applied: the
// file read a line at a time.
void ReadResolvConfLine(const std::string& line, ResolverConfig* config);
// `config` with option words applied ("ndots:2 timeout:1 attempts:3 rotate").
ResolverConfig ReadOptionWords(const std::string& words, ResolverConfig config);
// `config` with its search list made these names (LOCALDOMAIN's words).
ResolverConfig ReadSearchWords(const std::string& words, ResolverConfig config);

}  // namespace page
