// Real models drawn by the scene graph alone on the offscreen device
// (320 x 460, over black): each placed 100 m ahead of a fixed camera 1000 m
// over (0, 0) looking north, turned to show three sides, and compared with
// an expected image a person looked at (QM_UPDATE_EXPECTED=1 rewrites it).
// The spider shows its four textures (its legs in drkwood2's brown, found
// through the ".\" names beside the OBJ), the light cycle its materials told
// apart, the bunny its silhouette under the sun's light.
//
// Tolerance. No pixel differs between repeated runs here (llvmpipe, Mesa
// 22.3). The allowance is the globe's render tests': 4 of 255 per pixel for
// rounding in texture filtering and lighting, and a 0.2 % share of
// silhouette pixels a rasteriser's coverage rule may decide either way.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/framework/test/render.compare.h"
#include "framework/framework/window/gl.view.egl.h"
#include "quillmoor/scenegraph/model.object.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

const double kMetre = 1.0 / 6372795.0;
const rendertest::Tolerance kTolerance = {4, 0.002};

struct Shown {
  const char* image;
  const char* package;
  std::vector<std::string> files;  // the OBJ first
  double metres_per_unit;
  double turn_degrees;   // about the up axis, from facing the camera
  bool z_up;             // the file's up axis is z (else y)
};

class ModelRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qmGLViewCreate(0, 0), 1) << qmGLViewError();
    gltest::BindDeviceToView();
    global::gl->m_viewport->SetWindow(AABR<int>(0, 0, QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT));
    qmInit();
    qmInitScenegraph();
    graph = g_pSceneGraph;
    ASSERT_NE(graph, nullptr);
    graph->SetCameraPose(Vector3<double>(0, 0, 1 + 1000 * kMetre), Vector3<double>(0, 0, 0));
    graph->UpdateCamera(0.0);
  }

  // Loads the model from a temporary folder and stands it 100 m ahead of
  // the camera, its up axis the camera's.
  uint32_t Place(const Shown& s) {
    modeltest::CopyModel(s.package, s.files, dir.path());
    Object3D* model = mem::make<Object3D>();
    model->Setup(dir / s.files[0].substr(0, s.files[0].size() - 4));
    EXPECT_TRUE(model->IsLoaded());
    const uint32_t id = model->IsLoaded() ? model->SendToSceneGraph(0, false) : SceneGraph::kNoNode;
    model->Release();  // the node keeps its own reference
    if (!graph->GetSceneNode(id)) {
      ADD_FAILURE() << "the model was not placed";
      return id;
    }

    const base::Camera& c = graph->m_view_camera;
    Matrix44<double> m = c.m_frame;
    m.set_col(3, Vector4<double>(c.m_position.xyz() + c.m_direction.xyz().normalized() * (100 * kMetre), 1));
    const double turn = s.turn_degrees * M_PI / 180.0;
    Matrix44<double> yaw = Matrix44<double>();
    yaw.set_col(0, Vector4<double>(std::cos(turn), 0, -std::sin(turn), 0));
    yaw.set_col(2, Vector4<double>(std::sin(turn), 0, std::cos(turn), 0));
    Matrix44<double> up = Matrix44<double>();
    if (s.z_up) {  // file z to up, file y toward the camera's back
      up.set_col(1, Vector4<double>(0, 0, -1, 0));
      up.set_col(2, Vector4<double>(0, 1, 0, 0));
    }
    Matrix44<double> scale = Matrix44<double>();
    scale.scale(Vector4<double>(s.metres_per_unit * kMetre, s.metres_per_unit * kMetre, s.metres_per_unit * kMetre, 1));
    graph->GetSceneNode(id)->m_orientation.m_matrix = m * yaw * up * scale;
    graph->Changed();
    return id;
  }

  rendertest::Frame Draw() {
    global::gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
    global::gl->m_viewport->SetClearDepth(1.0f);
    global::gl->m_viewport->Clear(true, true, true);
    base::Camera planet;
    // The sun east, south (behind the camera) and high: three sides lit.
    graph->PreRender(planet, Vector2<double>(30, -20), nullptr, nullptr);
    graph->RenderOpaque();
    graph->RenderTranslucent();
    graph->RenderOrthographic();
    graph->PostRender();
    std::vector<unsigned char> rgba(size_t(QM_GL_VIEW_WIDTH) * QM_GL_VIEW_HEIGHT * 4);
    glReadPixels(0, 0, QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(gltest::DrainGlErrors(), "");
    return rendertest::FrameFromBottomUp(rgba.data(), QM_GL_VIEW_WIDTH, QM_GL_VIEW_HEIGHT);
  }

  filetest::TempDir dir;
  SceneGraph* graph = nullptr;
};

// One process for the three: the view and the device are set up once.
TEST_F(ModelRender, SpiderLightCycleAndBunny) {
  const Shown shown[] = {
      {"model_spider",
       "assimp-testmodels",
       {"spider.obj", "spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg", "wal67ar_small.jpg",
        "wal69ar_small.jpg"},
       0.3,
       30,
       false},
      {"model_lightcycle", "gltron", {"lightcycle-low.obj", "lightcycle.mtl"}, 5.0, 60, true},
      {"model_bunny", "glmark2-data", {"bunny.obj"}, 24.0, 20, false},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.image);
    const uint32_t id = Place(s);
    EXPECT_TRUE(rendertest::MatchesExpected(Draw(), s.image, kTolerance));
    graph->RemoveNode(id);
  }
}

}  // namespace
