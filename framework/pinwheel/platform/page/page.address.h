#pragma once
// Page addresses: a link's reference made absolute against the page's own
// address, as a browser resolves it (scheme, "//host", "/path", "?query",
// "#fragment" and relative paths with their dot segments). Any thread.
#include <string>

namespace page {

// "scheme:" of the address in lower case, or "" when it has none.
std::string SchemeOf(const std::string& address);
// The reference resolved against `base` (an absolute address); an absolute
// reference is returned as it is, surrounding blanks removed.
std::string ResolveAddress(const std::string& base, const std::string& reference);
// The address without its "#fragment".
std::string WithoutFragment(const std::string& address);

}  // namespace page
