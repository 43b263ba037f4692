// The coverage map's maps, interned stacks and active slots, loaded from
// shapefiles written by pyshp.
#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/test/coverage.fixtures.h"

namespace {

using base::ImageMap;
using base::ImgStack;
using base::kNoStack;

struct ImageMapTest : testing::Test {
  void SetUp() override {
    filetest::CaptureLog();
    ASSERT_TRUE(covertest::MakeFixtures(dir.path()));
  }
  // The map names of a stack id, joined.
  std::string Names(ImageMap& map, uint32_t id) { return map.GetStackString(id); }

  filetest::TempDir dir;
};

TEST_F(ImageMapTest, LoadKeepsOneMapPerRecordAndSortsTheFullStack) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  // The record without points keeps its index, so later records still load.
  ASSERT_EQ(6u, map.GetMapCount());
  EXPECT_EQ("empty", map.GetMap(4u).name);
  EXPECT_EQ(4u, map.GetMap("empty"));
  EXPECT_EQ(5u, map.GetMap("speck"));
  EXPECT_TRUE(filetest::LoggedContaining("No geometry in image map \"empty\"!"));
  EXPECT_EQ(0u, map.GetFullStack());
  EXPECT_EQ("speck,fine,holey,coarse,world", Names(map, 0));
  EXPECT_EQ(200u, map.GetNewestTimestamp());
  EXPECT_EQ(1000.0, map.GetMap(0u).resolution);
  EXPECT_EQ("coarse", map.GetMapData(1, "map_name"));
  EXPECT_EQ("", map.GetMapData(6, "map_name"));
  qm::vector<qm::string> columns;
  map.GetColumns(columns);
  EXPECT_EQ((qm::vector<qm::string>{"map_name", "res", "timestamp"}), columns);
  EXPECT_EQ(&base::empty_map, &map.GetMap(99u));
}

TEST_F(ImageMapTest, BadShapefilesLeaveAnEmptyMap) {
  ImageMap map;
  EXPECT_FALSE(map.Load(dir / "twice"));
  EXPECT_TRUE(filetest::LoggedContaining("contains multiple entries for \"a\"!"));
  EXPECT_EQ(0u, map.GetMapCount());
  EXPECT_EQ(kNoStack, map.GetFullStack());

  EXPECT_FALSE(map.Load(dir / "missing"));
  EXPECT_TRUE(filetest::LoggedContaining("Unable to open imagemap shape file: " + dir.path() + "/missing"));
  EXPECT_EQ(0u, map.GetMapCount());

  filetest::WriteFile(dir / "junk.shp", "not a shapefile at all, just text");
  filetest::WriteFile(dir / "junk.dbf", "nor this");
  EXPECT_FALSE(map.Load(dir / "junk"));
  EXPECT_EQ(0u, map.GetMapCount());
}

// A footprint with a vertex that is not a number covers nothing, and the
// log names the map.
TEST_F(ImageMapTest, FootprintWithAVertexNotANumberDropsItsMap) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "nan"));
  EXPECT_EQ(2u, map.GetMapCount());
  EXPECT_EQ("world", Names(map, map.GetFullStack()));
  EXPECT_TRUE(filetest::LoggedContaining("Image map \"broken\": footprint vertex 2 is not a number"));
}

