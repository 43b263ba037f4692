#pragma once
// Which names are being looked up, who waits for each, and the answers
// kept a while: what the resolver (page.lookup.h) decides, apart from the
// network and the clock (the caller gives the time), so it can be driven
// one step at a time. A name has one lookup at most: whoever asks for it
// while it runs joins it, and once the last of them leaves, the lookup is
// to be cancelled. An answer is kept for `keep_us` (a name that does not
// resolve for `keep_failed_us`) and handed at once to whoever asks
// meanwhile.
// Not thread-safe: the caller's lock guards it. It holds the askers'
// tokens, never what they stand for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/port/net.address.h"

namespace page {

class NameTable {
 public:
  using Asker = uintptr_t;  // the caller's token for whoever waits

  NameTable(uint64_t keep_us, uint64_t keep_failed_us) : m_keep_us(keep_us), m_keep_failed_us(keep_failed_us) {}

  struct Asked {
    bool answered = false;      // from what is kept: `address` is the answer
    port::NetAddress address;   // invalid: the name does not resolve
    uint64_t start = 0;         // not 0: the caller starts a lookup of the name by this id
  };
  // `asker` (not waiting yet) waits for `host` at `now` (microseconds of
  // any clock that never goes back).
  Asked Ask(const std::string& host, Asker asker, uint64_t now);
  // `asker` waits no more: the id of the name's lookup when no one else
  // waits for it (to be cancelled; the name is forgotten), else 0.
  uint64_t Leave(const std::string& host, Asker asker);
  // The lookup `lookup` answered: the answer is kept, and those who waited
  // for it are returned, in the order they asked. None for a lookup
  // cancelled or answered before.
  std::vector<Asker> Answer(uint64_t lookup, const port::NetAddress& address, uint64_t now);

  size_t Running() const { return m_running.size(); }
  size_t Kept() const { return m_names.size() - m_running.size(); }

 private:
  struct Name {
    uint64_t lookup = 0;         // while it runs
    std::vector<Asker> waiting;  // while it runs
    port::NetAddress address;    // once answered
    uint64_t expires = 0;        // once answered
  };
  // Answers past their time, and every answer once too many are kept.
  void DropStale(uint64_t now);

  uint64_t m_keep_us, m_keep_failed_us;
  uint64_t m_last_lookup = 0;
  std::unordered_map<std::string, Name> m_names;
  std::unordered_map<uint64_t, std::string> m_running;  // lookup id -> name
};

}  // namespace page
