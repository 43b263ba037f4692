// The resolver's side of name lookups (page.names.table.h, page.lookup.h):
// askers asking for names, leaving, answers coming (as c-ares hands them
// over: a status and a list of addresses of any family and length) and
// time passing, in any order the input says. c-ares reads the name
// servers' bytes; what is driven here is what is made of its answers.
// Each step is three bytes: what happens, and two arguments. Checked
// against a plain model: a name has one lookup at most, started only when
// nothing fresh is kept; whoever asks while it runs joins it; it is to be
// cancelled exactly when its last asker leaves; an answer reaches exactly
// those still waiting, and no one for a lookup cancelled or answered; an
// answer is kept its time and no longer (a failure its shorter time), and
// the address made of it is the first IPv4 one, never read past a length.
#include <ares.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.names.table.h"

namespace {

constexpr uint64_t kKeepUs = 60000000, kKeepFailedUs = 2000000;
constexpr size_t kNames = 6;

void Check(bool holds) {
  if (!holds) std::abort();
}

// An answer as c-ares hands one over, built from the input: up to four
// nodes of any family, each address given a length that may be short.
struct Answer {
  int status = ARES_SUCCESS;
  ares_addrinfo info{};
  std::vector<ares_addrinfo_node> nodes;
  std::vector<std::vector<uint8_t>> addresses;

  Answer(const uint8_t* data, size_t size, size_t* at) {
    const auto next = [&]() -> uint8_t { return *at < size ? data[(*at)++] : 0; };
    const uint8_t head = next();
    status = head & 0x80 ? ARES_ENOTFOUND : ARES_SUCCESS;
    const size_t count = head & 3;
    nodes.resize(count);
    addresses.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t kind = next();
      const int family = kind & 1 ? AF_INET : AF_INET6;
      const size_t length = kind & 2 ? (family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) : next() % 16;
      addresses[i].assign(std::max(length, size_t(1)), 0);
      for (size_t b = 0; b < length; ++b) addresses[i][b] = next();
      // The sockaddr's own family as c-ares writes it, or a wrong one.
      if (length >= sizeof(sa_family_t) && !(kind & 4)) {
        const sa_family_t f = sa_family_t(family);
        std::memcpy(addresses[i].data(), &f, sizeof f);
      }
      nodes[i].ai_family = family;
      nodes[i].ai_addrlen = ares_socklen_t(length);
      nodes[i].ai_addr = kind & 8 ? nullptr : reinterpret_cast<sockaddr*>(addresses[i].data());
      nodes[i].ai_next = i + 1 < count ? &nodes[i + 1] : nullptr;
    }
    info.nodes = count ? nodes.data() : nullptr;
  }

  // The first IPv4 address a reader keeping to each length finds.
  port::NetAddress Expected() const {
    if (status != ARES_SUCCESS) return port::NetAddress();
    for (const ares_addrinfo_node& node : nodes) {
      if (node.ai_family != AF_INET || !node.ai_addr || node.ai_addrlen < sizeof(sockaddr_in)) continue;
      sockaddr_in in;
      std::memcpy(&in, node.ai_addr, sizeof in);
      if (in.sin_family == AF_INET) return port::NetAddress::FromIpv4(in.sin_addr.s_addr);
    }
    return port::NetAddress();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  page::NameTable table(kKeepUs, kKeepFailedUs);
  uint64_t now = 0;
  // The model: each name's lookup running (its id and askers), or its
  // answer kept (address, until when).
  struct Model {
    uint64_t lookup = 0;
    std::set<page::NameTable::Asker> waiting;
    bool kept = false;
    port::NetAddress address;
    uint64_t until = 0;
  };
  std::map<std::string, Model> model;
  std::map<page::NameTable::Asker, std::string> askers;  // those waiting
  std::set<uint64_t> lookups_seen;
  std::vector<uint64_t> ended;  // lookups cancelled or answered
  page::NameTable::Asker next_asker = 1;

  size_t at = 0;
  while (size - at >= 3) {
    const uint8_t what = data[at], a = data[at + 1], b = data[at + 2];
    at += 3;
    const std::string name = "n" + std::to_string(a % kNames) + ".test";
    Model& m = model[name];
    if (m.kept && now >= m.until) m.kept = false;
    switch (what % 5) {
      case 0: {  // someone asks
        const page::NameTable::Asker asker = next_asker++;
        const page::NameTable::Asked asked = table.Ask(name, asker, now);
        if (m.kept) {
          Check(asked.answered && !asked.start && asked.address == m.address);
          break;
        }
        Check(!asked.answered);
        if (m.lookup) {
          Check(asked.start == 0);
        } else {
          Check(asked.start != 0 && lookups_seen.insert(asked.start).second);
          m.lookup = asked.start;
        }
        m.waiting.insert(asker);
        askers[asker] = name;
        break;
      }
      case 1: {  // someone waiting leaves
        if (askers.empty()) break;
        auto leaving = askers.begin();
        std::advance(leaving, b % askers.size());
        Model& of = model[leaving->second];
        const uint64_t cancel = table.Leave(leaving->second, leaving->first);
        of.waiting.erase(leaving->first);
        Check(cancel == (of.waiting.empty() ? of.lookup : 0));
        if (cancel) {
          ended.push_back(cancel);
          of.lookup = 0;
        }
        askers.erase(leaving);
        break;
      }
      case 2: {  // a name's lookup answers
        Answer answer(data, size, &at);
        const port::NetAddress address = page::AddressOfAnswer(answer.status, &answer.info);
        Check(address == answer.Expected());
        if (!m.lookup) break;
        std::vector<page::NameTable::Asker> told = table.Answer(m.lookup, address, now);
        Check(std::set<page::NameTable::Asker>(told.begin(), told.end()) == m.waiting && told.size() == m.waiting.size());
        for (const page::NameTable::Asker asker : told) askers.erase(asker);
        ended.push_back(m.lookup);
        m = Model();
        m.kept = true;
        m.address = address;
        m.until = now + (address.Valid() ? kKeepUs : kKeepFailedUs);
        break;
      }
      case 3:  // time passes, up to a little over a minute a step
        now += uint64_t(b) * 300000;
        break;
      case 4:  // an answer for a lookup that ended comes late
        if (!ended.empty()) Check(table.Answer(ended[b % ended.size()], port::NetAddress(), now).empty());
        break;
    }
    size_t running = 0;
    for (const auto& n : model) running += n.second.lookup != 0;
    Check(table.Running() == running);
  }
  return 0;
}
