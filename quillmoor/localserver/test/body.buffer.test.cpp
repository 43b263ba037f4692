// The store of received-body buffers: buffers handed back serve later bodies,
// no buffer ever has two owners, and the store stays small.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "quillmoor/localserver/requests/body.buffer.h"

using server::BodyBuffer;

namespace {

// A body of `size` bytes marked at its start, middle and end.
struct Held {
  BodyBuffer buffer;
  size_t size = 0;
  unsigned char mark = 0;

  void Take(size_t n, unsigned char m) {
    size = n;
    mark = m;
    unsigned char* b = buffer.take(n);
    b[0] = b[n / 2] = b[n - 1] = m;
  }
  // Another owner's body would start at the same address, and one in a
  // buffer too small would end beyond it.
  bool Intact() const {
    if (size == 0) return true;
    const unsigned char* b = buffer.get();
    return b[0] == mark && b[size / 2] == mark && b[size - 1] == mark;
  }
};

TEST(BodyBuffers, HandedBackBuffersServeLaterBodiesAndNoneHasTwoOwners) {
  {
    BodyBuffer a;
    unsigned char* first = a.take(16390);
    a.reset();
    EXPECT_EQ(BodyBuffer::KeptCount(), 1u);
    // A smaller body reuses the pages of the larger one.
    EXPECT_EQ(a.take(9000), first);
    EXPECT_EQ(BodyBuffer::KeptCount(), 0u);
    BodyBuffer moved(std::move(a));
    EXPECT_EQ(moved.get(), first);
    EXPECT_EQ(a.get(), nullptr);
  }
  EXPECT_EQ(BodyBuffer::KeptCount(), 1u);  // given back by the destructor
  {
    BodyBuffer huge;
    huge.take(BodyBuffer::kLargestKept + 1);
  }
  EXPECT_EQ(BodyBuffer::KeptCount(), 1u);  // too large to keep

  // Random takes and hand-backs over bodies of sizes around the page and
  // the store's limits: every held body keeps its bytes while others come
  // and go, and the store never holds more than its limit.
  const size_t sizes[] = {1, 6, 4095, 4096, 4097, 16390, 65536, BodyBuffer::kLargestKept,
                          BodyBuffer::kLargestKept + 1};
  std::mt19937 random(7);
  std::vector<Held> held(2 * BodyBuffer::kKept);
  for (int step = 0; step < 1500; ++step) {
    Held& h = held[random() % held.size()];
    if (random() % 3 == 0) {
      h.buffer.reset();
      h.size = 0;
    } else {
      h.Take(sizes[random() % std::size(sizes)], static_cast<unsigned char>(step));
    }
    ASSERT_LE(BodyBuffer::KeptCount(), BodyBuffer::kKept) << step;
    for (size_t i = 0; i < held.size(); ++i) ASSERT_TRUE(held[i].Intact()) << "step " << step << ", body " << i;
  }
}

// Bodies are taken on the loading side and given back on the main thread.
TEST(BodyBuffers, TakenOnOneThreadGivenBackOnAnother) {
  std::vector<BodyBuffer> handed(500);
  std::thread loading([&] {
    for (size_t i = 0; i < handed.size(); ++i) std::memset(handed[i].take(1000 + i * 37 % 20000), int(i), 16);
  });
  loading.join();
  std::thread main([&] {
    for (size_t i = 0; i < handed.size(); ++i) {
      ASSERT_EQ(handed[i].get()[15], static_cast<unsigned char>(i));
      handed[i].reset();
    }
  });
  // Meanwhile this thread takes and gives back bodies of its own.
  for (int i = 0; i < 500; ++i) {
    Held h;
    h.Take(size_t(500 + i % 9000), static_cast<unsigned char>(i));
    ASSERT_TRUE(h.Intact());
  }
  main.join();
  EXPECT_LE(BodyBuffer::KeptCount(), BodyBuffer::kKept);
}

}  // namespace
