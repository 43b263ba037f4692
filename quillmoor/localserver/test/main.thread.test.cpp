// The server's per-frame step belongs to the main thread: called from any
// other thread in a debug build, it stops the process before touching the
// rings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "framework/core/core.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

#ifndef NDEBUG
TEST(ServerMainThreadDeathTest, UpdateFromAnotherThreadStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  filetest::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  core::Initialize(0);
  server::LocalServer* s =
      MakeServer({{"load_priority", "none"}, {"post_priority", "none"}, {"network_disable", "true"}});
  s->Update();  // the main thread's own call passes
  EXPECT_DEATH(
      {
        std::thread other([s] { s->Update(); });
        other.join();
      },
      "fatal assertion \"called on the main thread\"");
  Destroy(s);
}
#endif

}  // namespace
