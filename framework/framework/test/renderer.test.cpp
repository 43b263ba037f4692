// The three basic renderers drawing on the offscreen device: the generic
// two-colour combiner, the solid colour over a bound texture, and sprites of
// a fixed pixel size.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/global.h"
#include "framework/framework/opengl/renderers.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"

namespace {

using gltest::ExpectNear;

class Renderers : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 1, 1));
    gl->m_viewport->Clear(true, true, false);
    gl->m_fragment_test->SetDepthTest(false);  // several draws at one depth
  }
  void TearDown() override {
    if (texture) texture->Release();
  }
  // A 2 x 2 texture of one RGB value.
  ITextureObject* Grey(unsigned char value) {
    image::Image picture;
    EXPECT_TRUE(picture.Create(image::ImageInfo(2, 2, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)));
    for (unsigned r = 0; r < 2; ++r) std::memset(picture.Map(r), value, 6);
    texture = gl->m_texture_mgr->CreateTextureObject();
    texture->Load(picture, 0, 0);
    return texture;
  }
  ITextureObject* texture = nullptr;
};

const float kQuad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
const float kTexcoords[] = {0, 0, 1, 0, 1, 1, 0, 1};

TEST_F(Renderers, TheDeviceMakesTheFixedFunctionVariants) {
  EXPECT_NE(dynamic_cast<opengl::RendererSolidFixedFunction*>(gl->m_renderer_solid), nullptr);
  EXPECT_NE(dynamic_cast<opengl::RendererGenericFixedFunction*>(gl->m_renderer_generic), nullptr);
  EXPECT_NE(dynamic_cast<opengl::RendererSpriteFixedFunction*>(gl->m_renderer_sprite), nullptr);
  // A shader variant without a shader runs a pass without drawing anything wrong.
  opengl::RendererGenericShaderFast shader;
  shader.Init();
  EXPECT_EQ(shader.m_shader, nullptr);
  shader.PassBegin();
  shader.BindVertexPosition(static_cast<const void*>(kQuad), 3, IOpenGL::kFloat, 0);
  shader.BindMVPIdentity();
  shader.BindColor(Vector4<float>(1, 1, 1, 1), Vector4<float>(0, 0, 0, 1));
  shader.PassEnd();
  opengl::RendererSpriteShader sprites;
  sprites.Init();
  sprites.PassBegin();
  const Vector4<float> point(0, 0, 0, 1);
  sprites.BindPosition(&point, 1);
  EXPECT_EQ(sprites.m_positions.size(), 4u);
}

TEST_F(Renderers, GenericMixesForegroundAndBackgroundByTheTexel) {
  IRendererGeneric* generic = gl->m_renderer_generic;
  generic->PassBegin();
  generic->BindTexture(Grey(64), 0, 0, 1.0, Vector4<float>());
  generic->BindVertexPosition(static_cast<const void*>(kQuad), 3, IOpenGL::kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(kTexcoords), 2, IOpenGL::kFloat, 0);
  generic->BindMVPIdentity();
  generic->BindColor(Vector4<float>(1, 1, 1, 1), Vector4<float>(0, 0, 0, 1));
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  ExpectNear(PixelAt(32, 32), {64, 64, 64, 255}, "0.25 grey");
  // Texture 0 samples black: all background.
  generic->BindTexture(nullptr, 0, 0, 1.0, Vector4<float>());
  generic->BindColor(Vector4<float>(1, 1, 1, 1), Vector4<float>(1, 0, 0, 1));
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  ExpectNear(PixelAt(32, 32), {255, 0, 0, 255}, "no texture: the background");
  generic->PassEnd();
}

