// The planet's drawing front on a real node: a child drawn with its
// parent's imagery tile samples the child's part of it, through the pooled
// texture and vertex buffer; the draw is counted; InitGL makes the full
// renderer current and the simple one on request.
#include "quillmoor/client/planet/planet.drawing.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/opengl/texture.unit.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"
#include "quillmoor/client/planet/terrain.renderer.h"
#include "quillmoor/client/planet/active.resources.h"

namespace {

base::Node* MakeENode() { return mem::make<base::ENode>(); }

Vector3<double> Normal(const Vector3<double>& v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vector3<double>(v.x / l, v.y / l, v.z / l);
}
Vector3<double> Cross(const Vector3<double>& a, const Vector3<double>& b) {
  return Vector3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double Dot(const Vector3<double>& a, const Vector3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// World to eye for an eye at `eye` looking at `target`.
Matrix44<double> LookAt(const Vector3<double>& eye, const Vector3<double>& target) {
  const Vector3<double> z = Normal(Vector3<double>(eye.x - target.x, eye.y - target.y, eye.z - target.z));
  const Vector3<double> up = std::fabs(z.y) < 0.9 ? Vector3<double>(0, 1, 0) : Vector3<double>(1, 0, 0);
  const Vector3<double> x = Normal(Cross(up, z));
  const Vector3<double> y = Cross(z, x);
  return Matrix44<double>(x.x, x.y, x.z, -Dot(x, eye), y.x, y.y, y.z, -Dot(y, eye), z.x, z.y, z.z, -Dot(z, eye), 0, 0,
                          0, 1);
}

class Drawing : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  }
};

TEST_F(Drawing, AChildDrawnWithItsParentsTileShowsItsPartOfIt) {
  base::NodeMgr mgr(32, 32, 32, MakeENode);
  base::ENode::m_nodemgr = &mgr;
  base::ENode::Initialize();
  PlanetDrawing drawing;
  ASSERT_TRUE(drawing.InitGL(false));
  {
    base::ENode root;
    root.setup_root();
    root.SetStacks();
    root.create_children();
    // Flat terrain and a tile of four colours on the root.
    auto* terrain = mem::make<base::ENode::PostProcessor>(&root, 2u, true);
    terrain->m_range = Range<double>(0, 0);
    terrain->m_eif.Set(4, false, false);
    terrain->Complete(3);
    mem::_do_free(terrain);
    auto* imagery = mem::make<base::ENode::PostProcessor>(&root, 1u, false);
    imagery->m_eif.Set(1, false, false);
    imagery->m_image.Create(base::ImageryImage);
    const unsigned char colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}};
    for (unsigned r = 0; r < 256; ++r)
      for (unsigned c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) imagery->m_image.Map(r)[c * 3 + k] = colours[(r >= 128 ? 2 : 0) + (c >= 128)][k];
    imagery->Complete(3);
    mem::_do_free(imagery);
    root.BranchReset();
    root.BranchUpdate(0.0);

    // The grandchildren: each samples a part of the tile in both directions.
    std::vector<base::ENode*> nodes;
    for (unsigned i = 0; i < root.get_child_count(); ++i) {
      base::ENode* child = static_cast<base::ENode*>(root.m_children[i]);
      child->SetStacks();
      child->BranchCopyFromParent();
      child->BranchUpdate(0.0);
      child->create_children();
      for (unsigned j = 0; j < child->get_child_count(); ++j) nodes.push_back(static_cast<base::ENode*>(child->m_children[j]));
    }
    ASSERT_GE(nodes.size(), 4u);
    std::set<const unsigned char*> seen;
    for (base::ENode* child : nodes) {
      child->SetStacks();
      child->BranchCopyFromParent();
      child->BranchUpdate(0.0);
      child->TransformVertices();
      ASSERT_EQ(child->m_nearest[0], &root) << "the node draws its grandparent's tile";
      ASSERT_NE(get_active_vb(child), nullptr) << "level " << int(child->m_level);

      // The texel under the node's centre: the tile spans the root's region,
      // west to east along s and south to north along t (image rows in upload order).
      const Vector2<double> mid = child->m_region.Center();
      const unsigned column = unsigned((mid.x + M_PI) / (2 * M_PI) * 256);
      const unsigned row = unsigned((mid.y + M_PI / 2) / M_PI * 256);
      const unsigned char* expected = colours[(row >= 128 ? 2 : 0) + (column >= 128)];
      seen.insert(expected);

      PlanetDrawing::SurfaceFrame frame;
      const Vector3<double> centre = Normal(child->m_centre);
      frame.eye = Vector4<double>(centre.x * 3, centre.y * 3, centre.z * 3, 1);
      frame.view = LookAt(frame.eye.xyz(), centre);
      frame.projection.perspective_projection3(60.0 * M_PI / 180.0, 1.0, 0.5);
      frame.view_projection = frame.projection * frame.view;
      gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
      gl->m_viewport->Clear(true, true, false);
      gl->m_texture_mgr->GetTextureUnit(0)->Activate();
      glBindTexture(GL_TEXTURE_2D, 0);  // only what the drawing binds may show
      opengl::TextureUnit::ForgetActiveBinding();
      drawing.BeginSurface(frame);
      PlanetDrawing::NodeFrame node_frame{0.0f, 7u, 0.04, Vector3<float>(0, 0, 1), nullptr, nullptr, {}};
      drawing.DrawNode(child, node_frame);
      drawing.EndSurface();
      EXPECT_EQ(drawing.m_draw_calls, 1u);
      EXPECT_EQ(drawing.m_indices, 2446u);
      gltest::ExpectNear(PixelAt(gltest::kWidth / 2, gltest::kHeight / 2), {expected[0], expected[1], expected[2], 255},
                         "child's centre");
    }
    EXPECT_EQ(seen.size(), 4u) << "every quarter of the tile was drawn";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    root.release_children(true);
    root.release_self(false);
  }
  base::ENode::m_nodemgr = nullptr;
}

TEST_F(Drawing, TheFullRendererIsCurrentUntilTheSimpleOneIsAskedFor) {
  PlanetDrawing drawing;
  ASSERT_TRUE(drawing.InitGL(true));
  EXPECT_TRUE(drawing.FullRendererCurrent());
  EXPECT_TRUE(drawing.m_terrain_renderer_full->m_flags & IRendererTerrain::kFog);
  EXPECT_EQ(drawing.m_grid.index_count, 2446u);
  drawing.SetRenderMode(false);
  EXPECT_FALSE(drawing.FullRendererCurrent());
  // The simple renderer's sky ignores the sun; the halo is not drawn with it.
  drawing.RenderSky(Vector4<double>(1.0 + 30000 / 6372795.0, 0, 0, 1), Vector3<float>(-1, 0, 0));
  gltest::ExpectNear(PixelAt(3, 3), {128, 178, 255, 255}, "simple: daylight sky at night");
  drawing.SetRenderMode(true);
  drawing.RenderSky(Vector4<double>(1.0 + 30000 / 6372795.0, 0, 0, 1), Vector3<float>(-1, 0, 0));
  gltest::ExpectNear(PixelAt(3, 3), {0, 0, 0, 255}, "full: night sky");
  drawing.RenderSky(Vector4<double>(0, 1.0 + 30000 / 6372795.0, 0, 1), Vector3<float>(0, 1, 0));
  gltest::ExpectNear(PixelAt(3, 3), {128, 178, 255, 255}, "full: sun overhead");
}

}  // namespace
