// Picking on the offscreen device: answers checked against the colours the
// frame shows (the GL rasteriser is the oracle), the frame left unchanged,
// the 255 values the stencil can name, several picks in one frame, a pick
// made while a frame is drawn, and picks that cannot be answered. Each case
// opens the offscreen view in a process of its own, so related checks share
// one case.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/gl.mesh.h"

namespace {

using gltest::DrainGlErrors;

// Answers in the order the callbacks came.
struct Answers {
  std::vector<std::pair<uint64_t, int32_t>> got;
  bool queues_empty_when_called = true;
};
Answers* g_answers = nullptr;
SceneGraph* g_graph = nullptr;
void Record(uint64_t handle, int32_t node) {
  g_answers->got.push_back({handle, node});
  if (!g_graph->m_drawn.empty() || !g_graph->m_opaque.empty()) g_answers->queues_empty_when_called = false;
}

class ScenePick : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    graph = new SceneGraph;
    g_graph = graph;
    g_answers = &answers;
    planet.Setup(0, 0, 3.0, 0, 0, 0, 53, 1.0, 0, 0, 0.01, INFINITY);
  }
  void TearDown() override {
    delete graph;
    g_graph = nullptr;
  }
  // An empty graph and no answers, on the same view.
  void Fresh() {
    delete graph;
    graph = new SceneGraph;
    g_graph = graph;
    answers = Answers();
  }

  // A screen-space square of flat colour centred at (x, y) pixels.
  uint32_t Overlay(double x, double y, double half_w, double half_h, double z, const Vector4<float>& colour) {
    TriangleMesh mesh = scenetest::Square(colour);
    mesh.m_local.scale(Vector4<double>(half_w, half_h, 1, 1));
    const uint32_t id = graph->AddTriangleMesh(mesh, 0, true);
    static_cast<SceneNode*>(graph->GetSceneNode(id))->m_local =
        Matrix44<double>::create_translate(Vector3<double>(x, y, z));
    return id;
  }

  // `during` runs after the frame has begun.
  void Frame(const std::function<void()>& during = nullptr) {
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 0));
    gl->m_viewport->SetClearStencil(0);
    gl->m_viewport->Clear(true, true, true);
    graph->PreRender(planet, Vector2<double>(0, 0), nullptr, nullptr);
    if (during) during();
    graph->RenderOpaque();
    graph->RenderTranslucent();
    graph->RenderOrthographic();
    graph->PostRender();
  }

  std::vector<unsigned char> Screen() {
    std::vector<unsigned char> pixels(gltest::kWidth * gltest::kHeight * 4);
    glReadPixels(0, 0, gltest::kWidth, gltest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  SceneGraph* graph = nullptr;
  Answers answers;
  base::Camera planet;
};

TEST_F(ScenePick, EachPointNamesTheMeshItsPixelShowsAndNoneBeyondTheStencilsRange) {
  const Vector4<float> colours[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
  std::map<std::vector<int>, int32_t> by_colour{{{0, 0, 0, 0}, -1}};
  const double place[5][5] = {{20, 20, 15, 10, 0.1}, {30, 28, 12, 14, 0.5}, {40, 40, 18, 9, 0.3},
                              {25, 44, 8, 16, 0.9}, {45, 18, 10, 10, 0.7}};
  for (int i = 0; i < 5; ++i) {
    const double* p = place[i];
    const uint32_t id = Overlay(p[0], p[1], p[2], p[3], p[4], colours[i]);
    by_colour[{int(colours[i].x * 255), int(colours[i].y * 255), int(colours[i].z * 255), 255}] = int32_t(id);
  }
  Frame();
  const std::vector<unsigned char> unpicked = Screen();
  std::vector<int32_t> shown;
  uint64_t handle = 0;
  for (int gy = 0; gy < 16; ++gy)
    for (int gx = 0; gx < 16; ++gx) {
      const int x = gx * 4 + 2, y = gy * 4 + 2;
      const std::vector<int> p = PixelAt(x, y);
      ASSERT_EQ(by_colour.count(p), 1u) << "an unexpected colour at " << x << "," << y;
      shown.push_back(by_colour[p]);
      graph->Pick(Vector2<int>(x, y), Record, handle++);
    }
  EXPECT_TRUE(answers.got.empty());  // nothing before the frame
  EXPECT_TRUE(graph->IsPickPending());
  Frame();
  EXPECT_FALSE(graph->IsPickPending());
  ASSERT_EQ(answers.got.size(), shown.size());
  int hits = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(answers.got[i].first, i);
    EXPECT_EQ(answers.got[i].second, shown[i]) << "grid point " << i;
    hits += shown[i] >= 0;
  }
  EXPECT_GT(hits, 50);
  EXPECT_LT(hits, 256);
  EXPECT_TRUE(answers.queues_empty_when_called);
  EXPECT_EQ(graph->m_last_picked, shown.back());
  // The picked frame looks exactly like the frame without a pick.
  EXPECT_TRUE(Screen() == unpicked);
  EXPECT_EQ(DrainGlErrors(), "");

  // The stencil names 255 instances; later ones must never be taken for
  // another node.
  Fresh();
  std::vector<uint32_t> ids;
  std::vector<Vector2<int>> at;
  for (int i = 0; i < 300; ++i) {
    const int x = (i % 30) * 2 + 1, y = (i / 30) * 2 + 1;
    // Drawn by z, largest first: instance i is the i-th drawn.
    ids.push_back(Overlay(x, y, 1.0, 1.0, 0.99 - i * 0.003, Vector4<float>(1, 1, 1, 1)));
    at.push_back(Vector2<int>(x, y));
  }
  for (int i = 0; i < 300; ++i) graph->Pick(at[i], Record, i);
  Frame();
  ASSERT_EQ(answers.got.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(answers.got[i].first, uint64_t(i));
    EXPECT_EQ(answers.got[i].second, i < 255 ? int32_t(ids[i]) : -1) << "instance " << i;
  }
  EXPECT_EQ(DrainGlErrors(), "");
}

TEST_F(ScenePick, PicksAreEachAnsweredOnceByTheFrameArmedForThemOrAtOnceWhenTheyCannotBe) {
  const uint32_t left = Overlay(16, 32, 10, 10, 0.5, Vector4<float>(1, 0, 0, 1));
  const uint32_t right = Overlay(48, 32, 10, 10, 0.5, Vector4<float>(0, 1, 0, 1));
  graph->Pick(Vector2<int>(16, 32), Record, 7);
  graph->Pick(Vector2<int>(48, 32), Record, 8);
  Frame();
  Frame();  // a second frame answers nothing again
  ASSERT_EQ(answers.got.size(), 2u);
  EXPECT_EQ(answers.got[0], (std::pair<uint64_t, int32_t>(7, int32_t(left))));
  EXPECT_EQ(answers.got[1], (std::pair<uint64_t, int32_t>(8, int32_t(right))));

  // A pick made while a frame is drawn waits for the next frame: the
  // frame's stencil was cleared only under the picks it was armed with,
  // and elsewhere holds what the frame began with (0 here, the first drawn
  // instance's value, though nothing is drawn at that pixel).
  answers.got.clear();
  graph->Pick(Vector2<int>(16, 32), Record, 9);
  Frame([&] { graph->Pick(Vector2<int>(5, 60), Record, 10); });
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0], (std::pair<uint64_t, int32_t>(9, int32_t(left))));
  EXPECT_TRUE(graph->IsPickPending());
  Frame();
  ASSERT_EQ(answers.got.size(), 2u);
  EXPECT_EQ(answers.got[1], (std::pair<uint64_t, int32_t>(10, -1)));

  // Several picks at one pixel each get what lies there, a node or none,
  // and the read-back leaves no logic op on for the frames after it.
  answers.got.clear();
  for (uint64_t handle : {11, 12}) graph->Pick(Vector2<int>(48, 32), Record, handle);
  for (uint64_t handle : {13, 14}) graph->Pick(Vector2<int>(5, 60), Record, handle);
  Frame();
  ASSERT_EQ(answers.got.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(answers.got[i], (std::pair<uint64_t, int32_t>(11 + i, i < 2 ? int32_t(right) : -1)));
  EXPECT_EQ(glIsEnabled(GL_COLOR_LOGIC_OP), GL_FALSE);
  EXPECT_EQ(DrainGlErrors(), "");

  // Picks that cannot be answered get none at once.
  Fresh();
  Overlay(32, 32, 30, 30, 0.5, Vector4<float>(1, 0, 0, 1));
  for (Vector2<int> outside : {Vector2<int>(-1, 5), Vector2<int>(64, 5), Vector2<int>(5, 64)}) {
    graph->Pick(outside, Record, 1);
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got.back().second, -1);
    EXPECT_FALSE(graph->IsPickPending());
    answers.got.clear();
  }
  filetest::CaptureLog();
  graph->m_stencil_bits = [] { return 0; };
  graph->Pick(Vector2<int>(32, 32), Record, 2);
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].second, -1);
  EXPECT_FALSE(graph->IsPickPending());
  int warnings = 0;
  for (const filetest::LogLine& line : filetest::Logged()) warnings += line.msg.find("stencil bits") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
