#pragma once
// A peer's address as the TCP port connects to it: IPv4, or IPv6 when an
// address names a bracketed literal ("[::1]"). Names still resolve to IPv4
// only (port.manager.h). A plain value: any thread.
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace port {

struct NetAddress {
  enum Family : uint8_t { kNone = 0, kIpv4 = 4, kIpv6 = 6 };
  Family family = kNone;
  uint8_t bytes[16] = {};  // network order; IPv4 in the first four

  static NetAddress FromIpv4(uint32_t network_order);
  // "[::1]" (the brackets required); kNone for anything else.
  static NetAddress FromBracketedIpv6(const std::string& host);

  bool Valid() const { return family != kNone; }
  // The IPv4 address in network order; 0 for any other family.
  uint32_t Ipv4() const;
  // Fills `out` for connect() or bind() on `port`; the length, 0 when invalid.
  socklen_t ToSockaddr(unsigned port, sockaddr_storage* out) const;
  // "1.2.3.4", "[::1]": for log lines.
  std::string Text() const;

  friend bool operator==(const NetAddress& a, const NetAddress& b);
  friend bool operator!=(const NetAddress& a, const NetAddress& b) { return !(a == b); }
  friend bool operator<(const NetAddress& a, const NetAddress& b);
};

}  // namespace port
