/*
 * Holds one entry per name, either being looked up (lookup id not 0, askers waiting) or answered
 * (id 0, with an address and an expiry). Ask creates or joins an entry, Answer turns a running one
 * into a kept one, and Leave removes it with its last asker. A second map leads from lookup id to
 * name; both must change together, since Kept() is the difference of their sizes.
 */
#include "framework/pinwheel/platform/page/app/page.names.table.h"

#include <algorithm>
#include <iterator>

namespace page {

namespace {

// Past this many names kept, every answered one is dropped.
constexpr size_t kMostKept = 256;

}  // namespace

NameTable::Asked NameTable::Ask(const std::string& host, Asker asker, uint64_t now) {
  DropStale(now);
  Asked asked;
  auto found = m_names.find(host);
  if (found != m_names.end() && found->second.lookup == 0) {
    asked.answered = true;
    asked.address = found->second.address;
    return asked;
  }
  if (found == m_names.end()) {
    found = m_names.emplace(host, Name()).first;
    found->second.lookup = asked.start = ++m_last_lookup;
    m_running.emplace(asked.start, host);
  }
  found->second.waiting.push_back(asker);
  return asked;
}

uint64_t NameTable::Leave(const std::string& host, Asker asker) {
  const auto found = m_names.find(host);
  if (found == m_names.end() || found->second.lookup == 0) return 0;
  std::vector<Asker>& waiting = found->second.waiting;
  const auto me = std::find(waiting.begin(), waiting.end(), asker);
  if (me == waiting.end()) return 0;
  waiting.erase(me);
  if (!waiting.empty()) return 0;
  const uint64_t lookup = found->second.lookup;
  m_running.erase(lookup);
  m_names.erase(found);
  return lookup;
}

std::vector<NameTable::Asker> NameTable::Answer(uint64_t lookup, const port::NetAddress& address, uint64_t now) {
  const auto running = m_running.find(lookup);
  if (running == m_running.end()) return {};
  Name& name = m_names.at(running->second);
  m_running.erase(running);
  name.lookup = 0;
  name.address = address;
  name.expires = now + (address.Valid() ? m_keep_us : m_keep_failed_us);
  // Taken out before DropStale, which may erase this very entry, as when it is the 257th kept.
  std::vector<Asker> waiting;
  waiting.swap(name.waiting);
  DropStale(now);
  return waiting;
}

void NameTable::DropStale(uint64_t now) {
  // Counted once, before erasing, so passing the limit clears all answers instead of stopping at
  // 256.
  const bool too_many = Kept() > kMostKept;
  for (auto name = m_names.begin(); name != m_names.end();) {
    const bool stale = name->second.lookup == 0 && (too_many || now >= name->second.expires);
    name = stale ? m_names.erase(name) : std::next(name);
  }
}

}  // namespace page
