#pragma once
// Name servers' addresses as text gives them: a resolv.conf "nameserver"
// line's address ("10.0.0.1", "fd00::1"; port 53), and a list of servers
// with their ports as the test seam QM_NAME_SERVERS gives it
// ("127.0.0.1:5300,[::1]:5300"). Addresses are literals only, never names.
// Plain functions: any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/port/net.address.h"

namespace page {

struct ServerAddress {
  port::NetAddress address;
  uint16_t port = 53;
};

// A dotted IPv4 address or an IPv6 address (no brackets, no zone) on port
// 53; false for anything else.
bool ReadServerAddress(std::string_view text, ServerAddress* server);

// Servers "ADDRESS[:PORT]" parted by commas, an IPv6 address bracketed
// when a port follows ("[::1]:53"), ports 1 to 65535, no spaces, at most
// kMostListedServers. False with `error` saying where ("at byte N:
// expected X, found Y", what was found escaped) and `servers` empty
// otherwise.
constexpr size_t kMostListedServers = 16;
bool ReadServerList(std::string_view text, std::vector<ServerAddress>* servers, std::string* error);

}  // namespace page
