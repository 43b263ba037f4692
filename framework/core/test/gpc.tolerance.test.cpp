// The clipper tolerance is per thread: one thread changing it for a while
// (and restoring it) never changes the result of clips on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/core/gpc/gpc.core.h"
#include "framework/core/test/gpc.test.helpers.h"

using namespace gpctest;

namespace {

int UniteAcrossGap() {
  Poly a{Box(0, 0, 0.001, 0.001)}, b{Box(0.0010005, 0, 0.002, 0.001)}, r;
  gpc_polygon_clip(GPC_UNION, &a, &b, &r);
  return r.p.num_contours;
}

TEST(GpcTolerance, EachThreadClipsWithItsOwnTolerance) {
  core::GPC::set_merge_threshold(5);  // the process-wide default: gap merges
  const double merged = core::GPC::get_merge_threshold();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread toggler([&] {
    for (int i = 0; i < 300; ++i) {
      const double saved = core::GPC::get_merge_threshold();
      gpc_set_epsilon(0.0);
      if (UniteAcrossGap() != 2) ++wrong;
      gpc_set_epsilon(saved);
      if (core::GPC::get_merge_threshold() != saved) ++wrong;
    }
    stop = true;
  });
  std::thread clipper([&] {
    EXPECT_EQ(merged, core::GPC::get_merge_threshold());  // inherits the default
    while (!stop) {
      if (UniteAcrossGap() != 1) ++wrong;
    }
  });
  toggler.join();
  clipper.join();
  EXPECT_EQ(0, wrong.load());
  gpc_clear_thread_epsilon();
  EXPECT_EQ(merged, core::GPC::get_merge_threshold());
}

}  // namespace
