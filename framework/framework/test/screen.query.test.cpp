// Delayed screen read-back over pixel queries that record their use.
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/global.h"
#include "framework/framework/opengl/screen.query.h"
#include "framework/framework/test/null.device.h"

namespace {

struct CountingPixels : IPixelQuery {
  int reads = 0;
  unsigned Size() const override { return 0; }
  void QueryPixels(int, int, int, int, IFrameBuffer::AttachmentPoint, unsigned) override {}
  void ReadPixels(void*) override { ++reads; }  // writes nothing, as on this platform
};

struct Device : test::NullDevice {
  std::vector<CountingPixels*> made;
  IPixelQuery* CreatePixelQuery() override {
    made.push_back(new CountingPixels);
    return made.back();
  }
};

struct ScreenQueries : testing::Test {
  void SetUp() override { global::gl = &device; }
  void TearDown() override {
    queries.Shutdown();
    global::gl = nullptr;
  }
  IScreenQuery* Ask(unsigned delay) { return queries.QueryScreen(buffer, delay, 0, 0, 1, 1, 0, 1); }
  Device device;
  opengl::ScreenQueryManager queries;
  unsigned char buffer[4] = {9, 9, 9, 9};
};

TEST_F(ScreenQueries, DoneAfterTheDelayPlusOneUpdates) {
  IScreenQuery* now = Ask(0);
  IScreenQuery* later = Ask(2);
  EXPECT_FALSE(now->IsDone());
  queries.Update();
  EXPECT_TRUE(now->IsDone());
  EXPECT_FALSE(later->IsDone());
  queries.Update();
  EXPECT_FALSE(later->IsDone());
  // A done query left in the list is not completed again.
  queries.Update();
  EXPECT_TRUE(later->IsDone());
  EXPECT_EQ(device.made[0]->reads, 1);
  EXPECT_EQ(device.made[1]->reads, 1);
  EXPECT_EQ(buffer[0], 9);  // nothing is written on this platform
  queries.ReleaseQuery(now);
  queries.ReleaseQuery(later);
  EXPECT_EQ(queries.PendingCount(), 0u);
  EXPECT_EQ(queries.FreeCount(), 2u);
}

TEST_F(ScreenQueries, PixelQueriesComeBackFirstInFirstOut) {
  IScreenQuery* a = Ask(0);
  IScreenQuery* b = Ask(0);
  queries.Update();
  queries.ReleaseQuery(a);
  queries.ReleaseQuery(b);
  Ask(5);
  EXPECT_EQ(device.made.size(), 2u);  // reused, none made
  EXPECT_EQ(queries.FreeCount(), 1u);
  // A pending query released gives its pixel query back at once.
  IScreenQuery* pending = Ask(5);
  queries.ReleaseQuery(pending);
  EXPECT_EQ(queries.FreeCount(), 1u);
  // Unknown or already released queries are ignored.
  queries.ReleaseQuery(pending);
  queries.ReleaseQuery(nullptr);
  EXPECT_EQ(queries.PendingCount(), 1u);
}

}  // namespace
