/*
 * Sorts IPv4 and IPv6 addresses into loopback, private or public ranges and decides from that
 * whether a page may load from them. JudgeAddress joins the steps: it takes an address already
 * found, has the caller's function sort it, compares the two spaces, and returns the refusal as
 * text, empty when allowed. The port test stands apart; JudgeAddress does not make it.
 */
#include "framework/pinwheel/platform/page/app/page.reach.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace page {

namespace {

bool In(uint32_t host, uint32_t network, int bits) {
  const uint32_t mask = bits == 0 ? 0 : ~0u << (32 - bits);
  return (host & mask) == (network & mask);
}

constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

AddressSpace SpaceOfIpv4(uint32_t address) {
  // The address comes in network byte order, while Ip() builds host-order values.
  const uint32_t host = ntohl(address);
  // 0.0.0.0/8 reaches this machine's own services on Linux.
  if (In(host, Ip(127, 0, 0, 0), 8) || In(host, Ip(0, 0, 0, 0), 8)) return AddressSpace::kLoopback;
  if (In(host, Ip(10, 0, 0, 0), 8) || In(host, Ip(172, 16, 0, 0), 12) || In(host, Ip(192, 168, 0, 0), 16) ||
      In(host, Ip(169, 254, 0, 0), 16) || In(host, Ip(100, 64, 0, 0), 10) || In(host, Ip(198, 18, 0, 0), 15))
    return AddressSpace::kPrivate;
  return AddressSpace::kPublic;
}

AddressSpace SpaceOfIpv6(const uint8_t (&a)[16]) {
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, kMapped, 12) == 0) {
    uint32_t v4;
    // Copied byte for byte, the last four stay in network order, as SpaceOfIpv4 expects.
    std::memcpy(&v4, a + 12, 4);
    return SpaceOfIpv4(v4);
  }
  // :: reaches this machine's own services, as 0.0.0.0 does.
  static const uint8_t kZero[15] = {};
  if (std::memcmp(a, kZero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return AddressSpace::kLoopback;
  if ((a[0] & 0xFE) == 0xFC) return AddressSpace::kPrivate;                  // fc00::/7
  // Ten bits count, so the second byte may be 0x80 to 0xBF.
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return AddressSpace::kPrivate;  // fe80::/10
  return AddressSpace::kPublic;
}

}  // namespace

AddressSpace SpaceOf(const port::NetAddress& address) {
  if (address.family == port::NetAddress::kIpv6) return SpaceOfIpv6(address.bytes);
  return SpaceOfIpv4(address.Ipv4());
}

port::NetAddress LiteralAddress(const std::string& host) {
  if (!host.empty() && host[0] == '[') return port::NetAddress::FromBracketedIpv6(host);
  in_addr ipv4{};
  // inet_pton takes only four decimal parts, so "10.1" yields an invalid address, like a name.
  return inet_pton(AF_INET, host.c_str(), &ipv4) == 1 ? port::NetAddress::FromIpv4(ipv4.s_addr) : port::NetAddress();
}

std::string JudgeAddress(const port::NetAddress& found, const std::string& host, AddressSpace requester,
                         const SpaceOfAddress& space_of, AddressSpace* space) {
  // Returns before `*space` is written, so the caller's value stays as it was.
  if (!found.Valid()) return "the host " + host + " does not resolve";
  *space = space_of(found);
  // Compares the enum's order: private (1) to loopback (0) is refused, private to public (2)
  // passes.
  if (MayReach(requester, *space)) return "";
  return "a page from a " + NameOf(requester) + " address may not load from a " + NameOf(*space) + " one";
}

bool IsBadPort(unsigned port) {
  // The Fetch standard's list.
  static const unsigned kBad[] = {0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,
                                  25,   37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,
                                  104,  109,  110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,
                                  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
                                  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719,
                                  1720, 1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667,
                                  6668, 6669, 6679, 6697, 10080};
  // Binary search needs the list ascending, so a port added must go in its place.
  return std::binary_search(std::begin(kBad), std::end(kBad), port);
}

std::string NameOf(AddressSpace space) {
  switch (space) {
    case AddressSpace::kLoopback:
      return "loopback";
    case AddressSpace::kPrivate:
      return "private";
    case AddressSpace::kPublic:
      return "public";
  }
  return "";
}

}  // namespace page
