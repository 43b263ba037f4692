// The framework's everyday GL paths on the real ES 1.1 device leave no GL
// error behind: device start, texture creation and upload of every image
// kind, unit set-up for every combiner mode, the renderers, the state
// objects, buffers, labels and screenshots. Each step drains GL's errors and
// names itself, so a failure points at the call that GL refused.
#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"

namespace {

using gltest::DrainGlErrors;

// Corners of clip space as x, y, z, counter-clockwise from the bottom left, so under an identity
// transform the quad covers the whole viewport. The same order serves a four-vertex fan and the
// indices 0, 1, 2, 2, 3, 0.
const float kQuad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
const float kTexcoords[] = {0, 0, 1, 0, 1, 1, 0, 1};

class CommonPaths : public gltest::GlDevice {
 protected:
  // Errors are drained once before the device is bound and once after, so an error left by making
  // the context is not blamed on Bind.
  void SetUp() override {
    GlDevice::SetUp();
    ASSERT_EQ(DrainGlErrors(), "") << "a fresh context";
    BindDevice();
    ASSERT_EQ(DrainGlErrors(), "") << "device Bind (caps, texture manager, built-ins, renderers)";
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  }
  // gtest runs this even when an ASSERT ended the test early, so the textures made up to then are
  // still released.
  void TearDown() override {
    for (ITextureObject* t : made) t->Release();
  }
  // The fixture owns what this returns: the pointer is recorded first and released in TearDown, so
  // a test must not release it itself.
  ITextureObject* Make() {
    made.push_back(gl->m_texture_mgr->CreateTextureObject());
    return made.back();
  }
  // A small image of `channels` components per pixel, every byte `value`.
  static void Fill(image::Image& picture, unsigned width, unsigned height, unsigned channels, unsigned special,
                   unsigned type = image::ImageInfo::kU8, unsigned char value = 200) {
    ASSERT_TRUE(picture.Create(image::ImageInfo(width, height, 1, channels, 1, type, special)));
    // Rows are reached one at a time through Map and filled to their aligned size, so padding
    // bytes are set too. A 3-pixel RGB row has 9 bytes of pixels, and whatever follows them up to
    // the alignment also gets the value.
    for (unsigned r = 0; r < height; ++r)
      std::memset(picture.Map(r), value, picture.GetImageInfo().GetRowSizeAligned());
  }
  std::vector<ITextureObject*> made;
};

TEST_F(CommonPaths, TextureCreationAndUploadOfEveryImageKind) {
  struct Case {
    const char* what;
    unsigned width, height, channels, special, type;
    unsigned compressed;  // 0: uploaded as it is
  };
  const unsigned kRgb = image::ImageInfo::kRgb, kBgr = image::ImageInfo::kBgr, kU8 = image::ImageInfo::kU8;
  // Packed r5g6b5 counts as one 16-bit component, not three. The 3 x 5 cases have rows of 9 and 3
  // bytes, which are no multiple of 4 and so exercise the unpack alignment. The DXT cases are 4 x
  // 4, exactly one compressed block.
  const Case cases[] = {
      {"alpha", 2, 2, 1, kRgb, kU8, 0},
      {"luminance-alpha", 2, 2, 2, kRgb, kU8, 0},
      {"RGB", 2, 2, 3, kRgb, kU8, 0},
      {"BGR", 2, 2, 3, kBgr, kU8, 0},
      {"RGBA", 2, 2, 4, kRgb, kU8, 0},
      {"BGRA", 2, 2, 4, kBgr, kU8, 0},
      {"r5g6b5", 2, 2, 1, image::ImageInfo::kR5G6B5, image::ImageInfo::kU16, 0},
      {"RGB padded (3 x 5)", 3, 5, 3, kRgb, kU8, 0},
      {"alpha padded (3 x 5)", 3, 5, 1, kRgb, kU8, 0},
      {"DXT1", 4, 4, 3, kRgb, kU8, image::ImageInfo::kDxt1},
      {"DXT3", 4, 4, 4, kRgb, kU8, image::ImageInfo::kDxt3},
      {"DXT5", 4, 4, 4, kRgb, kU8, image::ImageInfo::kDxt5},
  };
  for (const Case& c : cases) {
    image::Image picture;
    Fill(picture, c.width, c.height, c.channels, c.special, c.type);
    if (c.compressed) {
      ASSERT_TRUE(picture.Compress(static_cast<image::ImageInfo::Special>(c.compressed), 1)) << c.what;
    }
    // Each case gets a texture object of its own, so no size or format left by the case before can
    // hide or cause an error.
    ITextureObject* t = Make();
    t->Load(picture, 0, 0);
    EXPECT_EQ(DrainGlErrors(), "") << c.what << ": Load";
    // GL keeps name 0 for its default texture, so a name other than 0 shows that a texture was
    // really generated.
    EXPECT_NE(t->GetName(), 0u) << c.what;
    // The same picture goes in again, so its size and kind match what Load has just set up.
    t->ReLoad(picture);
    EXPECT_EQ(DrainGlErrors(), "") << c.what << ": ReLoad";
    // The object itself lives on until TearDown, so Release is also run on textures that have
    // already been freed.
    t->Free();
    EXPECT_EQ(DrainGlErrors(), "") << c.what << ": Free";
  }
  // The internal formats the system creates empty and fills later (labels,
  // tiles in 8888 and 565).
  for (ITextureObject::InternalFormat format : {0u, 1u, 2u, 12u}) {
    ITextureObject* t = Make();
    t->Create2D(format, 300, 20, 0);
    EXPECT_EQ(DrainGlErrors(), "") << "Create2D of format " << format;
  }
  // Labels: created at their size, uploaded with unpack alignment 1.
  font::FontMgr::Initialize();
  auto* f = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:10"));
  ASSERT_NE(f, nullptr);
  managed_object_accessor<TextureX> label = f->GetLabel("label");
  ASSERT_NE(label.get(), nullptr);
  EXPECT_EQ(DrainGlErrors(), "") << "a label";
}

TEST_F(CommonPaths, UnitSetUpForEveryCombinerModeFilterAndWrap) {
  image::Image picture;
  Fill(picture, 2, 2, 4, image::ImageInfo::kRgb);
  ITextureObject* t = Make();
  t->Load(picture, 0, 0);
  ITextureMgr* mgr = gl->m_texture_mgr;
  // GetTextureUnit returns null past the last unit, which ends the loop, so the test covers as
  // many units as the device offers.
  for (int i = 0; mgr->GetTextureUnit(i); ++i) {
    ITextureUnit* unit = mgr->GetTextureUnit(i);
    // GL keeps filters and wraps in the bound texture, not in the unit, so a texture has to be
    // bound before Setup has anything to act on.
    unit->Bind(t);
    // All 6 x 4 = 24 pairs share one drain, so a failure here names the unit but not the pair.
    for (ITextureUnit::TextureFilter filter = 0; filter < 6; ++filter)
      for (ITextureUnit::TextureWrap wrap = 0; wrap < 4; ++wrap) unit->Setup(filter, wrap, 1.0, Vector4<float>());
    unit->SetMipmapGeneration(false);
    EXPECT_EQ(DrainGlErrors(), "") << "unit " << i << ": filters and wraps";
    // A mipmap code minifies as asked and magnifies with its filter within a level.
    GLint min = 0, mag = 0;
    // Magnification has no mipmap levels to choose from and GL takes only GL_NEAREST or GL_LINEAR
    // for it, so filter 3 has to split into two different values. The queries read the texture
    // bound to the active unit, so they count on Setup leaving this unit active.
    unit->Setup(3, 0, 1.0, Vector4<float>());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(min, GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(mag, GL_NEAREST);
    unit->Setup(4, 0, 1.0, Vector4<float>());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_LINEAR);
    unit->Setup(1, 0, 1.0, Vector4<float>());
    for (ITextureUnit::CombineComponent component = 0; component < 3; ++component)
      for (ITextureUnit::CombineMode mode = 0; mode < 6; ++mode) {
        // Drained after every call, 3 x 6 = 18 times a unit, so the message can name the exact
        // component and mode.
        unit->SetCombineMode(component, mode);
        EXPECT_EQ(DrainGlErrors(), "") << "unit " << i << ": component " << component << " mode " << mode;
      }
    // Operands 2 to 5 mean something for colour and alpha alike.
    for (ITextureUnit::CombineComponent component = 0; component < 3; ++component)
      for (unsigned n = 0; n < 3; ++n)
        for (ITextureUnit::CombineSource source = 0; source < 4; ++source)
          for (ITextureUnit::OperandRepr operand = 2; operand < 6; ++operand) {
            unit->SetCombineSource(component, n, source, operand);
            EXPECT_EQ(DrainGlErrors(), "") << "unit " << i << ": component " << component << " source " << n << " = "
                                           << source << " operand " << operand;
          }
    // Operands 0 and 1 read a source's colour, which GL accepts for the colour combiner but not
    // for the alpha one, so they go to component 0 only.
    for (ITextureUnit::OperandRepr operand = 0; operand < 2; ++operand) unit->SetCombineSource(0, 0, 1, operand);
    unit->SetCombineConstantColor(Vector4<float>(0.5f, 0.5f, 0.5f, 1));
    Matrix44<float> scaled;
    scaled(0, 0) = 2;
    // The scale is loaded only to send a matrix that is not the identity; LoadIdentity then takes
    // it off again.
    unit->LoadMatrix(scaled);
    unit->LoadIdentity();
    unit->Enable2D();
    unit->Disable2D();
    // Unbound last, so the texture is attached to no unit when TearDown releases it.
    unit->Bind(nullptr);
    EXPECT_EQ(DrainGlErrors(), "") << "unit " << i << ": colour operands, matrix, enable, unbind";
  }
}

TEST_F(CommonPaths, RenderersStateObjectsBuffersAndScreenshots) {
  image::Image picture;
  Fill(picture, 2, 2, 3, image::ImageInfo::kRgb);
  ITextureObject* t = Make();
  t->Load(picture, 0, 0);
  gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 1, 1));
  gl->m_viewport->SetClearDepth(1.0f);
  gl->m_viewport->SetClearStencil(0);
  gl->m_viewport->Clear(true, true, true);
  EXPECT_EQ(DrainGlErrors(), "") << "viewport";

  IRendererGeneric* generic = gl->m_renderer_generic;
  generic->PassBegin();
  generic->BindTexture(t, 1, 0, 1.0, Vector4<float>());
  // The cast picks the overload that reads the caller's memory; the buffer object overload is used
  // further down. The array must stay valid until the draw.
  generic->BindVertexPosition(static_cast<const void*>(kQuad), 3, IOpenGL::kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(kTexcoords), 2, IOpenGL::kFloat, 0);
  generic->BindMVPIdentity();
  generic->BindColor(Vector4<float>(1, 1, 1, 1), Vector4<float>(0, 0, 0, 1));
  // A fan of four vertices makes two triangles, 0 1 2 and 0 2 3.
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  generic->PassEnd();
  EXPECT_EQ(DrainGlErrors(), "") << "generic renderer";

  IRendererSolid* solid = gl->m_renderer_solid;
  const unsigned char colours[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  solid->PassBegin();
  solid->BindVertexPosition(static_cast<const void*>(kQuad), 3, IOpenGL::kFloat, false, 0);
  solid->BindVertexColor(static_cast<const void*>(colours), 4, IOpenGL::kUnsignedByte, true, 0);
  solid->SetTransform(Matrix44<float>());
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  // Changes from a colour per vertex to one colour within the same pass, while the positions bound
  // above stay in use for the second draw.
  solid->BindVertexColor(Vector4<float>(0, 1, 0, 1));
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  solid->PassEnd();
  EXPECT_EQ(DrainGlErrors(), "") << "solid renderer";

  IRendererSprite* sprite = gl->m_renderer_sprite;
  sprite->PassBegin();
  sprite->m_size = Vector2<float>(10, 10);
  sprite->m_transform = Matrix44<float>();
  sprite->BindTexture(t, 1, 0, 1.0, Vector4<float>());
  sprite->BindColor(Vector4<float>(1, 1, 1, 1));
  const Vector4<float> point(0, 0, 0, 1);
  sprite->BindPosition(&point, 1);
  // Two triangles sharing the edge from 0 to 2. Only one position is bound, yet the indices run to
  // 3, so the draw counts on the sprite renderer making four corners from the point. The array is
  // used again below as the contents of an index buffer.
  const unsigned short quad[] = {0, 1, 2, 2, 3, 0};
  gl->RenderIndexed(IOpenGL::kTriangles, static_cast<const void*>(quad), 6);
  sprite->PassEnd();
  EXPECT_EQ(DrainGlErrors(), "") << "sprite renderer";

  // State objects over every value that has a GL meaning on ES 1.1.
  gl->m_blend->SetEnabled(true);
  for (IBlend::BlendingFactor src = 0; src < 10; ++src)
    for (IBlend::BlendingFactor dst = 0; dst < 10; ++dst) gl->m_blend->SetFunction(src, dst);
  gl->m_blend->SetEquation(0);
  gl->m_blend->SetConstantColor(Vector4<float>());
  gl->m_blend->SetLogicOp(3);
  gl->m_blend->SetEnabled(false);
  EXPECT_EQ(DrainGlErrors(), "") << "blend";
  IFragmentTest* test = gl->m_fragment_test;
  // One set of condition codes, 0 to 7, serves the alpha, stencil and depth tests alike.
  for (IFragmentTest::Condition condition = 0; condition < 8; ++condition) {
    test->AlphaTestPassOn(condition, 0.5f);
    test->StencilTestPassOn(condition, 1, 0xFF);
    test->DepthTestPassOn(condition);
  }
  // Codes 5 and 6 are left out because ES 1.1 has no operation for them; gl.state.test.cpp checks
  // that GL refuses 5.
  for (IFragmentTest::StencilOp op : {0u, 1u, 2u, 3u, 4u, 7u}) test->StencilTestOperation(op, op, op);
  test->AlphaTestEnable();
  test->AlphaTestDisable();
  test->StencilTestEnable();
  test->StencilTestDisable();
  test->ScissorTestEnable();
  test->ScissorTestWindow(AABR<int>(0, 0, 8, 8));
  test->ScissorTestDisable();
  test->SetDepthTest(false);
  test->SetDepthTest(true);
  // The loop above left the depth condition at code 7, so it is set anew before the draws that
  // follow.
  test->DepthTestPassOn(1);
  EXPECT_EQ(DrainGlErrors(), "") << "fragment tests";
  IRasterizer* raster = gl->m_rasterizer;
  raster->SetFaceCull(false);
  raster->EnableFaceCull();
  raster->SetFrontFace(false);
  raster->SetFrontFace(true);
  raster->SetColorMask(1, 1, 1, 0);
  raster->SetColorMask(1, 1, 1, 1);
  raster->SetStencilMask(0xFF);
  // The depth mask is cached and a repeated value issues no call, so it goes off and then on to
  // make sure GL is reached. It ends on, as the later draws expect.
  raster->SetDepthMask(false);
  raster->SetDepthMask(true);
  raster->SetDepthRange(0.0, 1.0);
  raster->DisableDither();
  raster->EnableDither();
  // The box overload sets the depth range from its z extent as well as the viewport, here 0 to 1.
  gl->m_viewport->SetWindow(AABB<double>(Vector3<double>(0, 0, 0), Vector3<double>(64, 64, 1)));
  EXPECT_EQ(DrainGlErrors(), "") << "rasterizer";

  // Vertices and indices from buffer objects.
  std::unique_ptr<IBufferObject> vertices(gl->CreateBufferObject()), indices(gl->CreateBufferObject());
  // Setup is given sizes in bytes: 12 floats are 48 and, below, 6 shorts are 12. sizeof gives
  // these only because both are arrays and not pointers.
  vertices->Setup(0, sizeof(kQuad), kQuad);
  indices->Setup(0, sizeof(quad), quad);
  solid->PassBegin();
  // The RenderIndexed overload used below takes no index pointer, so the index buffer has to be
  // bound before it.
  gl->BindIndexArray(indices.get());
  solid->BindVertexPosition(vertices.get(), 3, IOpenGL::kFloat, false, 0, 0);
  solid->BindVertexColor(Vector4<float>(1, 1, 1, 1));
  gl->RenderIndexed(IOpenGL::kTriangles, 6);
  solid->PassEnd();
  // The bindings are dropped here because the unique_ptrs delete both buffers at the end of the
  // test.
  gl->BindVertexCoord(static_cast<const void*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
  gl->BindIndexArray(nullptr);
  gl->BindVertexArray(nullptr);
  EXPECT_EQ(DrainGlErrors(), "") << "buffer objects";

  // A screenshot reads the drawable back on the swap.
  filetest::TempDir app;
  // The current path is moved to a temporary directory, with its screenshots folder made, before
  // the screenshot is asked for.
  core::FileMgr::SetCurrentPath(app.path());
  ASSERT_EQ(mkdir((app / "screenshots").c_str(), 0700), 0);
  // This returns the path before the picture is taken, so the file is looked for only at the end,
  // after the swap and Sync(true).
  const qm::string path = gl->SaveScreenshot();
  gl->SwapBuffers();
  // 4 x 4 pixels of 4 bytes. A row is 16 bytes, a multiple of every pack alignment GL allows, so
  // no padding is written past the array.
  unsigned char pixels[4 * 4 * 4];
  gl->m_viewport->ReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  gl->Sync(true);
  EXPECT_EQ(DrainGlErrors(), "") << "screenshot and read-back";
  EXPECT_TRUE(filetest::Exists(path));
}

}  // namespace
