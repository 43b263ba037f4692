// Any bytes as "cache.dat": the reader never reads past them, never
// allocates beyond their size, and what it accepts writes back to bytes it
// reads again unchanged.
#include <cstdint>
#include <cstdlib>

#include "quillmoor/localserver/cache/cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server::CacheLoader::Tracker index;
  if (!index.Parse(data, size)) {
    if (!index.Records().empty()) std::abort();
    return 0;
  }
  for (const auto& r : index.Records()) {
    if (r.name == 0 || r.name > index.Names().size()) std::abort();
    if (!server::IsSafeCacheName(index.Names()[r.name - 1])) std::abort();
  }
  qm::string bytes = index.Serialize();
  server::CacheLoader::Tracker again;
  if (!again.Parse(bytes.data(), bytes.size()) || again.Serialize() != bytes) std::abort();
  return 0;
}
