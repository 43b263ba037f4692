// The first-run unpack as a table over archives made by minizip's writer and
// by the zip tool, each in a fresh home; the core is never started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/shell/first.run.h"

namespace {

// A vector keeps the entries in the order listed, and a row can depend on that: "ok.txt" stands
// ahead of "../x", so the bad name is not the first one.
typedef std::vector<std::pair<std::string, std::string>> Entries;

// False for a missing path as well as for a plain file, so one expectation covers both existence
// and kind.
bool IsFolder(const std::string& path) {
  struct stat st;
  // The order matters: st is filled only when stat succeeds, so its mode must not be read before
  // that.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes repeatable filler. 7 and 26 share no factor, so the text runs a, h, o, v, c and on through
// all 26 letters before it repeats.
std::string Bytes(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

// The rows fill this by position, so a field added in the middle shifts the values in every row
// after it.
struct Case {
  const char* name;
  Entries entries;
  // Null when the row needs no preparation; the test checks for that before calling.
  std::function<void(filetest::TempDir&)> before;  // on the fresh home and bundle
  bool force;
  // Also decides the marker check: present with its exact text on success, missing on failure.
  bool ok;
  std::vector<std::string> errorNames;                    // texts the error names
  std::vector<std::pair<std::string, std::string>> files;  // below Documents: exact contents
  std::vector<std::string> folders;                        // below Documents
  // Counted from the temporary folder rather than Documents, so that a row can name "home/x",
  // where "../x" would land if it escaped.
  std::vector<std::string> absent;                         // relative to the temporary folder
};

const Case kCases[] = {
    {"a folder entry", {{"dir/", ""}}, nullptr, false, true, {}, {}, {"dir"}, {}},
    {"a nested file", {{"x/y/z.txt", "zed"}}, nullptr, false, true, {}, {{"x/y/z.txt", "zed"}}, {"x", "x/y"}, {}},
    {"an empty entry without a slash is a folder", {{"empty", ""}}, nullptr, false, true, {}, {}, {"empty"}, {}},
    {"a partial file of an interrupted run",
     {{"a.txt", "whole"}},
     [](filetest::TempDir& t) {
       mkdir((t / "home/Documents").c_str(), 0700);
       // The leftover is 33 bytes against the 5 of "whole", so writing over it without cutting it
       // short would leave a tail and fail the exact comparison.
       filetest::WriteFile(t / "home/Documents/a.txt", "wh and then some bytes of nothing");
     },
     false, true, {}, {{"a.txt", "whole"}}, {}, {}},
    {"a leading slash stays inside", {{"/abs/x", "abs"}}, nullptr, false, true, {}, {{"abs/x", "abs"}}, {}, {}},
    {"the marker stops a second unpack",
     {{"a.txt", "new"}},
     [](filetest::TempDir& t) {
       mkdir((t / "home/Documents").c_str(), 0700);
       // The same text a successful unpack is expected to leave. The call must still report
       // success here, with a.txt not unpacked.
       filetest::WriteFile(t / "home/Documents/initialized.bin", "Foo! Bar! Baz!\n");
     },
     false, true, {}, {}, {}, {"home/Documents/a.txt"}},
    {"forced past the marker",
     {{"a.txt", "new"}},
     [](filetest::TempDir& t) {
       mkdir((t / "home/Documents").c_str(), 0700);
       filetest::WriteFile(t / "home/Documents/initialized.bin", "Foo! Bar! Baz!\n");
     },
     true, true, {}, {{"a.txt", "new"}}, {}, {}},
    {"parent folder", {{"ok.txt", "1"}, {"../x", "evil"}}, nullptr, false, false, {"../x"}, {}, {}, {"home/x"}},
    {"parent folder inside a path", {{"a/../../x", "evil"}}, nullptr, false, false, {"a/../../x"}, {}, {}, {"home/x"}},
    {"parent folder with a backslash", {{"..\\x", "evil"}}, nullptr, false, false, {"..\\x"}, {}, {}, {"home/x"}},
    {"a damaged entry",
     {{"big.txt", Bytes(4000)}},
     [](filetest::TempDir& t) {
       // Flip a byte in the entry's compressed data.
       std::fstream f(t / "bundle/init_app_data.zip", std::ios::in | std::ios::out | std::ios::binary);
       // A zip local header has 30 fixed bytes, then the name, here the 7 of "big.txt". With no
       // extra field the data starts at 37, so this is offset 57, 20 bytes into it. Renaming the
       // entry means changing the 7 in all three seeks.
       f.seekp(30 + 7 + 20);
       char c = 0;
       f.seekg(30 + 7 + 20);
       f.read(&c, 1);
       // XOR with a nonzero value changes the byte whatever it was; storing a fixed value could
       // happen to match it.
       c = static_cast<char>(c ^ 0x55);
       // A file stream has one position for reading and writing, and the read moved it on by one.
       // Seeking back is also required when turning from reading to writing.
       f.seekp(30 + 7 + 20);
       f.write(&c, 1);
     },
     false, false, {"big.txt"}, {}, {}, {"home/Documents/big.txt"}},
    {"a truncated archive",
     {{"a.txt", Bytes(3000)}, {"b.txt", Bytes(3000)}},
     [](filetest::TempDir& t) {
       const std::string path = t / "bundle/init_app_data.zip";
       // A zip keeps its directory at the end, so cutting the tail loses the list of entries. That
       // is why the row expects the error to name the archive and not an entry.
       ASSERT_EQ(truncate(path.c_str(), 200), 0);
     },
     false, false, {"init_app_data.zip"}, {}, {}, {}},
    {"no archive",
     {},
     [](filetest::TempDir& t) { unlink((t / "bundle/init_app_data.zip").c_str()); },
     false, false, {"init_app_data.zip"}, {}, {}, {}},
};

// Rows use EXPECT, so a failing one does not stop the rest. The closing walk over the files
// catches an escaped entry even where the row lists nothing as absent.
TEST(ShellFirstRun, UnpacksTheTreeOnceAndRefusesWhatCannotComeOutWhole) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    filetest::TempDir t;
    mkdir((t / "bundle").c_str(), 0700);
    mkdir((t / "home").c_str(), 0700);
    filetest::MakeZip(t / "bundle/init_app_data.zip", c.entries);
    // Has to come after the archive is written, because some rows damage, shorten or delete it.
    if (c.before) c.before(t);
    std::string error;
    EXPECT_EQ(shell::UnpackDataFilesIfNeeded(t / "bundle", t / "home", c.force, error), c.ok) << error;
    for (const std::string& text : c.errorNames) EXPECT_NE(error.find(text), std::string::npos) << error;
    if (!c.ok) {
      // Required of every failure, including rows whose own list names just the entry.
      EXPECT_NE(error.find("init_app_data.zip"), std::string::npos) << error;
      // A marker left by a failed run would make the next start skip the unpack and keep an
      // incomplete tree.
      EXPECT_FALSE(filetest::Exists(t / "home/Documents/initialized.bin"));
    } else {
      EXPECT_EQ(filetest::ReadFile(t / "home/Documents/initialized.bin"), "Foo! Bar! Baz!\n");
    }
    for (const auto& [path, bytes] : c.files) EXPECT_EQ(filetest::ReadFile(t / ("home/Documents/" + path)), bytes);
    for (const std::string& folder : c.folders) EXPECT_TRUE(IsFolder(t / ("home/Documents/" + folder))) << folder;
    for (const std::string& path : c.absent) EXPECT_FALSE(filetest::Exists(t / path)) << path;
    // Nothing outside the home's Documents.
    for (const std::string& file : filetest::ListFiles(t.path()))
      EXPECT_TRUE(file.rfind("bundle/", 0) == 0 || file.rfind("home/Documents/", 0) == 0) << file;
  }
}

TEST(ShellFirstRun, AToolMadeTreeComesOutWithItsEmptyFolders) {
  filetest::TempDir t;
  mkdir((t / "src").c_str(), 0700);
  mkdir((t / "src/t").c_str(), 0700);
  mkdir((t / "src/t/empty").c_str(), 0700);
  mkdir((t / "src/t/sub").c_str(), 0700);
  filetest::WriteFile(t / "src/t/sub/f.txt", "tool made");
  filetest::WriteFile(t / "src/t/zero", "");
  mkdir((t / "bundle").c_str(), 0700);
  // The tree is packed under the name "t", hence the "t/" in the paths expected below Documents.
  filetest::MakeZipWithTool(t / "src", t / "bundle/init_app_data.zip", "t");
  std::string error;
  // Unlike the table's rows, nothing here has made the home folder, so the unpack must create it
  // too.
  ASSERT_TRUE(shell::UnpackDataFilesIfNeeded(t / "bundle", t / "home", false, error)) << error;
  EXPECT_TRUE(IsFolder(t / "home/Documents/t/empty"));
  EXPECT_EQ(filetest::ReadFile(t / "home/Documents/t/sub/f.txt"), "tool made");
  EXPECT_TRUE(IsFolder(t / "home/Documents/t/zero"));  // an empty file in the archive becomes a folder
  struct stat before;
  ASSERT_EQ(stat((t / "home/Documents/t/sub/f.txt").c_str(), &before), 0);
  // A second start finds the marker and touches nothing (the times have
  // nanoseconds: a rewrite would show).
  ASSERT_TRUE(shell::UnpackDataFilesIfNeeded(t / "bundle", t / "home", false, error)) << error;
  struct stat after;
  ASSERT_EQ(stat((t / "home/Documents/t/sub/f.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(ShellFirstRun, AnUnwritableDocumentsFolderEndsTheStartWithoutAMarker) {
  filetest::TempDir t;
  t.ShareWithOthers();
  mkdir((t / "bundle").c_str(), 0755);
  mkdir((t / "home").c_str(), 0755);
  // Readable and searchable but not writable, so the unpack can look inside and fails when it
  // creates a.txt.
  mkdir((t / "home/Documents").c_str(), 0555);
  filetest::MakeZip(t / "bundle/init_app_data.zip", {{"a.txt", "x"}});
  chmod((t / "bundle/init_app_data.zip").c_str(), 0644);
  const std::string bundle = t / "bundle", home = t / "home";
  // Root is not held back by permission bits, so without dropping privileges a run as root would
  // write the file and the call would succeed.
  EXPECT_EQ(filetest::RunUnprivileged([&] {
              std::string error;
              EXPECT_FALSE(shell::UnpackDataFilesIfNeeded(bundle, home, false, error));
              EXPECT_NE(error.find("a.txt"), std::string::npos) << error;
            }),
            0);
  EXPECT_FALSE(filetest::Exists(t / "home/Documents/initialized.bin"));
  EXPECT_FALSE(filetest::Exists(t / "home/Documents/a.txt"));
}

}  // namespace
