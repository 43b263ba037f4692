#include <gtest/gtest.h>
#include "framework/core/system/memory.h"
TEST(Memory, Placeholder) { EXPECT_EQ(mem::get_current_memory(), 0u); }
