#pragma once
// A name's answer in a hosts file found the plain way, as the system's
// resolver finds it: the text's lines read from the first until one
// answers the name. What the hosts file's index (page.hosts.file.h) is
// held to. Any thread.
#include <arpa/inet.h>

#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/core/port/net.address.h"

namespace pagetest {

inline bool SameLetters(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline port::NetAddress PlainHostsAnswer(std::string_view text, std::string_view name) {
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('\0'));
    std::istringstream words(line.substr(0, line.find('#')));
    std::string address, word;
    if (!(words >> address)) continue;
    unsigned char bytes[16];
    in_addr_t ipv4 = 0;
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
      std::memcpy(&ipv4, bytes, 4);
    } else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
      static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
      static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
      if (std::memcmp(bytes, kMapped, 12) == 0)
        std::memcpy(&ipv4, bytes + 12, 4);
      else if (std::memcmp(bytes, kLoopback, 16) == 0)
        ipv4 = htonl(INADDR_LOOPBACK);
      else
        continue;
    } else {
      continue;
    }
    while (words >> word)
      if (SameLetters(word, name)) return port::NetAddress::FromIpv4(ipv4);
  }
  return port::NetAddress();
}

}  // namespace pagetest
