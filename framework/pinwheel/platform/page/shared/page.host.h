#pragma once
// The host of an address as browsers read it: "[...]" an IPv6 address;
// for the special schemes (http, file, ...) a domain, percent-decoded and
// lower-cased, or made ASCII by the international domain rules when it is
// not ASCII or has an "xn--" label (page.idna.h), or an IPv4 address in any of its notations (0x7f.1,
// 017700000001, 2130706433) when its last label is a number; for the other
// schemes an opaque host, percent-encoded. Any thread.
#include <cstdint>
#include <string>

namespace page {

// `out` is the host as written back: "127.0.0.1", "[::1]", "example.org".
// False with the reason when it is no host.
bool ParseHost(const std::string& input, bool opaque, std::string* out, std::string* reason);

// Each "%XX" of two hexadecimal digits made the byte it names; a '%' not
// followed by two is kept as it is (a host's, a fragment's bytes).
std::string PercentDecode(const std::string& s);

}  // namespace page
