// The fuzz targets that write files make their folder below TMPDIR, so the
// fuzzing script can keep every run's files inside its own build folder.
#include "framework/core/fuzz/fuzz.temp.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/test/file.fixtures.h"

namespace {

TEST(FuzzTempFolder, IsMadeBelowTmpdir) {
  filetest::TempDir tmp;
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::string folder = fuzz::MakeTempFolder("qmfuzz-");
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");

  EXPECT_EQ(folder.rfind(tmp.path() + "/qmfuzz-", 0), 0u) << folder;
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  rmdir(folder.c_str());
}

}  // namespace
