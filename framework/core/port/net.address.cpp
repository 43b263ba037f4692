/*
 * Converts a peer address between literals, socket structures and log text, holding it as a family
 * tag and 16 bytes. Text that does not parse leaves the family at kNone, which the conversions
 * answer with 0 or "(none)". Comparisons read all 16 bytes, so the unused ones of an IPv4 address
 * must stay zero.
 */
#include "framework/core/port/net.address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace port {

NetAddress NetAddress::FromIpv4(uint32_t network_order) {
  NetAddress a;
  a.family = kIpv4;
  std::memcpy(a.bytes, &network_order, 4);
  return a;
}

NetAddress NetAddress::FromBracketedIpv6(const std::string& host) {
  NetAddress a;
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return a;
  const std::string inside = host.substr(1, host.size() - 2);
  in6_addr parsed;
  // c_str() ends at the first zero byte, so without the search a literal with text after such a
  // byte would parse as its front part.
  if (inside.find('\0') != std::string::npos || inet_pton(AF_INET6, inside.c_str(), &parsed) != 1) return a;
  a.family = kIpv6;
  std::memcpy(a.bytes, &parsed, 16);
  return a;
}

uint32_t NetAddress::Ipv4() const {
  uint32_t v = 0;
  if (family == kIpv4) std::memcpy(&v, bytes, 4);
  return v;
}

socklen_t NetAddress::ToSockaddr(unsigned port, sockaddr_storage* out) const {
  // Clearing the whole structure zeroes the fields not set below, such as the IPv6 scope id.
  std::memset(out, 0, sizeof *out);
  if (family == kIpv4) {
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(out);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&in->sin_addr, bytes, 4);
    return sizeof(sockaddr_in);
  }
  if (family == kIpv6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&in6->sin6_addr, bytes, 16);
    return sizeof(sockaddr_in6);
  }
  return 0;
}

std::string NetAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = "";
  if (family == kIpv4) {
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
  }
  if (family == kIpv6) {
    inet_ntop(AF_INET6, bytes, text, sizeof text);
    return std::string("[") + text + "]";
  }
  return "(none)";
}

bool operator==(const NetAddress& a, const NetAddress& b) {
  return a.family == b.family && std::memcmp(a.bytes, b.bytes, 16) == 0;
}

bool operator<(const NetAddress& a, const NetAddress& b) {
  // Family decides first, so every IPv4 address sorts before every IPv6 one.
  if (a.family != b.family) return a.family < b.family;
  return std::memcmp(a.bytes, b.bytes, 16) < 0;
}

}  // namespace port
