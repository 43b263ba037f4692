// The configuration reader over iniparser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/resource/ini.file.h"
#include "framework/core/resource/load.ini.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/test/file.fixtures.h"

namespace {

struct IniTest : testing::Test {
  filetest::TempDir dir;
  qm::map<qm::string, qm::string> settings;
  void SetUp() override {
    setenv("HOME", dir.path().c_str(), 1);
    core::FileMgr::SetCurrentPath(dir.path());
  }
  bool Load(const std::string& text) {
    filetest::WriteFile(dir / "config.ini", text);
    return core::LoadIni(settings, "config.ini");
  }
};

// A configuration found inside a zip search path is read from the archive,
// and the copy taken out for the library is gone afterwards.
TEST_F(IniTest, AFileInsideAZipSearchPathIsRead) {
  filetest::MakeZip(dir / "data.zip", {{"zipped.ini", "a = 1\n[s]\nb = two\n"}});
  core::FileMgr::AddSearchPath(dir / "data.zip", false);
  const bool loaded = core::LoadIni(settings, "zipped.ini");
  core::FileMgr::RemoveSearchPath(dir / "data.zip");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(settings["a"], "1");
  EXPECT_EQ(settings["b"], "two");
  core::File copy;
  copy.SetPath(core::FileMgr::CombinePaths(core::FileMgr::GetTempFolder(), "quillmoor_temp/zipped.ini"));
  EXPECT_FALSE(copy.Exists());
}

// The library's view of a file: keys in order, lower-cased, sections without ":".
TEST_F(IniTest, AdapterSmoke) {
  filetest::WriteFile(dir / "a.ini", "top=1\n[Sec]\nKey = \"Quoted Value\"\nempty=\n");
  qm::vector<core::IniEntry> entries;
  ASSERT_TRUE(core::ReadIniFile(dir / "a.ini", entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].key, ":top");
  EXPECT_EQ(entries[1].key, "sec");
  EXPECT_FALSE(entries[1].hasValue);
  EXPECT_EQ(entries[2].key, "sec:key");
  EXPECT_EQ(entries[2].value, "Quoted Value");
  EXPECT_TRUE(entries[3].hasValue);
  EXPECT_EQ(entries[3].value, "");
}

TEST_F(IniTest, ReadsASampleConfig) {
  setenv("QM_INI_ENV", "from-env", 1);
  global::g_resourcemgr.AddGlobal("fromglobal", "G");
  global::g_resourcemgr.AddGlobal("emptyglobal", "");
  settings["preset"] = "P";
  ASSERT_TRUE(Load(
      "; sample\n"
      "[paths]\n"
      "data = $(HOME)/x\n"
      "a = 1\n"
      "b = $(a)2\n"
      "forward = [$(later)]\n"
      "viaglobal = $(fromglobal)-$(QM_INI_ENV)-$(emptyglobal)-$(preset)\n"
      "open = keep $(this\n"
      "Data2 = $(Data)\n"
      "[server]\n"
      "a = second\n"
      "later = L\n"));
  EXPECT_EQ(settings["data"], dir.path() + "/x");
  EXPECT_EQ(settings["b"], "12");
  EXPECT_EQ(settings["forward"], "[]");  // read later in the file: not yet known
  EXPECT_EQ(settings["viaglobal"], "G-from-env--P");
  EXPECT_EQ(settings["open"], "keep $(this");
  EXPECT_EQ(settings["data2"], "");  // keys are lower-cased: $(Data) is not data
  EXPECT_EQ(settings["a"], "second");  // the later section wins
  EXPECT_EQ(settings["later"], "L");
  EXPECT_EQ(settings.count("paths"), 0u);
}

TEST_F(IniTest, SelfReferenceStopsAtTheBound) {
  global::g_resourcemgr.AddGlobal("LOOP", "x$(LOOP)");
  filetest::CaptureLog();
  ASSERT_TRUE(Load("[s]\nv = $(LOOP)\n"));
  EXPECT_EQ(settings["v"], std::string(core::kMaxIniSubstitutions, 'x') + "$(LOOP)");
  EXPECT_TRUE(filetest::LoggedContaining("Too many substitutions in the setting v"));
}

TEST_F(IniTest, ValuesThatRepeatEarlierOnesStayBounded) {
  // Each line repeats the previous value eight times: 10 * 8^5 characters at the end.
  std::string text = "[s]\nv0 = 0123456789\n";
  for (int i = 1; i <= 5; ++i) {
    text += "v" + std::to_string(i) + " = ";
    for (int k = 0; k < 8; ++k) text += "$(v" + std::to_string(i - 1) + ")";
    text += "\n";
  }
  filetest::CaptureLog();
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(settings["v1"].size(), 80u);  // short expansions are whole
  EXPECT_EQ(settings["v3"].size(), 5120u);
  for (int i = 4; i <= 5; ++i) {
    const std::string& v = settings["v" + std::to_string(i)];
    EXPECT_LE(v.size(), core::kMaxIniValueLength);
    EXPECT_NE(v.find("$(v"), std::string::npos);  // stopped, not cut mid-value
  }
  EXPECT_TRUE(filetest::LoggedContaining("The setting v4 grows too long"));
}

TEST_F(IniTest, MissingAndBrokenFilesAreReported) {
  settings["kept"] = "1";
  filetest::CaptureLog();
  EXPECT_FALSE(core::LoadIni(settings, "no/such.ini"));
  ASSERT_FALSE(filetest::Logged().empty());
  const filetest::LogLine& last = filetest::Logged().back();  // after the library's own line
  EXPECT_EQ(last.msg, "Unable to load ini file: no/such.ini\n");
  EXPECT_EQ(last.src, "core");
  EXPECT_EQ(last.sev, 3);

  filetest::Logged().clear();
  EXPECT_FALSE(Load("[ok]\na=1\nthis line is not ini\n"));
  EXPECT_EQ(settings.size(), 1u);  // one bad line rejects the whole file
  EXPECT_TRUE(filetest::LoggedContaining("config.ini"));
  EXPECT_TRUE(filetest::LoggedContaining("syntax error"));
}

// Each way a configuration file fails names the file (and the line) in the
// log; none of them hangs or passes for an empty file.
TEST_F(IniTest, UnreadableFilesFailWithTheirNameInTheLog) {
  mkdir((dir / "folder.ini").c_str(), 0700);
  filetest::WriteFile(dir / "long.ini", "[s]\nshort = 1\nlong = " + std::string(2000, 'x') + "\n");
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir / "missing.ini", dir / "missing.ini: No such file or directory"},
      {dir / "folder.ini", dir / "folder.ini: not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},  // never ends
      {"/dev/null", "/dev/null: not a regular file"},
      {dir / "long.ini", "input line too long in " + dir / "long.ini (3)"},
  };
  for (const Case& c : cases) {
    filetest::CaptureLog();
    settings.clear();
    EXPECT_FALSE(core::LoadIni(settings, c.path)) << c.path;
    EXPECT_TRUE(settings.empty()) << c.path;
    EXPECT_TRUE(filetest::LoggedContaining(c.reason)) << c.reason;
    EXPECT_TRUE(filetest::LoggedContaining("Unable to load ini file: " + c.path)) << c.path;
  }
}

}  // namespace
