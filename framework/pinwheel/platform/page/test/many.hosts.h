#pragma once
// A hosts file as people keep one to block advertisers' names: 300,000
// lines, 10 MB, the user's own names on its first and last lines and
// blocked ones (0.0.0.0) between. Any thread.
#include <cstdio>
#include <string>

namespace pagetest {

constexpr size_t kManyHostsLines = 300000;

// The user's names on the first and last lines, and a blocked one.
inline const char* FirstOfManyHosts() { return "first.user.test"; }
inline const char* LastOfManyHosts() { return "last.user.test"; }
inline std::string BlockedOfManyHosts(size_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "ad%06zu.tracker.example", n);
  return name;
}

inline std::string ManyHostsText() {
  std::string text = "10.1.0.1 first.user.test\n";
  text.reserve(kManyHostsLines * 34);
  for (size_t n = 1; n + 1 < kManyHostsLines; ++n) text += "0.0.0.0 " + BlockedOfManyHosts(n) + "\n";
  return text + "10.1.0.2 last.user.test\n";
}

}  // namespace pagetest
