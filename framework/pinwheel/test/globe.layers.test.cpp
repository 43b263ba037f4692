// The sample world's layers on the program's own frame loop: enabled on a
// settled globe, they load their headers and roots from the world's pack
// through the tile server without any camera move, and the globe settles
// again, a layer whose data set is missing included.
#include <gtest/gtest.h>

#include "framework/core/api/qmapi.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"

namespace {

TEST(GlobeLayers, EnabledOnASettledGlobeTheWorldsLayersLoadAndItSettlesAgain) {
  ASSERT_EQ(qmInit(), 1);
  const qmGlobeView view = {{10.0, 45.0, 20000000.0, 0.0, -90.0}, {10.0, 45.0}};
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  filetest::CaptureLog();

  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  struct Wanted {
    VectorLayer::LayerContainer* list;
    const char* name;
    size_t features;
    VectorLayer::Layer* layer;
  } wanted[] = {
      {&mgr.lines, "borders", 177, nullptr},
      {&mgr.areas, "countries", 177, nullptr},
      {&mgr.points, "ppl", 243, nullptr},
      {&mgr.points, "layer_550.points", 312, nullptr},
      {&mgr.points, "nosuch", 0, nullptr},
  };
  for (Wanted& w : wanted) {
    w.layer = w.list->create();
    w.layer->Bind(w.name);
    w.list->enable(w.layer);
  }
  EXPECT_EQ(qmGlobeFrameWanted(), 1);
  ASSERT_GT(qmGlobeSettle(2000, 60.0), 0) << "the globe did not settle with its layers";
  for (const Wanted& w : wanted) {
    SCOPED_TRACE(w.name);
    if (w.features == 0) {
      EXPECT_EQ(w.layer->GetState(), unsigned(VectorLayer::Layer::kHeaderRequested));
      continue;
    }
    EXPECT_EQ(w.layer->GetState(), unsigned(VectorLayer::Layer::kReady));
    ASSERT_NE(w.layer->root, nullptr);
    EXPECT_EQ(w.layer->features.size(), w.features);
  }
  size_t missing = 0;
  for (const filetest::LogLine& l : filetest::Logged())
    if (l.src == "layer") {
      EXPECT_EQ(l.msg, "nosuch missing header!\n");
      ++missing;
    }
  EXPECT_EQ(missing, 1u);

  // Settled: nothing drawn or asked for over a quiet second.
  qmGlobeIdleStats idle;
  qmGlobeIdle(1.0, &idle);
  EXPECT_EQ(idle.rendered, 0u);
  EXPECT_EQ(idle.requests, 0u);

  for (Wanted& w : wanted) {
    w.list->disable(w.layer);
    w.layer->Bind(nullptr);
  }
  qmGlobeStop();
}

}  // namespace
