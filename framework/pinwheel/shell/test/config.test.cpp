// The engine's configuration reader on small config.ini files in a bundle:
// section names dropped, references to the bundle, the home and the device
// id resolved once each, search paths added even without a file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform.h"
#include "framework/pinwheel/shell/engine.h"
#include "framework/pinwheel/shell/test/empty.bundle.env.h"
#include "interfaces/resource.h"

namespace {

class BareEngine : public QmEngine {
 public:
  void LoadWidgetController() override {}
  void InitRootWidget() override {}
  void InitAvatar() override {}
};

std::string Global(const char* name) { return global::rscmgr->GetGlobal(name).c_str(); }

bool HasSearchPath(const std::string& path) {
  const qm::string resolved = core::FileMgr::GetResolvedPath(path.c_str());
  for (const auto& p : core::FileMgr::GetSearchPaths())
    if (p.path == resolved) return true;
  return false;
}

// The engine's own warnings (the file reader logs its reason besides).
int WarningsNaming(const std::string& text) {
  int n = 0;
  for (const filetest::LogLine& line : filetest::Logged())
    if (line.src == "shell" && line.msg.find(text) != std::string::npos) ++n;
  return n;
}

struct Row {
  const char* name;
  const char* ini;  // null: no config.ini
  std::vector<std::pair<const char*, std::string>> globals;  // "{H}", "{B}" stand for home and bundle
  const char* warning;                                        // a text one warning names, or null
};

std::string Expand(std::string text, const std::string& home, const std::string& bundle) {
  for (size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, home);
  for (size_t at; (at = text.find("{B}")) != std::string::npos;) text.replace(at, 3, bundle);
  return text;
}

TEST(ShellConfig, ReadConfigResolvesReferencesAndAddsSearchPaths) {
  filetest::TempDir t;
  const shelltest::EmptyBundle b = shelltest::UseEmptyBundle(t);
  const std::string &bundle = b.bundle, &home = b.home;
  BareEngine engine;
  ASSERT_EQ(engine.StartError(), "");
  filetest::CaptureLog();

  const Row rows[] = {
      {"the section is dropped, the later of two equal keys wins",
       "[one]\nkey1 = first\n[two]\nkey1 = second\n",
       {{"key1", "second"}, {"one:key1", ""}, {"two:key1", ""}},
       "app_data_root"},
      {"the home and a sub-path", "[s]\nkey2 = $(HOME)/x\n", {{"key2", "{H}/x"}}, nullptr},
      {"text around kept, only the first reference replaced",
       "[s]\nkey3 = pre $(HOME) mid $(HOME) post\n",
       {{"key3", "pre {H} mid $(HOME) post"}},
       nullptr},
      {"the bundle and the device", "[s]\nkey4 = $(BUNDLE_PATH)/packs:$(PHONEID)\n", {{"key4", "{B}/packs:device42"}},
       nullptr},
      {"no file: nothing from it", nullptr, {{"key5", ""}}, "config.ini"},
      {"a file the reader rejects", "[s]\nkey6 = 6\nthis line is no setting\n", {{"key6", ""}}, "config.ini"},
      {"the application data root", "[s]\napp_data_root = $(HOME)/Documents/data\n", {}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    filetest::Logged().clear();
    unlink((bundle + "/config.ini").c_str());
    if (r.ini) filetest::WriteFile(bundle + "/config.ini", r.ini);
    engine.ReadConfig();
    for (const auto& [name, value] : r.globals) EXPECT_EQ(Global(name), Expand(value, home, bundle)) << name;
    if (r.warning) {
      EXPECT_EQ(WarningsNaming(r.warning), 1) << r.warning;
    }
    EXPECT_TRUE(HasSearchPath(bundle + "/"));
    // An empty root adds no search path: "/" would open the whole file system.
    EXPECT_FALSE(HasSearchPath("/"));
  }
  EXPECT_TRUE(HasSearchPath(home + "/Documents/data/"));
  EXPECT_EQ(engine.ResolveVars("$(PHONEID)$(PHONEID)"), "device42$(PHONEID)");
}

}  // namespace
