#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/core/system/memory.h"
#include "framework/generic/containers.h"
#include "framework/generic/rawarray.h"
#include "framework/generic/sanitizer.h"

namespace {

TEST(Memory, CountedBlockKeepsCountAndAlignment) {
  void* p = mem::allocv(4, 3);
  EXPECT_EQ(mem::countv(p), 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
  static_cast<uint32_t*>(p)[2] = 7;  // the whole 12-byte payload is usable
  mem::freev(p);

  double* d = static_cast<double*>(mem::allocv(sizeof(double), 2));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % alignof(double), 0u);
  mem::freev(d);
  mem::freev(nullptr);  // as free(nullptr): nothing happens
}

// A thread keeps the last large counted block it freed and hands it out
// again for its next counted block that fits without wasting half, counted
// and usable to its end; other blocks come from the heap and leave the kept
// one alone, and a block freed on another thread is that thread's.
TEST(Memory, ALargeCountedBlockFreedIsHandedOutAgainWhenTheNextFits) {
  struct Case {
    uint32_t freed, next;
    bool kept, again;  // kept when freed; handed out again for `next`
  };
  const Case cases[] = {
      {32824, 32824, true, true},      // the same size: the tile road
      {32824, 20000, true, true},      // smaller, more than half
      {32824, 15000, true, false},     // less than half
      {32824, 40000, true, false},     // larger
      {1000000, 900000, true, true},   // up to 1 MiB
      {8000, 8000, false, false},      // small: the heap's own lists
      {2000000, 2000000, false, false} // large: mapped by the heap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freed << " then " << c.next);
    unsigned char* a = static_cast<unsigned char*>(mem::allocv(1, c.freed));
    std::memset(a, 1, c.freed);
    const size_t kept_before = mem::kept_block_bytes();
    mem::freev(a);
    if (c.kept) {
      EXPECT_GE(mem::kept_block_bytes(), c.freed);
    } else {
      EXPECT_EQ(mem::kept_block_bytes(), kept_before);
    }
    unsigned char* b = static_cast<unsigned char*>(mem::allocv(1, c.next));
    if (c.again) {
      EXPECT_EQ(b, a);
      EXPECT_EQ(mem::kept_block_bytes(), 0u);
    } else if (c.kept) {
      EXPECT_NE(b, a);
      EXPECT_GE(mem::kept_block_bytes(), c.freed);  // still kept
    } else {
      // The heap's own block (it may well hand `a` out again): the kept one stays.
      EXPECT_EQ(mem::kept_block_bytes(), kept_before);
    }
    EXPECT_EQ(mem::countv(b), c.next);
    std::memset(b, 2, c.next);  // the whole payload is usable
    mem::freev(b);
  }

  unsigned char* mine = static_cast<unsigned char*>(mem::allocv(1, 32824));
  mem::freev(mine);
  std::thread other([] {
    EXPECT_EQ(mem::kept_block_bytes(), 0u);
    mem::freev(mem::allocv(1, 32824));  // kept by this thread, freed when it ends
    EXPECT_GE(mem::kept_block_bytes(), 32824u);
  });
  other.join();
  EXPECT_EQ(mem::allocv(1, 32824), mine);
  mem::freev(mine);
}

#if defined(QM_ADDRESS_SANITIZER)
// A kept block is still freed memory for the address checker.
TEST(Memory, AKeptBlockIsReportedWhenReadAfterItsFree) {
  unsigned char* p = static_cast<unsigned char*>(mem::allocv(1, 32824));
  mem::freev(p);
  ASSERT_GT(mem::kept_block_bytes(), 0u);
  EXPECT_DEATH(
      {
        volatile unsigned char c = p[100];
        (void)c;
      },
      "use-after-poison");
}
#endif

TEST(Memory, StlAllocatorRecordsByteCount) {
  mem::stl_allocator<double> a;
  double* p = a.allocate(5);
  EXPECT_EQ(mem::countv(p), 5 * sizeof(double));
  a.deallocate(p, 5);
  std::vector<int, mem::stl_allocator<int>> v;
  for (int i = 0; i < 100; ++i) v.push_back(i);
  EXPECT_EQ(v[99], 99);
}

struct Pooled {
  explicit Pooled(int v) : value(v) {}
  int value;
};
struct Aligned {
  alignas(16) double x[2];
};

TEST(Pool, HandsOutMostRecentlyFreedBlockFirst) {
  Pooled* a = mem::pool_new<Pooled>(1);
  Pooled* b = mem::pool_new<Pooled>(2);
  mem::pool_delete(a);
  mem::pool_delete(b);
  Pooled* first = mem::pool_new<Pooled>(3);
  Pooled* second = mem::pool_new<Pooled>(4);
  EXPECT_EQ(first, b);
  EXPECT_EQ(second, a);
  mem::pool_delete(first);
  mem::pool_delete(second);
}

// The recycling call of pooled objects: destructor, block back to its pool
// (handed out again next), pointer cleared; null is left alone.
TEST(Pool, DoRecycleDestroysRecyclesAndClears) {
  static int destroyed = 0;
  struct Counted {
    int v;
    ~Counted() { ++destroyed; }
  };
  Counted* a = mem::pool_new<Counted>(Counted{7});
  Counted* was = a;
  destroyed = 0;
  mem::_do_recycle(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(destroyed, 1);
  mem::_do_recycle(a);
  EXPECT_EQ(destroyed, 1);
  Counted* again = mem::pool_new<Counted>(Counted{8});
  EXPECT_EQ(again, was);
  mem::_do_recycle(again);
}

// The overflow queue of the request ring is a queue over the system's deque.
TEST(Containers, QueueOverADeque) {
  qm::queue<int, qm::deque<int>> q;
  EXPECT_TRUE(q.empty());
  for (int i = 0; i < 3; ++i) q.push(i);
  EXPECT_EQ(q.front(), 0);
  q.pop();
  EXPECT_EQ(q.front(), 1);
  EXPECT_EQ(q.size(), 2u);
}

TEST(Pool, RegistersEachPoolOnceAndCleanupEmptiesThem) {
  int before = mem::Pool::RegisteredPoolCount();
  std::vector<Pooled*> objects;
  for (int i = 0; i < 10; ++i) objects.push_back(mem::pool_new<Pooled>(i));
  Aligned* al = mem::pool_new<Aligned>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(al) % 16, 0u);
  EXPECT_EQ(mem::Pool::RegisteredPoolCount(), before + 2);

  for (Pooled* p : objects) mem::pool_delete(p);
  mem::pool_delete(al);
  EXPECT_EQ(mem::Pool::_Object<Pooled>::FreeCount(), 10);

  mem::cleanup();  // LeakSanitizer checks that every free-listed block went back
  EXPECT_EQ(mem::Pool::_Object<Pooled>::FreeCount(), 0);
  EXPECT_EQ(mem::Pool::RegisteredPoolCount(), 0);
}

// A pool registers once, not for every object, yet a pool used again after a
// cleanup is registered again, so the next cleanup empties it too.
TEST(Pool, APoolUsedAgainAfterACleanupIsClearedByTheNextOne) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    mem::pool_delete(mem::pool_new<Pooled>(round));
    mem::pool_delete(mem::pool_new<Pooled>(round));
    EXPECT_EQ(mem::Pool::RegisteredPoolCount(), 1);
    EXPECT_EQ(mem::Pool::_Object<Pooled>::FreeCount(), 1);
    mem::cleanup();
    EXPECT_EQ(mem::Pool::_Object<Pooled>::FreeCount(), 0);
    EXPECT_EQ(mem::Pool::RegisteredPoolCount(), 0);
  }
}

