// The clipper's bump allocator: a sweep resets its per-beam tables instead of
// taking fresh chunks from the heap every beam.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>

#include "framework/core/gpc/gpc.alloc.h"

namespace {

struct Block {
  double values[5];
};

// Several chunks' worth of blocks, then a reset: the next blocks reuse memory
// handed out before (the newest chunk is kept), come zeroed, and do not overlap.
TEST(GpcArena, ResetHandsTheKeptChunkOutAgain) {
  gpc_detail::Arena arena("test blocks");
  std::set<const char*> before;
  for (int i = 0; i < 2000; ++i) {
    Block* b = arena.New<Block>();
    b->values[0] = 1.0;
    before.insert(reinterpret_cast<const char*>(b));
  }
  arena.Reset();
  std::set<const char*> after;
  for (int i = 0; i < 100; ++i) {
    Block* b = arena.New<Block>();
    for (double v : b->values) EXPECT_EQ(v, 0.0);
    after.insert(reinterpret_cast<const char*>(b));
  }
  EXPECT_EQ(after.size(), 100u);
  EXPECT_EQ(before.count(*after.begin()), 1u) << "the first block after a reset is new memory";
  const char* prev = nullptr;
  for (const char* p : after) {
    if (prev) {
      EXPECT_GE(p - prev, static_cast<ptrdiff_t>(sizeof(Block)));
    }
    prev = p;
  }
  arena.Reset();
  arena.Reset();  // twice, and on an arena that never handed anything out
  gpc_detail::Arena unused("unused");
  unused.Reset();
}

}  // namespace
