// The framework component starts once, after the core, through its C entry.
#include <gtest/gtest.h>

#include "framework/core/api/qmapi.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/framework.h"

namespace {

TEST(FrameworkStartTest, StartsOnceAfterTheCore) {
  qmInit();
  EXPECT_EQ(qmInitCore(), 1);
  EXPECT_EQ(qmInitFramework(), 1);
  EXPECT_EQ(qmInitFramework(), 0);
  EXPECT_FALSE(framework::Initialize());
  framework::Shutdown();
}

TEST(FrameworkStartTest, ProbeNeedsTheShellsContext) {
  EXPECT_EQ(qmProbeOpenGL([](const char*, void*) {}, nullptr), 0);
}

}  // namespace
