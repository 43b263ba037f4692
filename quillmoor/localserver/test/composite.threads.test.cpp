// The compositor with a loading and a post-processing thread: sources are
// chosen and driven on the one, the raster built on the other, and the
// result comes back to the main thread (run again under ThreadSanitizer).
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/test/coverage.fixtures.h"
#include "quillmoor/localserver/test/composite.fixture.h"

using namespace comptest;

namespace {

TEST(CompositorThreads, CompositesOnTheWorkerThreads) {
  filetest::TempDir dir;
  const std::string cache = dir / "cache";
  std::filesystem::create_directories(cache);
  const uint64_t id = covertest::TileAt(10, 10, 25);
  const unsigned level = base::Node::compute_depth(id);
  const AABR<double> r = covertest::RegionDegrees(id);
  const double mid = r.min.x + (r.max.x - r.min.x) / 2;
  ASSERT_TRUE(WriteCover(dir.path(), {Rect("A", r.min.x - 1, r.min.y - 1, mid, r.max.y + 1),
                                      Rect("B", mid, r.min.y - 1, r.max.x + 1, r.max.y + 1)}));
  const Rgb red{200, 30, 30}, blue{20, 40, 220};
  StoreTile(cache, "A", 1, id, level, RawTile(red));
  StoreTile(cache, "B", 1, id, level, RawTile(blue));
  server::LocalServer* s = MakeCompositeServer(
      cache, dir.path(), {{"load_priority", "normal"}, {"post_priority", "normal"}, {"local_composite_cache", "true"}});
  base::Node node;
  node.m_id = id;
  node.m_level = static_cast<uint8_t>(level);
  const uint32_t stack = s->GetClientmap().GetStringStack("A,B");
  for (int round = 0; round < 3; ++round) {
    Delivered d;
    s->LoadImagery(&node, stack, false, mem::make<KeepingProcessor>(&d), true);
    ASSERT_TRUE(PumpUntilComplete(s, d));
    ASSERT_EQ(d.result, 3u);
    EXPECT_EQ(PixelOf(d.bytes, 10, 10), red);
    EXPECT_EQ(PixelOf(d.bytes, 245, 245), blue);
  }
  EXPECT_EQ(node.m_refcount, 0u);
  DestroyServer(s);
}

}  // namespace
