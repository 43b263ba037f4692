// The engine's layer switches asked about rows it does not have: before the
// layers exist (the settings can open first) and past the end of a group.
// Every such row reads as off, switching it changes nothing, and its name
// is empty.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/shell/quillmoor.engine.h"
#include "framework/pinwheel/shell/test/empty.bundle.env.h"

namespace {

TEST(ShellLayerSwitches, RowsThatDoNotExistAreOffAndUnchanged) {
  filetest::TempDir t;
  shelltest::UseEmptyBundle(t);
  QuillmoorEngine engine;  // not initialised: no layer list yet
  ASSERT_EQ(engine.StartError(), "");
  ASSERT_EQ(engine.GetNumLayers(0), 0);
  ASSERT_EQ(engine.GetNumLayers(1), 0);

  struct Row {
    int group, index;
  };
  const Row rows[] = {{0, 0}, {1, 0}, {1, 2}, {1, 3}, {0, -1}, {1, -1}, {2, 0}, {-1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "group " << r.group << " row " << r.index);
    engine.EnableLayer(r.group, r.index, true);
    EXPECT_FALSE(engine.LayerEnabled(r.group, r.index));
    std::string name = "stale";
    engine.GetLayerName(r.group, r.index, name);
    EXPECT_EQ(name, "");
  }
  EXPECT_EQ(engine.GetNumLayers(1), 0);
}

}  // namespace
