// Tiles are decoded on the tile server's worker threads at the same time.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"

namespace {

// A reference decoded before the threads start gives the expected bytes; four threads then each
// run six rounds of one whole and one truncated stream, so failing decodes can overlap with
// succeeding ones.
TEST(JpegThreadsTest, DecodesOnSeveralThreadsAtOnce) {
  const std::string tile = imagetest::ReadFixture("tile.jpg");
  const std::string broken = tile.substr(0, 300);
  image::Image reference;
  ASSERT_TRUE(reference.LoadJPG(tile.data(), static_cast<unsigned>(tile.size())));
  const size_t size = static_cast<size_t>(reference.GetImageInfo().GetDataSize());
  // One counter per thread, written by that thread alone, so counting needs no lock; t is captured
  // by value because the loop goes on changing it.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        image::Image image, failed;
        if (!image.LoadJPG(tile.data(), static_cast<unsigned>(tile.size())) ||
            std::memcmp(image.GetData(), reference.GetData(), size) != 0) {
          ++mismatches[t];
        }
        if (failed.LoadJPG(broken.data(), static_cast<unsigned>(broken.size()))) ++mismatches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
