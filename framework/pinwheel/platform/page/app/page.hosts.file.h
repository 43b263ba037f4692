#pragma once
// The hosts file's answers as the system's resolver gives them: each line
// an address then its names ("127.0.0.1 localhost loopback"), "#" starting
// a comment and a NUL ending the line. Names are looked up for IPv4
// addresses: an IPv4-mapped line (::ffff:10.0.0.1) gives its IPv4
// address and a line of ::1 gives 127.0.0.1, as the system maps them;
// another IPv6 line gives none. A name's first such line answers it, in
// any case of its ASCII letters; its text is otherwise matched as it
// stands ("example.test." is not "example.test"). A line that is not
// understood (no address, a zone after one) is passed over.
// Built a line at a time into an index, so a file of hundreds of
// thousands of lines costs a little more than its names' bytes and a
// lookup no scan: the names in one block of text, and an open-addressed
// table of where each starts and its address.
// A plain value: built and read on one thread (the resolver's), or shared
// read-only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/port/net.address.h"

namespace page {

class HostsFile {
 public:
  HostsFile() = default;
  // Every line of `text`.
  explicit HostsFile(std::string_view text);

  // Room for the names of a file of `bytes`, which never hold more.
  void Reserve(uint64_t bytes);
  // One line of the file, without its "\n"; names answered before stay.
  void AddLine(std::string_view line);

  // The address the file gives `name`; invalid when it gives none.
  port::NetAddress Find(std::string_view name) const;
  size_t Names() const { return m_names; }
  // The bytes the index holds, for figures.
  size_t Bytes() const { return m_text.capacity() + m_slots.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint32_t name = kEmpty;  // where in m_text, NUL-ended
    uint32_t ipv4 = 0;       // network order
    uint32_t hash = 0;       // the name's, in part: most names are told apart by it alone
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The slot holding `name` (in lower case; `hash` its hash), or the empty
  // one it would go in.
  size_t SlotOf(std::string_view name, uint32_t hash) const;
  void Add(std::string_view name, uint32_t ipv4);
  void Grow();

  std::string m_text;          // the names in lower case, each ended by a NUL
  std::vector<Slot> m_slots;   // a power of two of them, at most 3/4 taken
  size_t m_names = 0;
  std::string m_lower;  // a line's name at hand, kept for the next line's
};

}  // namespace page
