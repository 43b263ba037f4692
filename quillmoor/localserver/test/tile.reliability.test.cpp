// The server under faults and load, against nginx on loopback: the server
// killed mid-transfer and restarted, thousands of requests with cancelling
// batches, and restarts with tile, file and image requests in flight. Each
// request ends exactly once and the cache never holds a tile that differs
// from its origin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "framework/core/system/clock.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/image/test/image.fixtures.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

using namespace servertest;
using server::TileResult;

namespace {

class Reliability : public NginxTileTest {};

TEST_F(Reliability, ServerKilledMidTransferAndRestarted) {
  Begin("location /quillmoor/ { limit_rate 64k; }", {{"load_priority", "none"},
                                                     {"post_priority", "none"},
                                                     {"net_priority", "none"},
                                                     {"local_server_never_cancel", "true"}});
  ServeLevel(3, 96 * 1024, 24);
  const int n = int(nodes.size());
  for (int i = 0; i < n; ++i) s->LoadImagery(nodes[i], 0, false, Processor(i), false);
  PumpUntil(
      s, [] { return false; }, 0.4);  // transfers under way
  nginx->Kill();
  ASSERT_TRUE(PumpUntilComplete(s, n, 30));
  ASSERT_TRUE(nginx->Start());
  int cut = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(SeenOf(i).complete, 1) << i;
    unsigned r = SeenOf(i).result;
    EXPECT_TRUE(r == 2 || r == 3 || r == 4) << i << ": " << r;
    if (r == 3) {
      EXPECT_EQ(SeenOf(i).bytes, bodies[i]) << i;
    } else {
      ++cut;
    }
  }
  EXPECT_GT(cut, 0);  // the kill did cut transfers
  CheckCache();
  // Past every back-off: the key resolves again and the tiles arrive.
  core::Clock::Advance(300 * 1000000ull);
  for (int i = 0; i < n; ++i) s->LoadImagery(nodes[i], 0, false, Processor(n + i), false);
  ASSERT_TRUE(PumpUntilComplete(s, 2 * n, 60));
  for (int i = 0; i < n; ++i) EXPECT_EQ(SeenOf(n + i).result, unsigned(TileResult::Loaded)) << i;
  EXPECT_EQ(CheckCache(), size_t(n));
  EXPECT_EQ(tree.root.m_refcount, 0u);
}

// 10,000 requests over the tiles of level 6, in batches that cancel what
// the previous ones still wait for.
TEST_F(Reliability, TenThousandRequestsWithCancellingBatches) {
  Begin("", {{"load_priority", "none"},
             {"post_priority", "none"},
             {"net_priority", "none"},
             {"local_cache_tile_limit", "500"}});
  ServeLevel(6, 200, 1000);
  ASSERT_GE(nodes.size(), 500u);
  std::mt19937 random(19);
  const int total = 10000, batch = 100;
  for (int i = 0; i < total; i += batch) {
    for (int j = i; j < i + batch; ++j) s->LoadImagery(nodes[random() % nodes.size()], 0, false, Processor(j), false);
    for (int k = 0; k < 3; ++k) PumpUntil(s, [] { return true; });
  }
  ASSERT_TRUE(PumpUntilComplete(s, total, 120));
  int loaded = 0;
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(SeenOf(i).complete, 1) << i;
    ASSERT_EQ(SeenOf(i).destroyed, 1) << i;
    unsigned r = SeenOf(i).result;
    ASSERT_TRUE(r == 2 || r == 3) << i << ": " << r;
    loaded += r == 3;
  }
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(tree.root.m_refcount, 0u);
  EXPECT_LE(CheckCache(), 500u);
}

struct Callbacks {
  std::mutex lock;
  std::map<int, int> count;
};
Callbacks g_callbacks;

void Count(handle::Handle user, CallbackMap&) {
  std::lock_guard<std::mutex> l(g_callbacks.lock);
  g_callbacks.count[int(user.u64)]++;
}

Callback Tagged(int id) {
  handle::Handle h;
  h.u64 = uint64_t(id);
  return Callback(&Count, h);
}

// Threads for loading, post-processing and HTTP; 50 restarts while tile,
// file and image requests are in flight.
TEST_F(Reliability, FiftyRestartsWithRequestsInFlight) {
  Begin("", {});
  ServeLevel(5, 500, 200);
  filetest::WriteFile(dir / "pic.bmp", imagetest::ReadFixture("rgb24.bmp"));
  filetest::WriteFile(nginx->www() + "/file.txt", "the file");
  std::mt19937 random(50);
  int tiles = 0, others = 0;
  for (int round = 0; round < 50; ++round) {
    for (int k = 0; k < 60; ++k) s->LoadImagery(nodes[random() % nodes.size()], 0, false, Processor(tiles++), false);
    for (int k = 0; k < 5; ++k) {
      s->LoadFile(self, "file.txt", k % 2 ? std::string() : dir / ("out" + std::to_string(others)), Tagged(others),
                  nullptr);
      ++others;
      s->LoadLocalImage(dir / "pic", Tagged(others++), 0xFFFFFFFFu);
    }
    PumpUntil(
        s, [] { return false; }, 0.002 * (round % 5));
    s->Restart();
  }
  ASSERT_TRUE(PumpUntil(
      s,
      [others] {
        std::lock_guard<std::mutex> l(g_callbacks.lock);
        return int(g_callbacks.count.size()) == others;
      },
      60));
  ASSERT_TRUE(PumpUntil(s, [tiles] {
    for (int i = 0; i < tiles; ++i) {
      if (SeenOf(i).destroyed == 0) return false;
    }
    return true;
  }));
  for (int i = 0; i < others; ++i) EXPECT_EQ(g_callbacks.count[i], 1) << i;
  for (int i = 0; i < tiles; ++i) {
    EXPECT_EQ(SeenOf(i).destroyed, 1) << i;
    EXPECT_LE(SeenOf(i).complete, 1) << i;
  }
  EXPECT_EQ(tree.root.m_refcount, 0u);
  CheckCache();
}

}  // namespace
