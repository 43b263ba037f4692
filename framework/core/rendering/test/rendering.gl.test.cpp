// The rendering helpers drawing on the offscreen device: boxes filled and
// outlined, label quads blended or opaque, spheres through the solid renderer.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/global.h"
#include "framework/core/rendering/quad.renderer.h"
#include "framework/core/rendering/render.box.h"
#include "framework/core/rendering/solid.renderer.h"
#include "framework/core/rendering/sphere.generator.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/texture.h"
#include "interfaces/labeler.h"

namespace {

using gltest::ExpectNear;

// Every test on this fixture starts from an opaque blue frame, so {0, 0, 255, 255} in the checks
// means that nothing was drawn there. The blend function set here is the one the blended draws are
// measured against.
class Helpers : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 1, 1));
    gl->m_viewport->Clear(true, true, false);
    gl->m_blend->SetFunction(6, 7);
  }
};

TEST(RenderBoxMatrix, CarriesTheCubeOntoTheBox) {
  core::RenderBox boxes;  // no device: nothing to draw, matrices all the same
  AABB<double> box;
  box.min = Vector3<double>(0, 0, 0);
  box.max = Vector3<double>(2, 4, 6);
  // The matrix scales the cube from -1..1 to half the box's size and moves it to the box's centre.
  // In y the box runs from 0 to 4, which gives scale 2 and offset 2.
  boxes.Add(box, Matrix44<double>());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const Matrix44<double>& m = boxes.Boxes()[0];
  // One array serves both checks: with its minimum at the origin, the box has a centre equal to
  // its half size, so the diagonal and the translation column hold the same numbers.
  const double expected[4] = {1, 2, 3, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m(i, i), expected[i]) << i;
  for (int r = 0; r < 4; ++r) EXPECT_EQ(m(r, 3), expected[r]) << r;
  boxes.Reset();
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(Helpers, BoxFillAndOutlineByTheirAlpha) {
  core::RenderBox boxes;
  AABB<double> box;
  box.min = Vector3<double>(-0.5, -0.5, -0.5);
  box.max = Vector3<double>(0.5, 0.5, 0.5);
  boxes.Add(box, Matrix44<double>());
  // The first colour is the outline's and the second the fill's; each is drawn according to its
  // own alpha.
  boxes.Render(Matrix44<double>(), Vector4<float>(1, 1, 1, 0), Vector4<float>(1, 0, 0, 0));
  ExpectNear(PixelAt(32, 32), {0, 0, 255, 255}, "alpha 0: nothing drawn");
  boxes.Render(Matrix44<double>(), Vector4<float>(1, 1, 1, 0), Vector4<float>(1, 0, 0, 0.5f));
  // Red is 0.5 x 255 = 128, blue keeps the other half, and alpha is 0.5 x 0.5 + 1 x 0.5 = 0.75, or
  // 191. A second blended face would bring red to 191, so this also shows that a single layer of
  // the box reaches the pixel.
  ExpectNear(PixelAt(32, 32), {128, 0, 128, 191}, "half red over blue");
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);  // blending only for the draw
  // Now the fill is off and the outline opaque, so the inside has to keep the colour of the draw
  // before.
  boxes.Render(Matrix44<double>(), Vector4<float>(1, 1, 1, 1), Vector4<float>(0, 0, 0, 0));
  // The right edge of the box lies on x = 48 in the window; the line takes
  // one of the columns beside it.
  bool edge = false;
  for (int x = 46; x <= 49; ++x) edge |= PixelAt(x, 32) == std::vector<int>{255, 255, 255, 255};
  EXPECT_TRUE(edge) << "outline on the right edge";
  ExpectNear(PixelAt(40, 32), {128, 0, 128, 191}, "inside: the earlier fill");
  // Depth writes must be on again after the draws: while the mask is off, clearing the depth
  // buffer has no effect either.
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
}

