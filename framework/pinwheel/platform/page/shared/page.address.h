#pragma once
// Page addresses, parsed the way browsers parse them (the URL standard's
// basic parser): surrounding controls and spaces dropped, tabs and line
// breaks inside removed, what may not stand in a path, query, fragment or
// user name percent-encoded, the host checked and written in its one form
// (domains lower-cased, IPv4 in every notation made dotted decimal, IPv6
// compressed, international domains made ASCII: "xn--bcher-kva.de"), the
// scheme's default port dropped and dot segments resolved.
// So an address taken from a page reaches the wire and the printed lines
// only in a form that holds no blank and no control character.
//
// Pure functions of their arguments: any thread.
#include <string>
#include <vector>

namespace page {

struct Address {
  std::string scheme;  // lower case, without the ':'
  std::string username;
  std::string password;
  bool has_host = false;
  std::string host;  // as serialized: "example.org", "10.0.0.1", "[::1]", "" (file)
  int port = -1;     // -1: none, or the scheme's default
  bool opaque_path = false;  // "mailto:x", "about:blank": one opaque string
  std::string opaque;
  std::vector<std::string> path;  // segments, each already percent-encoded
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  // The whole address as text.
  std::string Href() const;
  // The path (opaque or "/a/b") and "?query", what a request line carries.
  std::string PathAndQuery() const;
  // The port to connect to: the given one or the scheme's default (-1 when
  // the scheme has none).
  int EffectivePort() const;
  bool IsSpecial() const;
};

// Parses `input` on its own (base null) or against `base`. False with
// `reason` (a few words) when it is no address.
bool ParseAddress(const std::string& input, const Address* base, Address* out, std::string* reason);

// "scheme:" of the address in lower case, or "" when it has none.
std::string SchemeOf(const std::string& address);
// The reference resolved against `base`, serialized; false with the reason
// when it does not parse (a base that does not parse is ignored).
bool ResolveAddress(const std::string& base, const std::string& reference, std::string* resolved,
                    std::string* reason);
// The same, "" when the reference does not parse.
std::string ResolveAddress(const std::string& base, const std::string& reference);
// The address without its "#fragment".
std::string WithoutFragment(const std::string& address);
// The fragment of a serialized address ("" for none), and whether it has
// one at all ("page.html#" has an empty one).
bool FragmentOf(const std::string& address, std::string* fragment);

}  // namespace page
