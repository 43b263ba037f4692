/*
 * Parses literal addresses, singly or in a comma-separated list with optional ports.
 * ReadServerList walks the text with one index, which passes each address, its port and its comma
 * in turn, and leaves the address itself to ReadServerAddress. The same index tells Fail where to
 * report, and Fail empties the list, so a caller gets every server or none.
 */
#include "framework/pinwheel/platform/page/app/page.server.address.h"

#include <arpa/inet.h>

#include <cstring>

#include "framework/core/string/escaped.line.h"

namespace page {

namespace {

// Longer than any address's text ("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255").
constexpr size_t kLongestAddress = 45;

// The text of what was found at `at`: the rest of the item, escaped and cut.
std::string Found(std::string_view text, size_t at) {
  if (at >= text.size()) return "the end";
  std::string_view rest = text.substr(at, 24);
  const size_t comma = rest.find(',');
  // A comma at the very start is itself what was found, so it is kept rather than cut to an empty
  // quote.
  if (comma != std::string_view::npos && comma > 0) rest = rest.substr(0, comma);
  return "\"" + std::string(core::EscapedLine(std::string(rest)).c_str()) + "\"";
}

bool Fail(size_t at, const char* expected, std::string_view text, std::vector<ServerAddress>* servers,
          std::string* error) {
  servers->clear();
  *error = "at byte " + std::to_string(at) + ": expected " + expected + ", found " + Found(text, at);
  return false;
}

}  // namespace

bool ReadServerAddress(std::string_view text, ServerAddress* server) {
  if (text.empty() || text.size() > kLongestAddress) return false;
  const std::string address(text);  // ends in NUL for inet_pton, and holds none before
  if (address.find('\0') != std::string::npos) return false;
  // Filled apart from `*server`, which stays as it was on failure; a success also resets its port
  // to 53.
  ServerAddress read;
  if (inet_pton(AF_INET, address.c_str(), read.address.bytes) == 1) {
    read.address.family = port::NetAddress::kIpv4;
  } else if (inet_pton(AF_INET6, address.c_str(), read.address.bytes) == 1) {
    read.address.family = port::NetAddress::kIpv6;
  } else {
    return false;
  }
  *server = read;
  return true;
}

bool ReadServerList(std::string_view text, std::vector<ServerAddress>* servers, std::string* error) {
  servers->clear();
  size_t at = 0;
  for (;;) {
    if (servers->size() == kMostListedServers)
      return Fail(at, ("at most " + std::to_string(kMostListedServers) + " servers").c_str(), text, servers, error);
    ServerAddress server;
    size_t end;  // of the address
    const bool bracketed = at < text.size() && text[at] == '[';
    if (bracketed) {
      const size_t close = text.find(']', at);
      if (close == std::string_view::npos) return Fail(at, "an IPv6 address in brackets", text, servers, error);
      if (!ReadServerAddress(text.substr(at + 1, close - at - 1), &server) ||
          server.address.family != port::NetAddress::kIpv6)
        return Fail(at + 1, "an IPv6 address", text, servers, error);
      end = close + 1;
    } else {
      end = std::min(text.find(',', at), text.size());
      // An IPv6 address's colons are its own: a port after one is bracketed.
      const size_t colon = text.find(':', at);
      const bool ipv6 = colon < end && text.find(':', colon + 1) < end;
      if (!ipv6 && colon < end) end = colon;
      if (!ReadServerAddress(text.substr(at, end - at), &server))
        return Fail(at, "an IPv4 or IPv6 address", text, servers, error);
    }
    at = end;
    if (at < text.size() && text[at] == ':') {
      ++at;
      unsigned long port = 0;
      size_t digits = 0;
      // Six digits are enough to pass 65535 and too few to overflow; a seventh is left to fail the
      // comma test below.
      for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits)
        port = port * 10 + unsigned(text[at] - '0');
      if (digits == 0 || port == 0 || port > 65535) return Fail(at - digits, "a port from 1 to 65535", text, servers, error);
      server.port = uint16_t(port);
    }
    servers->push_back(server);
    if (at == text.size()) return true;
    if (text[at] != ',') return Fail(at, "',' or the end", text, servers, error);
    ++at;
  }
}

}  // namespace page