// A stack's name follows the maps: one added after the stack was interned
// names it from then on, and a closed map's ids name the next map's stacks.
TEST(ImageMapNames, AStackIsNamedByTheMapsItHasNow) {
  ImageMap map;
  map.AddMap("a");
  const uint32_t ab = map.GetStack(ImgStack{{0, 0}, {1, 1}});
  const uint32_t b = map.GetStack(ImgStack{{1, 0}});
  struct Step {
    const char* change;
    std::vector<const char*> add;
    bool close;
    const char* ab;  // the names of the stack ids first given to a,b and to b
    const char* b;
  };
  const Step steps[] = {
      {"before b is added", {}, false, "a,", ""},
      {"b added", {"b"}, false, "a,b", "b"},
      {"another map added", {"c"}, false, "a,b", "b"},
      {"closed", {}, true, "", ""},
      {"closed, other maps added", {"x", "y"}, false, "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    if (step.close) map.Close(false);
    for (const char* name : step.add) map.AddMap(name);
    // Asked before and after the other, and again after the next change.
    EXPECT_EQ(step.ab, map.GetStackString(ab));
    EXPECT_EQ(step.b, map.GetStackString(b));
    EXPECT_EQ(step.ab, map.GetStackString(ab));
  }
  // Interned anew after the close, the same ids name the new maps.
  EXPECT_EQ(ab, map.GetStack(ImgStack{{0, 0}, {1, 1}}));
  EXPECT_EQ(b, map.GetStack(ImgStack{{1, 0}}));
  EXPECT_EQ("x,y", map.GetStackString(ab));
  EXPECT_EQ("y", map.GetStackString(b));

  // Two maps changed alike name the same stack id each by its own maps,
  // asked in turns.
  ImageMap one, two;
  for (const char* name : {"p", "q"}) one.AddMap(name);
  for (const char* name : {"s", "t"}) two.AddMap(name);
  const uint32_t in_one = one.GetStack(ImgStack{{0, 0}, {1, 1}});
  ASSERT_EQ(in_one, two.GetStack(ImgStack{{0, 0}, {1, 1}}));
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_EQ("p,q", one.GetStackString(in_one));
    EXPECT_EQ("s,t", two.GetStackString(in_one));
  }
}

TEST_F(ImageMapTest, InterningNamesEachDistinctStackOnce) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  const ImgStack ab = {{1, 0}, {2, 1}};
  const uint32_t id = map.GetStack(ab);
  EXPECT_EQ(id, map.GetStack(ab));
  EXPECT_NE(id, map.GetStack(ImgStack{{1, 1}, {2, 0}}));  // other ranks
  EXPECT_NE(id, map.GetStack(ImgStack{{2, 1}, {1, 0}}));  // other order
  EXPECT_EQ(kNoStack, map.GetStack(ImgStack{}));
  EXPECT_EQ("coarse,fine", map.GetStackString(id));
  EXPECT_EQ("fine,coarse", map.GetStackString(ImgStack{{2, 0}, {1, 0}}));
  EXPECT_EQ(&base::empty_stack, &map.GetStack(kNoStack));
  EXPECT_EQ("", map.GetStackString(kNoStack));

  // Listed order, ranks by position, not sorted.
  const uint32_t listed = map.GetStringStack("world,fine");
  EXPECT_EQ((ImgStack{{0, 0}, {2, 1}}), map.GetStack(listed));
  EXPECT_EQ(kNoStack, map.GetStringStack("world,zz"));

  uint32_t ids[] = {listed, id, listed};
  ImgStack merged;
  map.MergeStacks(merged, ids, 3);
  EXPECT_EQ((ImgStack{{0, 0}, {1, 0}, {2, 1}}), merged);
  map.MergeStacks(merged, ids, 0);  // count 0 leaves it as it was
  EXPECT_EQ(3u, merged.size());
}

TEST_F(ImageMapTest, ResolutionRangesSelectMaps) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "ranges"));
  // Records 8, 1, 4, 2a, 2b; equal resolutions in the sort's own order.
  const ImgStack full = map.GetStack(map.GetFullStack());
  ASSERT_EQ("r1,r2a,r2b,r4,r8", map.GetStackString(full));
  struct Case {
    double min, max;
    const char* expected;
  };
  const Case cases[] = {
      {2, 5, "r2a,r2b,r4,r8"}, {2, 4, "r2a,r2b,r4"}, {0.5, 0.7, "r1"}, {9, 10, "r8"},
      {1, 2, "r1,r2a,r2b"},    {4, 4, "r4"},         {3, 3, "r4"},
  };
  for (const Case& c : cases) {
    map.SetActiveStack(0, full);
    map.SetStackRange(0, c.max, c.min);  // either order
    EXPECT_EQ(c.expected, map.GetStackString(map.GetCurrentStack(0, 0).id)) << c.min << ".." << c.max;
  }
}

