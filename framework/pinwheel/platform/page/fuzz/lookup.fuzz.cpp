// Lookups' answers as the loader gets them from the lookup threads
// (page.lookup.h) and judges them (page.reach.h). Each 18 bytes of the
// input are one lookup: a byte for the answer's family (IPv4, IPv6 or
// none), 16 address bytes, and a byte for the name asked (one of eight),
// whom it is for (a page or a picture), the page's space and whether it is
// dropped at once, before or while its thread answers. The lookups are
// asked together, more than there are threads, so some wait their turn,
// and lookups of one name share its answer. Each kept is answered on its
// descriptor with its name's address untouched (the first record naming
// it gives it); the judgement says why for every refusal, refuses exactly
// what a page of its space may not reach, and judges an IPv4-mapped IPv6
// address as the IPv4 one.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"

namespace {

constexpr size_t kRecord = 18;
constexpr size_t kMostLookups = 16;

port::NetAddress AnswerOf(const uint8_t* record) {
  port::NetAddress a;
  switch (record[0] % 3) {
    case 0:
      return a;
    case 1:
      uint32_t v4;
      std::memcpy(&v4, record + 1, 4);
      return port::NetAddress::FromIpv4(v4);
    default:
      a.family = port::NetAddress::kIpv6;
      std::memcpy(a.bytes, record + 1, 16);
      return a;
  }
}

void Judge(const port::NetAddress& found, page::AddressSpace requester) {
  page::AddressSpace space = page::AddressSpace::kPublic;
  const std::string refused = page::JudgeAddress(found, "a.test", requester, page::SpaceOf, &space);
  if (!found.Valid()) {
    if (refused != "the host a.test does not resolve") std::abort();
    return;
  }
  if (refused.empty() != page::MayReach(requester, space)) std::abort();
  if (!refused.empty() && refused.find(page::NameOf(space)) == std::string::npos) std::abort();
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (found.family == port::NetAddress::kIpv6 && std::memcmp(found.bytes, kMapped, 12) == 0) {
    uint32_t v4;
    std::memcpy(&v4, found.bytes + 12, 4);
    if (page::SpaceOf(port::NetAddress::FromIpv4(v4)) != space) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = std::min(size / kRecord, kMostLookups);
  constexpr size_t kNames = 8;
  // Each name's answer; read by the lookup threads only after every
  // record is in.
  auto answers = std::make_shared<std::vector<port::NetAddress>>(kNames);
  std::vector<bool> named(kNames, false);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = data + i * kRecord;
    const size_t name = record[17] >> 5;
    if (!named[name]) (*answers)[name] = AnswerOf(record);
    named[name] = true;
  }
  // A table of its own: nothing is kept from one input to the next.
  const auto names = std::make_shared<page::Names>([answers](const std::string& host, unsigned) {
    return (*answers)[size_t(host[1] - '0')];
  });
  std::vector<std::unique_ptr<page::HostLookup>> lookups;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = data + i * kRecord;
    const page::LookupFor who = record[17] & 8 ? page::LookupFor::kPicture : page::LookupFor::kPage;
    lookups.push_back(
        std::make_unique<page::HostLookup>(names, "a" + std::to_string(record[17] >> 5) + ".test", 80, who));
    if (lookups.back()->Refused()) std::abort();  // this process can make threads
    if (record[17] & 4) lookups.back().reset();
  }
  for (size_t i = 0; i < count; ++i) {
    page::HostLookup* lookup = lookups[i].get();
    if (!lookup) continue;
    pollfd fd = {lookup->Descriptor(), POLLIN, 0};
    // Ample: the resolver answers at once.
    if (fd.fd < 0 || poll(&fd, 1, 60000) != 1 || !lookup->Done()) std::abort();
    const uint8_t* record = data + i * kRecord;
    if (lookup->Address() != (*answers)[record[17] >> 5]) std::abort();
    Judge(lookup->Address(), page::AddressSpace(record[17] % 3));
  }
  return 0;
}
