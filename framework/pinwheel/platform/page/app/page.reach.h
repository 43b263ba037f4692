#pragma once
// Where a request may go. The ports browsers never let a page reach (mail,
// shell, printer and other services that would read an HTTP request as
// their own commands) are refused for every request. And a page may not
// make the client reach more private ground than its own: a page served
// from a public address loads nothing from a private, link-local or
// loopback one, a page from a private address nothing from loopback; a
// link the user follows may go anywhere. The check is made on the address
// the client connects to, so a public name that resolves to 127.0.0.1 is
// caught. IPv6 has the same spaces: ::1 (and ::) loopback, unique-local
// fc00::/7 and link-local fe80::/10 private, and an IPv4-mapped address
// (::ffff:127.0.0.1), which reaches the IPv4 one, judged as that. Any thread.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/port/net.address.h"

namespace page {

// From the most private to the most public.
enum class AddressSpace { kLoopback = 0, kPrivate = 1, kPublic = 2 };

// The address the client connects to, as it resolves it.
AddressSpace SpaceOf(const port::NetAddress& address);
// What sorts addresses into spaces; tests give one that calls a loopback
// address public.
using SpaceOfAddress = std::function<AddressSpace(const port::NetAddress& address)>;

// The address a host written as one stands for ("10.0.0.1", "[::1]", as
// the address parser writes them), which no name server is asked about;
// invalid for a name.
port::NetAddress LiteralAddress(const std::string& host);

// A request made on behalf of a page from `from` may reach `to`.
inline bool MayReach(AddressSpace from, AddressSpace to) { return to >= from; }

// The answer `found` of the lookup of `host` (page.lookup.h, or the address it is written
// as), judged for a request of a page from `requester`: why it may not go
// there ("" when it may). `*space` is where the address lies, once valid.
std::string JudgeAddress(const port::NetAddress& found, const std::string& host, AddressSpace requester,
                         const SpaceOfAddress& space_of, AddressSpace* space);

bool IsBadPort(unsigned port);

// "loopback", "private", "public": for error texts.
std::string NameOf(AddressSpace space);

}  // namespace page
