// Coverage cache files: the header and the node records, followed from the
// root through the child offsets as the coverage quadtree does.
#include <cstddef>
#include <cstdint>

#include "quillmoor/base/coverage/coverage.record.h"

namespace {

void Walk(const uint8_t* data, size_t size, uint64_t offset, unsigned depth) {
  base::CoverageRecord record;
  if (depth > 8 || !base::ReadCoverageRecord(data, size, offset, 8, record)) return;
  for (uint64_t child : record.children) {
    if (child) Walk(data, size, child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool stale = false;
  base::CheckCoverageHeader(data, size, 200, &stale);
  Walk(data, size, base::kCoverageRootOffset, 0);
  return 0;
}
