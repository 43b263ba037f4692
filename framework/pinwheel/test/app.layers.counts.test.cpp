// What a settled frame with the application's three layers costs, counted
// on the real device: text rendered into label textures, draw calls,
// triangles and line vertices. Over the whole earth the few capital labels
// fit the label-texture cache, so settled frames render no text at all; the
// counts are printed for the record and held to bounds that catch a layer
// drawing per feature or per vertex instead of per tile.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/framework/font/font2d.h"
#include "framework/framework/opengl/opengl.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/test/globe.frames.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

const qmGlobeView kWholeEarth = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};

struct FrameCounts {
  opengl::OpenGL::DrawCounts draws;
  uint64_t text_renders = 0;
};

// The device of the running globe.
const opengl::OpenGL& Device() { return *dynamic_cast<const opengl::OpenGL*>(global::gl); }

// One frame as the program runs it, whether or not the globe wants one.
FrameCounts Frame(qmObject framework) {
  const uint64_t texts = font::Font2D::TextRenders();
  qmCall(framework, "update", "");
  qmCall(framework, "runOnce", "");
  FrameCounts counts;
  counts.draws = Device().LastFrameCounts();
  counts.text_renders = font::Font2D::TextRenders() - texts;
  return counts;
}

// Two settled frames with the layers, then one without them: the layers'
// own cost is the difference.
TEST(AppLayersCounts, SettledWholeEarthFramesRenderNoTextAndDrawPerTile) {
  ASSERT_EQ(qmInit(), 1);
  const char* const layers[] = {"app_layers=borders,ppl,layer_550.points", nullptr};
  ASSERT_EQ(qmGlobeStart(qmCreateContext(), QM_WORLD_BUNDLE, layers, &kWholeEarth), 1);
  globetest::SettledFrame();
  const qmObject framework = qmMakeObject(qmClassId("qmFramework"));
  ASSERT_TRUE(framework.handle);
  ASSERT_TRUE(dynamic_cast<const opengl::OpenGL*>(global::gl)) << "the globe runs on the real device";
  const uint64_t texts_before = font::Font2D::TextRenders();
  ASSERT_GT(texts_before, 0u) << "the labels were rendered once";
  const FrameCounts first = Frame(framework), second = Frame(framework);
  EXPECT_EQ(first.text_renders, 0u);
  EXPECT_EQ(second.text_renders, 0u);
  // A settled view draws the same thing each frame.
  EXPECT_EQ(first.draws.draw_calls, second.draws.draw_calls);
  EXPECT_EQ(first.draws.triangles, second.draws.triangles);
  EXPECT_EQ(first.draws.line_vertices, second.draws.line_vertices);

  auto* labeler = static_cast<client::PointLabeler*>(global::active_planet->m_pointlabeler);
  ASSERT_NE(labeler, nullptr);
  size_t shown = 0;
  labeler->ForEachCurrent([&](const PointLabel& l) { shown += l.fade > 0; });
  std::printf("whole earth, three layers: %u draw calls, %u triangles, %u line vertices, %zu labels, %llu texts\n",
              second.draws.draw_calls, second.draws.triangles, second.draws.line_vertices, shown,
              static_cast<unsigned long long>(second.text_renders));
  EXPECT_GT(shown, 0u);
  EXPECT_LE(shown, 8u) << "at most eight labels over the whole earth";
  // The borders: about 10,600 vertices in the world, half of them facing
  // the camera, drawn as line pairs (each inner vertex twice) by at most a
  // few passes.
  EXPECT_GT(second.draws.line_vertices, 2000u) << "the borders are drawn";
  EXPECT_LT(second.draws.line_vertices, 4 * 2 * 10600u);

  // The bare globe's frame at the same view: the layers disabled, the
  // camera moved by a hair for a new settled frame.
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  const std::vector<VectorLayer::Layer*> lines = mgr.lines.enabled(), points = mgr.points.enabled();
  ASSERT_EQ(lines.size() + points.size(), 3u);
  for (VectorLayer::Layer* l : lines) mgr.lines.disable(l);
  for (VectorLayer::Layer* l : points) mgr.points.disable(l);
  qmGlobeView nudged = kWholeEarth;
  nudged.camera[0] += 1e-7;
  ASSERT_EQ(qmGlobeSetView(&nudged), 1);
  globetest::SettledFrame();
  const FrameCounts bare = Frame(framework);
  std::printf("whole earth, bare globe: %u draw calls, %u triangles, %u line vertices\n", bare.draws.draw_calls,
              bare.draws.triangles, bare.draws.line_vertices);
  EXPECT_EQ(bare.draws.line_vertices, 0u);
  EXPECT_EQ(bare.text_renders, 0u);
  ASSERT_GE(second.draws.draw_calls, bare.draws.draw_calls);
  const unsigned layer_calls = second.draws.draw_calls - bare.draws.draw_calls;
  // The borders go per tile and pass, the labels per part: far fewer draw
  // calls than the world's 177 countries or its 555 places.
  EXPECT_GE(layer_calls, shown) << "each label shown is a draw";
  EXPECT_LE(layer_calls, 2 * 8 + 4 * bare.draws.draw_calls);
  qmGlobeStop();
}

}  // namespace