TEST_F(Helpers, SphereThroughTheSolidRenderer) {
  core::SphereGenerator sphere;
  ASSERT_TRUE(sphere.Build(2, 1.0f));
  IBufferObject* vertices = gl->CreateBufferObject();
  IBufferObject* triangles = gl->CreateBufferObject();
  // 16 bytes are one position: four floats, with the radius in w.
  vertices->Setup(3, sphere.m_vertex_count * 16, sphere.m_positions);
  // The generator's own indices describe wire-frame lines. For a solid sphere the positions are
  // taken in their stored order, 0, 1, 2 and so on, six to a quad as two triangles.
  std::vector<uint16_t> order(sphere.m_vertex_count);
  for (unsigned i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
  triangles->Setup(3, static_cast<unsigned>(order.size() * 2), order.data());
  core::SolidRenderer::vColor = Vector4<float>(0, 1, 0, 1);
  Matrix44<float> half;
  half(0, 0) = half(1, 1) = half(2, 2) = 0.5f;  // radius 0.5 on screen: 16 px
  core::SolidRenderer::mViewProj = half;
  // With culling off, the result does not depend on which way the triangles turn.
  gl->m_rasterizer->SetFaceCull(false);
  core::SolidRenderer::RenderIndexed(vertices, triangles, sphere.m_vertex_count, 4);  // w = radius 1
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "centre");
  // Row 46 is 14 px from the centre and row 50 is 18, either side of the 16 px radius. The
  // diagonal point (44, 44) is about 17 px away: a square of half side 16 would cover it, a disc
  // does not.
  ExpectNear(PixelAt(32, 46), {0, 255, 0, 255}, "inside the rim");
  ExpectNear(PixelAt(32, 50), {0, 0, 255, 255}, "outside the rim");
  ExpectNear(PixelAt(44, 44), {0, 0, 255, 255}, "outside, diagonal");
  delete vertices;
  delete triangles;
}

TEST_F(Helpers, LabelQuadBlendedOrOpaque) {
  // A 2 x 2 label texture: white at the bottom row, black on top.
  image::Image picture;
  ASSERT_TRUE(picture.Create(image::ImageInfo(2, 2, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)));
  std::memset(picture.Map(0), 255, 8);
  std::memset(picture.Map(1), 0, 8);
  ITextureObject* texture = gl->m_texture_mgr->CreateTextureObject();
  texture->Load(picture, 0, 0);

  ILabelRenderer label;
  label.CreateDefault();
  EXPECT_EQ(label.corners[2], Vector4<float>(1, 1, 0, 1));
  label.SetVx(AABR<float>(-0.5f, -0.5f, 0.5f, 0.5f));
  // Corner 1 is the lower right one, taking its x from the rectangle's maximum and its y from the
  // minimum; corner 2 is the upper right.
  EXPECT_EQ(label.corners[1], Vector4<float>(0.5f, -0.5f, 0, 1));
  core::QuadRenderer::Render(&label);  // no texture: nothing
  ExpectNear(PixelAt(32, 32), {0, 0, 255, 255}, "no texture");

  label.texture = texture;
  label.foreground = Vector4<float>(1, 1, 0, 1);
  label.background = Vector4<float>(0, 0, 0, 0);
  label.flags = 0;
  core::QuadRenderer::Render(&label);
  // The quad covers window rows 16 to 48, so row 20 samples the white bottom texels and row 44 the
  // black top ones.
  ExpectNear(PixelAt(32, 20), {255, 255, 0, 255}, "foreground where the texture is 1");
  ExpectNear(PixelAt(32, 44), {0, 0, 255, 255}, "transparent background: alpha-tested away");
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), GL_FALSE);

  label.flags = 3;  // opaque, depth-tested
  label.background = Vector4<float>(1, 0, 0, 0);
  core::QuadRenderer::Render(&label);
  // An alpha of 0 in the frame shows that neither step ran: blending would have kept the blue, and
  // the alpha test would have dropped the pixel.
  ExpectNear(PixelAt(32, 44), {255, 0, 0, 0}, "opaque: the background drawn as it is");
  // The depth test is still enabled when the draw returns.
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  // Released only after the last draw, since the label refers to it until then.
  texture->Release();
}

}  // namespace
