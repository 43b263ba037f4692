#include "framework/pinwheel/platform/page/app/page.hosts.file.h"

#include "framework/pinwheel/platform/page/app/page.resolver.options.h"
#include "framework/pinwheel/platform/page/app/page.server.address.h"

namespace page {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of `line` from `*at` (empty at its end), `*at` past it.
std::string_view Word(std::string_view line, size_t* at) {
  while (*at < line.size() && Blank(line[*at])) ++*at;
  const size_t start = *at;
  while (*at < line.size() && !Blank(line[*at])) ++*at;
  return line.substr(start, *at - start);
}

}  // namespace

std::string FoldedName(std::string_view name) {
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

HostsFile::HostsFile(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('#'));
    size_t at = 0;
    ServerAddress address;
    if (!ReadServerAddress(Word(line, &at), &address) || address.address.family != port::NetAddress::kIpv4) continue;
    for (std::string_view name = Word(line, &at); !name.empty(); name = Word(line, &at)) {
      std::string folded = FoldedName(name);
      if (folded.size() <= kLongestName) m_ipv4.emplace(std::move(folded), address.address);  // the first stays
    }
  }
}

port::NetAddress HostsFile::Find(std::string_view name) const {
  const auto found = m_ipv4.find(FoldedName(name));
  return found == m_ipv4.end() ? port::NetAddress() : found->second;
}

}  // namespace page
