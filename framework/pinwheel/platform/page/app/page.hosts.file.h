#pragma once
// The hosts file's answers as the resolver gives them: each line an
// address then its names ("127.0.0.1 localhost loopback"), "#" starting a
// comment. Names are looked up as IPv4 addresses only, so a line of
// another address (IPv6) gives none; a name's first IPv4 line answers it,
// in any case of its letters and with or without its last dot. A line
// that is not understood (no address, a name longer than DNS allows) is
// passed over, as the system's resolver passes it over.
// A plain value: built and read on one thread (the resolver's), or shared
// read-only.
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/core/port/net.address.h"

namespace page {

class HostsFile {
 public:
  HostsFile() = default;
  explicit HostsFile(std::string_view text);

  // The address the file gives `name`; invalid when it gives none.
  port::NetAddress Find(std::string_view name) const;
  size_t Names() const { return m_ipv4.size(); }

 private:
  std::unordered_map<std::string, port::NetAddress> m_ipv4;  // by the name in lower case
};

// `name` as names are matched: its ASCII letters in lower case and one
// last dot left off ("LocalHost." is "localhost").
std::string FoldedName(std::string_view name);

}  // namespace page
