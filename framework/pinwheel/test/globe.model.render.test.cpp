// Models placed on the globe as the program's --model places them: a light
// cycle from its OBJ file (copied from the source cache into a temporary
// folder, where its cache is written), one model unit a kilometre, standing
// on the sample world's Alps under a low camera, compared with an expected
// image a person looked at; and the two refusals that only the scene graph
// can make, which leave nothing in the scene.
//
// Tolerance as for the globe's own render tests (globe.render.test.cpp): no
// pixel differs between repeated runs here; 4 of 255 per pixel and a 0.2 %
// share of edge pixels allow for another Mesa release.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/globe.scene.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

const rendertest::Tolerance kTolerance = {4, 0.002};
// From the south, 20 km up, looking a little down toward the model 28 km
// north of the camera.
const qmGlobeView kView = {{10.0, 45.75, 20000.0, 0.0, -20.0}, {10.0, 40.0}};

TEST(GlobeModel, TheLightCycleStandsWhereItWasPlacedAndRefusalsLeaveNothing) {
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", {"lightcycle-low.obj", "lightcycle.mtl"}, dir.path());
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &kView), 1);

  const std::string name = dir / "lightcycle-low";
  const int first = qmGlobePlaceModel(name.c_str(), "lightcycle-low.obj", 10.0, 46.0, 5000.0, 30.0, "kilometer");
  ASSERT_GT(first, 0);
  const rendertest::Frame placed = globetest::SettledFrame();
  EXPECT_TRUE(rendertest::MatchesExpected(placed, "globe_model_lightcycle_kilometer", kTolerance));
  EXPECT_TRUE(filetest::Exists(name + ".model")) << "no cache beside the OBJ file";

  // An unknown unit and a file that gives no model: refused, and the next
  // frame is the same picture.
  filetest::WriteFile(dir / "empty.obj", "");
  const std::string empty = dir / "empty";
  const struct {
    const char* name;
    const char* unit;
  } refused[] = {{name.c_str(), "furlong"}, {empty.c_str(), "meter"}};
  for (const auto& r : refused)
    EXPECT_EQ(qmGlobePlaceModel(r.name, r.name, 10.0, 46.0, 5000.0, 0.0, r.unit), -1) << r.name << " " << r.unit;
  ASSERT_GE(qmGlobeSettle(20000, 120.0), 0);
  const rendertest::Frame after = globetest::CapturedFrame();
  EXPECT_TRUE(rendertest::MatchesExpected(after, "globe_model_lightcycle_kilometer", {0, 0.0}));
  // The refused model's node ids are free again: the next model, behind
  // the camera, takes those right after the first's node and three meshes.
  EXPECT_EQ(qmGlobePlaceModel(name.c_str(), "lightcycle-low.obj", 10.0, 45.5, 5000.0, 0.0, "meter"), first + 4);
  qmGlobeStop();
}

// A model in a folder the program cannot write draws all the same; only the
// cache is missing, and its failure is logged. Run as an unprivileged user
// (root writes anywhere), on a copy of the world that user may read.
TEST(GlobeModel, AModelWhoseCacheCannotBeWrittenStillDraws) {
  namespace fs = std::filesystem;
  filetest::TempDir dir, shared;
  modeltest::CopyModel("gltron", {"lightcycle-low.obj", "lightcycle.mtl"}, dir.path());
  dir.ShareWithOthers();
  shared.ShareWithOthers();
  const std::string world = shared / "world";
  fs::copy(QM_WORLD_BUNDLE, world, fs::copy_options::recursive);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(world))
    fs::permissions(e.path(), fs::perms::others_read | (e.is_directory() ? fs::perms::others_exec : fs::perms::none),
                    fs::perm_options::add);
  fs::permissions(world, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const int status = filetest::RunUnprivileged([&] {
    filetest::CaptureLog();
    ASSERT_EQ(qmInit(), 1);
    const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
    ASSERT_EQ(qmGlobeStart(qmCreateContext(), world.c_str(), settings, &kView), 1);
    const std::string name = dir / "lightcycle-low";
    EXPECT_GT(qmGlobePlaceModel(name.c_str(), "lightcycle-low.obj", 10.0, 46.0, 5000.0, 30.0, "kilometer"), 0);
    EXPECT_TRUE(rendertest::MatchesExpected(globetest::SettledFrame(), "globe_model_lightcycle_kilometer", kTolerance));
    EXPECT_TRUE(filetest::LoggedContaining(name + ".model failed to save.\n"));
    qmGlobeStop();
  });
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(filetest::Exists(dir / "lightcycle-low.model"));
}

}  // namespace
