// The JPEG quality is read from the configuration once per process; CTest
// runs each case in a process of its own.
#include <gtest/gtest.h>

#include "framework/core/global.h"
#include "framework/image/image.h"
#include "interfaces/resource.h"

namespace {

TEST(JpegQualityTest, DefaultsTo75) { EXPECT_EQ(image::GetJpegQuality(), 75); }

TEST(JpegQualityTest, IsReadOnceAndLaterChangesAreIgnored) {
  global::rscmgr->AddGlobal("jpeg_quality", "90");
  EXPECT_EQ(image::GetJpegQuality(), 90);
  global::rscmgr->AddGlobal("jpeg_quality", "50");
  EXPECT_EQ(image::GetJpegQuality(), 90);
}

}  // namespace