TEST_F(ImageMapTest, SlotsUseTheFallbackForShallowTiles) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  // Listed coarse first: ranks follow the caller's list, order the resolution.
  map.SetActiveStack(1, ImgStack{{1, 7}, {0, 7}, {2, 7}});
  EXPECT_EQ((ImgStack{{2, 2}, {1, 0}, {0, 1}}), map.GetStack(map.GetActiveStack(1)));
  map.SetStackRange(1, 50, 2000);
  map.SetStackFallback(1, 5, 500, 5000);
  EXPECT_EQ("coarse,world", map.GetStackString(map.GetCurrentStack(1, 5).id));
  EXPECT_EQ("world", map.GetStackString(map.GetCurrentStack(1, 3).id));
  EXPECT_EQ(50.0, map.GetCurrentStack(1, 5).range.min);
  // A new active stack keeps the slot's ranges.
  map.SetActiveStack(1, ImgStack{{2, 0}, {0, 0}});
  EXPECT_EQ("world", map.GetStackString(map.GetCurrentStack(1, 9).id));
  EXPECT_EQ("world", map.GetStackString(map.GetCurrentStack(1, 0).id));

  map.SetActiveStack(1, ImgStack{});
  EXPECT_EQ(kNoStack, map.GetActiveStack(1));
  const base::StackInfo none = map.GetCurrentStack(1, 9);
  EXPECT_EQ(kNoStack, none.id);
  EXPECT_GT(none.range.min, none.range.max);

  map.SetActiveStack(4, ImgStack{{0, 0}});  // ignored
  EXPECT_EQ(kNoStack, map.GetActiveStack(4));
  EXPECT_EQ(kNoStack, map.GetCurrentStack(4, 0).id);
  EXPECT_EQ(DBL_MAX, map.GetCurrentStack(4, 0).range.max);
}

// Terrain nodes load stacks 1 and 2 by id. The shell's way (one map a slot,
// slot 0 first) makes those slot 0's and slot 3's stacks; any other
// activation still works as asked but, in debug builds, logs an error once
// both slots are set.
TEST_F(ImageMapTest, SlotsZeroAndThreeAreCheckedAgainstTheStacksNodesLoad) {
#ifdef NDEBUG
  const bool checked = false;
#else
  const bool checked = true;
#endif
  struct Case {
    const char* name;
    std::vector<std::pair<unsigned, const char*>> activations;  // slot and listed maps, in order
    bool mismatch;
  };
  const Case cases[] = {
      {"the shell's order, one map a slot", {{0, "world"}, {3, "coarse"}, {1, "fine"}, {2, "holey"}}, false},
      {"maps listed in resolution order", {{0, "fine,coarse"}, {3, "world"}}, false},
      {"slot 3 never set", {{0, "coarse,fine"}, {1, "world"}}, false},
      {"terrain first", {{3, "coarse"}, {0, "world"}}, true},
      {"maps listed out of resolution order", {{0, "coarse,fine"}, {3, "world"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "cover"));
    filetest::Logged().clear();
    for (const auto& a : c.activations) map.SetActiveStack(a.first, map.GetStack(map.GetStringStack(a.second)));
    int logged = 0;
    for (const filetest::LogLine& l : filetest::Logged())
      logged += l.msg.find("not the stacks 1 and 2 that terrain nodes load") != std::string::npos;
    EXPECT_EQ(checked && c.mismatch ? 1 : 0, logged);
    if (map.GetActiveStack(3) != kNoStack) {
      EXPECT_EQ(!c.mismatch, map.GetActiveStack(0) == base::kImageryStack &&
                                 map.GetActiveStack(3) == base::kElevationStack);
    }
  }
}

}  // namespace
