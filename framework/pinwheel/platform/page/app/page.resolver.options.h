#pragma once
// How long the resolver waits for a name server and how often it asks it,
// as the system's resolver reads them: resolv.conf's "options" lines
// ("timeout:N", in seconds, and "attempts:N"; the last of each wins), then
// the RES_OPTIONS variable's words, within glibc's bounds (1 to 30
// seconds, 1 to 5 attempts) and with its defaults (5 s, 2 attempts).
// c-ares reads ndots from the same lines, but not these two. What is not
// understood is passed over, as the system's resolver passes it over.
// Plain functions: any thread.
#include <string>

namespace page {

struct ResolverTimes {
  int timeout_seconds = 5;
  int attempts = 2;
};

// `times` with the options of the resolv.conf text applied.
ResolverTimes ReadResolvConf(const std::string& text, ResolverTimes times = ResolverTimes());
// `times` with option words applied ("timeout:1 attempts:3 rotate").
ResolverTimes ReadOptionWords(const std::string& words, ResolverTimes times);
// The file's (its first 64 KiB; none when it cannot be read), then the
// environment's.
ResolverTimes SystemResolverTimes(const std::string& resolv_conf_path);

}  // namespace page
