// The configuration's "render_mode" as the engine hands it to the real
// planet when the coverage map arrives: unset reads as 0, the simple
// renderer; "2" is a mode other than 0, the full one. The sample world sets
// 1, so each case starts on a copy of its bundle with its own config.ini.
// One engine a process: each case runs in its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/shell/app.driver.h"
#include "framework/pinwheel/shell/test/sample.world.env.h"
#include "quillmoor/client/planet/planet.h"

namespace {

namespace fs = std::filesystem;

// The sample world's bundle in `folder`, its entries linked, its config.ini
// written with "render_mode" set to `mode` (no line when empty).
void BundleWithRenderMode(const std::string& folder, const std::string& mode) {
  for (const fs::directory_entry& e : fs::directory_iterator(QM_WORLD_BUNDLE))
    if (e.path().filename() != "config.ini") fs::create_symlink(e.path(), fs::path(folder) / e.path().filename());
  std::ifstream in(std::string(QM_WORLD_BUNDLE) + "/config.ini");
  std::ofstream out(folder + "/config.ini");
  bool had = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("render_mode", 0) == 0) {
      had = true;
      if (!mode.empty()) out << "render_mode = " << mode << "\n";
    } else {
      out << line << "\n";
    }
  }
  ASSERT_TRUE(had) << "the sample world sets render_mode";
}

// Starts the engine on that bundle, sets the planet's renderer to the other
// one than expected before the coverage map arrives, and reports whether the
// full renderer is current once the map has come.
void ExpectFullRendererAfterTheMap(const std::string& mode, bool full) {
  filetest::TempDir home, bundle;
  BundleWithRenderMode(bundle.path(), mode);
  shelltest::UseWorld(home.path().c_str(), bundle.path().c_str());
  auto engine = std::make_unique<QuillmoorEngine>();
  ASSERT_EQ(engine->StartError(), "");
  std::string error;
  ASSERT_TRUE(shell::StartHeadless(*engine, error)) << error;
  ASSERT_EQ(engine->StackManager(), nullptr) << "the map came before the renderer was set";
  global::active_planet->m_drawing.SetRenderMode(!full);
  for (int ticks = 0; ticks < 3000 && !engine->StackManager(); ++ticks) shell::Tick(*engine);
  ASSERT_NE(engine->StackManager(), nullptr) << "no coverage map arrived";
  EXPECT_EQ(global::active_planet->m_drawing.FullRendererCurrent(), full) << "render_mode \"" << mode << "\"";
  // The tile server's threads stop before the process ends; they are still
  // loading the start's tiles.
  engine->Framework()->Send("exit");
}

TEST(ShellRenderMode, UnsetIsZeroTheSimpleRenderer) { ExpectFullRendererAfterTheMap("", false); }

TEST(ShellRenderMode, TwoIsNotZeroTheFullRenderer) { ExpectFullRendererAfterTheMap("2", true); }

}  // namespace
