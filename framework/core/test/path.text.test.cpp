// The file manager's path text functions, as tables.
#include <gtest/gtest.h>

#include "framework/core/file/file.mgr.h"

using core::FileMgr;

namespace {

// One table row; tests of functions that take a single path leave the second text empty.
struct Case2 {
  const char* a;
  const char* b;
  const char* expected;
};

// A ".." removes the folder before it, and stays when there is none: in "a/../../b" the first
// takes "a" and the second remains, giving "../b". Doubled slashes at the start survive.
TEST(PathText, GetResolvedPath) {
  const Case2 cases[] = {
      {"/a/./b/../c", "", "/a/c"}, {"../x", "", "../x"},   {"a/../../b", "", "../b"}, {"a/b/", "", "a/b"},
      {"//srv/./x", "", "//srv/x"}, {"../../a", "", "../../a"}, {"/", "", "/"},        {"a\\b\\..\\c", "", "a/c"},
  };
  for (const Case2& c : cases) EXPECT_EQ(FileMgr::GetResolvedPath(c.a), c.expected) << c.a;
}

// The joint gets exactly one separator, however many slashes either side brings, and an empty side
// adds none.
TEST(PathText, CombinePaths) {
  const Case2 cases[] = {
      {"/data/", "/maps/x/", "/data/maps/x"},
      {"/", "x", "/x"},
      {"//", "x", "/x"},
      {"", "x", "x"},
      {"a", "x", "a/x"},  // a one-letter folder keeps its separator
      {"/data", "", "/data"},
      {"/data\\", "\\x", "/data/x"},
  };
  for (const Case2& c : cases) EXPECT_EQ(FileMgr::CombinePaths(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

// The end of the first path that is also the start of the second is written once: "/data/maps" and
// "maps/world.qmp" share "maps".
TEST(PathText, MergePathsDropsTheOverlap) {
  const Case2 cases[] = {
      {"/data/maps", "maps/world.qmp", "/data/maps/world.qmp"},
      {"/data/maps", "world.qmp", "/data/maps/world.qmp"},
      {"/data/maps", "data/maps/x", "/data/maps/x"},
      {"", "a/b", "a/b"},  // nothing to overlap with: nothing dropped
      {"/data/maps/", "", "/data/maps"},
  };
  for (const Case2& c : cases) EXPECT_EQ(FileMgr::MergePaths(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(PathText, ExtensionsAndFolders) {
  // The dot is searched for in the whole text, so one in a folder name counts too and the
  // "extension" can hold a slash.
  EXPECT_EQ(FileMgr::ExtractExt("a/b.c/d", true), ".c/d");
  EXPECT_EQ(FileMgr::ExtractExt("a/b.c/d", false), "a/b");
  EXPECT_EQ(FileMgr::ExtractExt("file", false), "file");
  EXPECT_EQ(FileMgr::ExtractExt("file", true), "");
  EXPECT_EQ(FileMgr::ExtractExt("file.", true), "");

  EXPECT_EQ(FileMgr::InsertExt("world", "qmp"), "world.qmp");
  // With the last argument true, an extension already present is not added twice, while a
  // different one stays and the new one follows it.
  EXPECT_EQ(FileMgr::InsertExt("world.qmp", ".qmp", true), "world.qmp");
  EXPECT_EQ(FileMgr::InsertExt("world.jpg", ".qmp", true), "world.jpg.qmp");
  EXPECT_EQ(FileMgr::InsertExt("a.b/world", "qmp"), "a.b/world.qmp");

  EXPECT_EQ(FileMgr::ExtractDir("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(FileMgr::ExtractDir("c.txt"), "");
  EXPECT_EQ(FileMgr::ExtractDir("a\\c.txt"), "a");

  std::string s = "/a/b//\\";
  FileMgr::RemoveEndSlash(s);
  EXPECT_EQ(s, "/a/b");

  EXPECT_TRUE(FileMgr::IsNetworkPath("//srv/x"));
  EXPECT_TRUE(FileMgr::IsNetworkPath("\\\\srv"));
  EXPECT_FALSE(FileMgr::IsNetworkPath("/"));
  // Two leading slashes count only when they are of the same kind; this text is a slash and then a
  // backslash.
  EXPECT_FALSE(FileMgr::IsNetworkPath("/\\x"));
}

TEST(PathText, SplitAndBuild) {
  qm::vector<qm::string> parts = {"kept"};
  FileMgr::SplitPaths(parts, "");
  EXPECT_EQ(parts, (qm::vector<qm::string>{"kept"}));  // an empty path leaves the list alone
  // A path that is not empty replaces the list, so "kept" goes. Empty parts vanish, which is why
  // BuildPath cannot bring back the leading slashes.
  FileMgr::SplitPaths(parts, "//a\\b//c/");
  EXPECT_EQ(parts, (qm::vector<qm::string>{"a", "b", "c"}));
  EXPECT_EQ(FileMgr::BuildPath(parts), "a/b/c");
}

// A star stands for any run of characters, even none, and both "?" and the dot for exactly one. So
// "*.eif" finds "xeif", with the x taken by the dot, and "a.eif.bak", as the match may end early.
TEST(PathText, WildcardIsUnanchoredRegex) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.eif", "a.eif", true},   {"*.eif", "a.eif.bak", true}, {"*.eif", "xeif", true},
      {"*.eif", "b.jpg", false},  {"a?c", "abc", true},         {"a?c", "ac", false},
      {"[0-9]*", "tile7", true},  {"[", "[", false},  // does not compile: matches nothing
      {"*.EIF", "a.eif", false},
  };
  for (const auto& c : cases) EXPECT_EQ(core::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