// Over a zero background the renderer may take a cheaper combiner, but each
// pixel must stay what foreground x texel + 0 x (1 - texel) gives: a ramp of
// every texel value, filtered and seen in perspective, in colours that are
// no simple fractions, drawn both ways and compared byte for byte.
TEST_F(Renderers, GenericOverAZeroBackgroundGivesThePixelsOfTheMix) {
  image::Image ramp;
  ASSERT_TRUE(ramp.Create(image::ImageInfo(256, 4, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)));
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned x = 0; x < 256; ++x) {
      unsigned char* p = ramp.Map(r) + 4 * x;
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(255 - x);
      p[2] = static_cast<unsigned char>((x * 7) & 255);
      p[3] = static_cast<unsigned char>((x * 3 + 17) & 255);
    }
  texture = gl->m_texture_mgr->CreateTextureObject();
  texture->Load(ramp, 0, 0);
  // A quad leaning away, so texture coordinates and colour are interpolated
  // in perspective across it.
  const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0.3f, 0.9f, 0, 0.3f, -0.3f, 0.9f, 0, 0.3f};
  const float texcoords[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const Vector4<float> foreground(0.73f, 0.41f, 0.96f, 0.58f);
  std::vector<unsigned char> frames[2];
  for (int mix = 0; mix < 2; ++mix) {
    gl->m_viewport->Clear(true, true, false);
    IRendererGeneric* generic = gl->m_renderer_generic;
    generic->PassBegin();
    generic->BindTexture(texture, 1, 0, 1.0, Vector4<float>());
    generic->BindVertexPosition(static_cast<const void*>(quad), 4, IOpenGL::kFloat, 0);
    generic->BindTexCoord(static_cast<const void*>(texcoords), 2, IOpenGL::kFloat, 0);
    generic->BindMVPIdentity();
    generic->BindColor(foreground, Vector4<float>(0, 0, 0, 0));
    if (mix) {
      // The mix itself: interpolate(foreground, constant 0, texel).
      ITextureUnit* unit = gl->m_texture_mgr->GetTextureUnit(0);
      unit->SetCombineMode(2, 5);
      unit->SetCombineSource(2, 0, 0, 4);
      unit->SetCombineSource(2, 1, 2, 4);
      unit->SetCombineSource(2, 2, 1, 4);
      unit->SetCombineConstantColor(Vector4<float>(0, 0, 0, 0));
    }
    gl->Render(IOpenGL::kTriangleFan, 4, 0);
    generic->PassEnd();
    frames[mix].resize(size_t(gltest::kWidth) * gltest::kHeight * 4);
    glReadPixels(0, 0, gltest::kWidth, gltest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frames[mix].data());
  }
  int differ = 0, lit = 0;
  for (size_t i = 0; i < frames[0].size(); ++i) {
    differ += frames[0][i] != frames[1][i];
    lit += i % 4 == 0 && frames[1][i] != 0;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(lit, gltest::kWidth * gltest::kHeight / 4) << "the quad covers a good part of the view";
}

TEST_F(Renderers, SolidIgnoresTheBoundTexture) {
  gl->m_texture_mgr->GetTextureUnit(0)->Bind(Grey(0));
  gl->m_texture_mgr->GetTextureUnit(0)->Enable2D();
  IRendererSolid* solid = gl->m_renderer_solid;
  solid->PassBegin();
  solid->BindVertexPosition(static_cast<const void*>(kQuad), 3, IOpenGL::kFloat, false, 0);
  solid->BindVertexColor(Vector4<float>(0, 1, 0, 1));
  solid->SetTransform(Matrix44<float>());
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  solid->PassEnd();
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "vertex colour");
}

TEST_F(Renderers, SpriteIsTenPixelsWideWhateverItsDepth) {
  // A 100 x 100 window, as the device sees it.
  gl->m_viewport->SetWindow(AABR<int>(0, 0, 100, 100));
  IRendererSprite* sprite = gl->m_renderer_sprite;
  sprite->PassBegin();
  sprite->m_size = Vector2<float>(10, 10);
  sprite->m_transform = Matrix44<float>();
  const Vector4<float> points[2] = {Vector4<float>(0, 0, 0, 1), Vector4<float>(0, 0, 0, 2)};
  sprite->BindPosition(points, 2);
  ASSERT_EQ(sprite->m_positions.size(), 8u);
  EXPECT_FLOAT_EQ(sprite->m_positions[0].x, 0.1f);
  EXPECT_FLOAT_EQ(sprite->m_positions[0].y, 0.1f);
  EXPECT_FLOAT_EQ(sprite->m_positions[2].x, -0.1f);
  EXPECT_FLOAT_EQ(sprite->m_positions[4].x, 0.2f);  // w 2: twice in clip space, the same on screen
  EXPECT_EQ(sprite->m_texcoords[1], Vector2<float>(0, 0));
  EXPECT_EQ(sprite->m_texcoords[2], Vector2<float>(0, 1));
  // Drawn: a 10 x 10 pixel square (corners 5 px from the centre of the 100 x 100 window).
  glViewport(0, 0, 100, 100);
  sprite->BindTexture(Grey(255), 0, 0, 1.0, Vector4<float>());
  sprite->BindColor(Vector4<float>(1, 1, 1, 1));
  sprite->BindPosition(points, 1);
  const unsigned short quad[] = {0, 1, 2, 2, 3, 0};
  gl->m_rasterizer->SetFaceCull(false);
  gl->RenderIndexed(IOpenGL::kTriangles, static_cast<const void*>(quad), 6);
  sprite->PassEnd();
  ExpectNear(PixelAt(50, 50), {255, 255, 255, 255}, "centre");
  ExpectNear(PixelAt(45, 45), {255, 255, 255, 255}, "inside, lower left");
  ExpectNear(PixelAt(54, 54), {255, 255, 255, 255}, "inside, upper right");
  ExpectNear(PixelAt(43, 50), {0, 0, 255, 255}, "outside, left");
  ExpectNear(PixelAt(56, 50), {0, 0, 255, 255}, "outside, right");
  // Rotated a quarter turn counter-clockwise the first corner moves to (-0.1, 0.1).
  sprite->m_rotation = 90.0f;
  sprite->BindPosition(points, 1);
  EXPECT_NEAR(sprite->m_positions[0].x, -0.1f, 1e-6);
  EXPECT_NEAR(sprite->m_positions[0].y, 0.1f, 1e-6);
  // Fewer points keep the later entries as they were.
  EXPECT_EQ(sprite->m_positions.size(), 8u);
  EXPECT_FLOAT_EQ(sprite->m_positions[4].x, 0.2f);
}

}  // namespace