TEST(Pool, TwoThreadsCreateAndRecycleOnePool) {
  auto work = [] {
    for (int i = 0; i < 20000; ++i) {
      Pooled* p = mem::pool_new<Pooled>(i);
      EXPECT_EQ(p->value, i);
      mem::pool_delete(p);
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_LE(mem::Pool::_Object<Pooled>::FreeCount(), 2);
  mem::cleanup();
}

TEST(RawArray, GrowsByHalfPlusOne) {
  qm::rawarray<unsigned> a;
  const unsigned expected[] = {1, 2, 4, 4, 7, 7, 7, 11, 11, 11, 11, 17};
  for (unsigned i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    a.push_back(i);
    EXPECT_EQ(a.capacity(), expected[i]) << "after push " << i + 1;
  }
  for (unsigned i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], i);
}

TEST(RawArray, SetCapacityInsertEraseWrite) {
  qm::rawarray<unsigned> a;
  for (unsigned i = 0; i < 5; ++i) a.push_back(i);
  EXPECT_EQ(a.capacity(), 7u);
  a.set_capacity(2);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], 1u);

  const unsigned three[] = {7, 8, 9};
  a.insert(1, three, three + 3);  // 0 7 8 9 1
  EXPECT_EQ(a.capacity(), 5u);
  const unsigned after_insert[] = {0, 7, 8, 9, 1};
  ASSERT_EQ(a.size(), 5u);
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(a[i], after_insert[i]);

  a.erase(1, 2);  // 0 9 1
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1], 9u);
  EXPECT_EQ(a[2], 1u);

  a.write(2, three, three + 3);  // 0 9 7 8 9: past count, exactly pos + n
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[4], 9u);

  a.assign(three, three + 2);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], 8u);

  a.set_capacity(0);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
}

}  // namespace
