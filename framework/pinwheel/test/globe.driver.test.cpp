// The globe started as the program starts it, driven in the framework's
// non-continuous run mode: frames run only while the client wants one, so a
// settled globe renders nothing and asks for no tile until the camera or the
// sun moves.
#include <gtest/gtest.h>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/globe.scene.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/planet/planet.h"

namespace {

struct Counts {
  unsigned rendered = 0, requests = 0;
};

Counts Now() {
  Counts c;
  qmGlobeFrameCounts(&c.rendered, &c.requests);
  return c;
}

TEST(GlobeDriver, ASettledGlobeRendersNothingUntilTheCameraOrTheSunMoves) {
  ASSERT_EQ(qmInit(), 1);
  const qmHandle ctx = qmCreateContext();
  qmGlobeView view = {{10.0, 45.0, 2000000.0, 0.0, -90.0}, {10.0, 45.0}};
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  ASSERT_EQ(qmGlobeStart(ctx, QM_WORLD_BUNDLE, settings, &view), 1);
  EXPECT_EQ(qmGlobeFrameWanted(), 1) << "nothing was drawn yet";

  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0) << "the globe did not settle";
  const Counts settled = Now();
  EXPECT_GT(settled.rendered, 0u);
  EXPECT_GT(settled.requests, 0u);
  EXPECT_EQ(qmGlobeFrameWanted(), 0);

  // A second without input: the driver sleeps through it, without a
  // single tick (nothing wakes it on a timer).
  qmGlobeIdleStats idle;
  qmGlobeIdle(1.0, &idle);
  EXPECT_EQ(idle.ticks, 0u);
  EXPECT_EQ(idle.woken, 0u) << "nothing changed";
  EXPECT_EQ(idle.rendered, 0u);
  EXPECT_EQ(idle.requests, 0u);

  // The sun alone: one frame, no tile.
  view.sun[0] = 60.0;
  ASSERT_EQ(qmGlobeSetView(&view), 1);
  EXPECT_EQ(qmGlobeFrameWanted(), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  EXPECT_EQ(Now().rendered, settled.rendered + 1);
  EXPECT_EQ(Now().requests, settled.requests);

  // The camera over another continent: frames and tiles until it settles again.
  view.camera[0] = 120.0;
  view.camera[1] = -25.0;
  ASSERT_EQ(qmGlobeSetView(&view), 1);
  EXPECT_EQ(qmGlobeFrameWanted(), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  EXPECT_GT(Now().requests, settled.requests);
  EXPECT_EQ(qmGlobeFrameWanted(), 0);

  // A refused view changes nothing.
  qmGlobeView bad = view;
  bad.camera[2] = -5.0;
  EXPECT_EQ(qmGlobeSetView(&bad), 0);
  EXPECT_EQ(qmGlobeFrameWanted(), 0);
  qmGlobeStop();
}

// The scene feeds the same watch: a marker placed or a pick armed wants a
// frame; a scene that stays as it is wants none.
TEST(GlobeDriver, SceneChangesAndPicksAskForAFrameAndNothingElse) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  qmGlobeView view = {{15.0, 48.0, 2000000.0, 0.0, -90.0}, {15.0, 40.0}};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  ASSERT_EQ(qmGlobeFrameWanted(), 0);
  const Counts before = Now();
  ASSERT_GE(qmGlobeAddMarker(16.37, 48.21, 0.0, 40000.0), 0);
  EXPECT_EQ(qmGlobeFrameWanted(), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  EXPECT_EQ(Now().rendered, before.rendered + 1);
  EXPECT_EQ(Now().requests, before.requests);

  qmGlobeIdleStats idle;
  qmGlobeIdle(0.4, &idle);
  EXPECT_EQ(idle.rendered, 0u);
  EXPECT_EQ(idle.requests, 0u);

  ASSERT_EQ(qmGlobePick(184, 459 - 224), 1);
  EXPECT_EQ(qmGlobeLastPicked(), -2);
  EXPECT_EQ(qmGlobeFrameWanted(), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  EXPECT_GT(qmGlobeLastPicked(), 0);
  EXPECT_EQ(qmGlobeFrameWanted(), 0);
  qmGlobeStop();
}

// Labels fade in over 2/3 s after they are placed: the globe keeps drawing
// until every label is fully shown, though the tiles are done sooner.
TEST(GlobeDriver, ANewViewSettlesOnlyOnceItsLabelsHaveFadedIn) {
  ASSERT_EQ(qmInit(), 1);
  const char* const settings[] = {"fade_time=0", nullptr};  // the three layers
  qmGlobeView view = {{10.0, 48.0, 2000000.0, 0.0, -90.0}, {10.0, 48.0}};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  const struct {
    double lon, lat;
  } places[] = {{2.35, 48.85}, {37.6, 55.75}};
  for (const auto& p : places) {
    view.camera[0] = p.lon;
    view.camera[1] = p.lat;
    ASSERT_EQ(qmGlobeSetView(&view), 1);
    ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
    const auto* labeler = static_cast<const client::PointLabeler*>(global::active_planet->m_pointlabeler);
    ASSERT_NE(labeler, nullptr);
    EXPECT_GT(labeler->CurrentCount(), 0u) << p.lon << ", " << p.lat << ": capitals in view";
    EXPECT_FALSE(labeler->IsFading()) << p.lon << ", " << p.lat << ": settled with a label still fading";
  }
  qmGlobeStop();
}

// The driver keeps its framework and tile server objects for the run: a
// flush of the main thread's autorelease pool between frames (the shell's
// tick does one) leaves the frames running.
TEST(GlobeDriver, AFlushOfTheMainThreadsPoolLeavesFramesRunning) {
  ASSERT_EQ(qmInit(), 1);
  const qmHandle ctx = qmCreateContext();
  const char* const settings[] = {"app_layers=none", "fade_time=0", nullptr};
  qmGlobeView view = {{10.0, 45.0, 2000000.0, 0.0, -90.0}, {10.0, 45.0}};
  ASSERT_EQ(qmGlobeStart(ctx, QM_WORLD_BUNDLE, settings, &view), 1);
  ASSERT_GT(qmGlobeSettle(20000, 60.0), 0);
  qmSend(ctx, ctx, QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
  const Counts before = Now();
  view.camera[0] = 11.0;
  ASSERT_EQ(qmGlobeSetView(&view), 1);
  EXPECT_GT(qmGlobeSettle(20000, 20.0), 0) << "the new view did not settle";
  EXPECT_GT(Now().rendered, before.rendered);
  qmGlobeStop();
}

}  // namespace
