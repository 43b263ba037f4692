#include "framework/pinwheel/platform/page/app/page.hosts.file.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>

#include "framework/pinwheel/platform/page/app/page.server.address.h"

namespace page {

namespace {

// The blanks that part words, as the system's resolver takes them
// (isspace). Written on pointers: a file of 300,000 lines goes through
// here a character at a time, in unoptimised builds too.
inline bool Blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word from `*at` to `end` (empty at the end), `*at` past it.
std::string_view Word(const char** at, const char* end) {
  const char* p = *at;
  while (p < end && Blank(*p)) ++p;
  const char* start = p;
  while (p < end && !Blank(*p)) ++p;
  *at = p;
  return std::string_view(start, size_t(p - start));
}

// `name` with its ASCII letters in lower case, into `*lower`.
void LowerInto(std::string_view name, std::string* lower) {
  lower->assign(name);
  for (char *c = lower->data(), *end = c + lower->size(); c < end; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
}

// The IPv4 address a line's address gives a lookup of IPv4 addresses, in
// network order: false for a line that gives none.
bool Ipv4Of(std::string_view word, uint32_t* ipv4) {
  ServerAddress read;
  if (!ReadServerAddress(word, &read)) return false;
  const port::NetAddress& a = read.address;
  if (a.family == port::NetAddress::kIpv4) {
    *ipv4 = a.Ipv4();
    return true;
  }
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a.bytes, kMapped, 12) == 0) {
    std::memcpy(ipv4, a.bytes + 12, 4);
    return true;
  }
  static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(a.bytes, kLoopback, 16) == 0) {
    *ipv4 = htonl(INADDR_LOOPBACK);
    return true;
  }
  return false;
}

uint32_t HashOf(std::string_view name) { return uint32_t(std::hash<std::string_view>()(name)); }

}  // namespace

HostsFile::HostsFile(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    AddLine(text.substr(start, end - start));
    start = end + 1;
  }
}

void HostsFile::Reserve(uint64_t bytes) {
  if (bytes < kEmpty) m_text.reserve(size_t(bytes) + 1);
}

void HostsFile::AddLine(std::string_view line) {
  // A NUL ends the line as the system's resolver reads it, a "#" its words.
  for (const char stop : {'\0', '#'})
    if (const void* at = std::memchr(line.data(), stop, line.size()))
      line = line.substr(0, size_t(static_cast<const char*>(at) - line.data()));
  const char* at = line.data();
  const char* const end = at + line.size();
  uint32_t ipv4 = 0;
  if (!Ipv4Of(Word(&at, end), &ipv4)) return;
  for (std::string_view name = Word(&at, end); !name.empty(); name = Word(&at, end)) {
    LowerInto(name, &m_lower);
    Add(m_lower, ipv4);
  }
}

size_t HostsFile::SlotOf(std::string_view name, uint32_t hash) const {
  const size_t mask = m_slots.size() - 1;
  const char* const text = m_text.data();
  const size_t text_size = m_text.size();
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.name == kEmpty) return i;
    // Each name ends in a NUL, and no name holds one.
    if (slot.hash == hash && text_size - slot.name > name.size() &&
        std::memcmp(text + slot.name, name.data(), name.size()) == 0 && text[slot.name + name.size()] == '\0')
      return i;
  }
}

void HostsFile::Add(std::string_view name, uint32_t ipv4) {
  if (m_text.size() + name.size() + 1 >= kEmpty) return;  // past any bound the file is read within
  if ((m_names + 1) * 4 > m_slots.size() * 3) Grow();
  const uint32_t hash = HashOf(name);
  Slot& slot = m_slots[SlotOf(name, hash)];
  if (slot.name != kEmpty) return;  // the first line stays
  slot = Slot{uint32_t(m_text.size()), ipv4, hash};
  m_text.append(name);
  m_text.push_back('\0');
  ++m_names;
}

void HostsFile::Grow() {
  std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
  old.swap(m_slots);
  const size_t mask = m_slots.size() - 1;
  // Every name is another: each goes in the first empty slot from its own.
  for (const Slot& slot : old) {
    if (slot.name == kEmpty) continue;
    size_t i = slot.hash & mask;
    while (m_slots[i].name != kEmpty) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

port::NetAddress HostsFile::Find(std::string_view name) const {
  if (m_slots.empty() || name.find('\0') != std::string_view::npos) return port::NetAddress();
  std::string lower;
  LowerInto(name, &lower);
  const Slot& slot = m_slots[SlotOf(lower, HashOf(lower))];
  return slot.name == kEmpty ? port::NetAddress() : port::NetAddress::FromIpv4(slot.ipv4);
}

}  // namespace page
