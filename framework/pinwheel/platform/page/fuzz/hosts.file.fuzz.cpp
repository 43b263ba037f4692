// The hosts file's text as the resolver answers from it
// (page.hosts.file.h): any bytes give an index whose every answer is an
// IPv4 address and the one the plain way finds (the lines read from the
// first until one answers the name); the text read twice over answers as
// it does once (a name's first line answers it); and a name is found in
// any case of its letters, never with a dot more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/pinwheel/platform/page/app/page.hosts.file.h"
#include "framework/pinwheel/platform/page/test/plain.hosts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const page::HostsFile once(text);
  const page::HostsFile twice(text + "\n" + text);
  if (once.Names() != twice.Names()) std::abort();
  // Every word of the text asked for, as it stands and in the other case.
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t\r\n\v\f", at);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n\v\f", start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    at = end;
    const port::NetAddress found = once.Find(word);
    if (found != pagetest::PlainHostsAnswer(text, word)) std::abort();
    if (found != twice.Find(word)) std::abort();
    if (found.Valid() && found.family != port::NetAddress::kIpv4) std::abort();
    std::string other = word;
    for (char& c : other) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (once.Find(other) != found) std::abort();
    if (found.Valid() && once.Find(word + ".") != pagetest::PlainHostsAnswer(text, word + ".")) std::abort();
  }
  return 0;
}
