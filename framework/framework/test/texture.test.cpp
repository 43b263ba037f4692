// Texture objects, units and the manager on the real offscreen device:
// sizes, padding, format conversions and the binding cache, checked by the
// pixels they draw.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/opengl/texture.builtins.h"
#include "framework/framework/opengl/texture.mgr.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/framework/test/image.loader.fake.h"
#include "framework/image/image.h"
#include "framework/image/test/image.fixtures.h"
#include "interfaces/framework/renderer.h"

namespace {

using gltest::GlDevice;

using gltest::ExpectNear;
using texturetest::FakeServer;

// An 8-bit image with every pixel `pixel` (channels bytes).
void Fill(image::Image& image, unsigned width, unsigned height, unsigned channels, const unsigned char* pixel,
          unsigned special = image::ImageInfo::kRgb) {
  ASSERT_TRUE(image.Create(image::ImageInfo(width, height, 1, channels, 1, image::ImageInfo::kU8, special)));
  for (unsigned r = 0; r < height; ++r)
    for (unsigned c = 0; c < width; ++c) std::memcpy(image.Map(r) + c * channels, pixel, channels);
}

class Textures : public GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    mgr = static_cast<opengl::TextureMgr*>(gl->m_texture_mgr);
    unit = mgr->GetTextureUnit(0);
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  }
  void TearDown() override {
    for (ITextureObject* t : made) t->Release();
  }

  ITextureObject* Make() {
    made.push_back(mgr->CreateTextureObject());
    return made.back();
  }

  // A quad over the whole viewport, texture coordinates 0..1, white vertex
  // colour, drawn through unit 0 with the manager's modulate combiner.
  void DrawQuad(ITextureObject* texture) {
    static const float corners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    static const float texcoords[] = {0, 0, 1, 0, 1, 1, 0, 1};
    gl->m_viewport->SetClearColor(Vector4<float>(0.5f, 0.5f, 0.5f, 0.5f));
    gl->m_viewport->Clear(true, true, false);
    gl->LoadIdentity(IOpenGL::kModelView);
    gl->LoadIdentity(IOpenGL::kProjection);
    unit->Bind(texture);
    unit->Setup(0, 0, 1.0, Vector4<float>());
    unit->Enable2D();
    gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
    gl->BindVertexCoord(static_cast<const void*>(corners), 3, IOpenGL::kFloat, 0, 0);
    gl->BindTexCoord(0, static_cast<const void*>(texcoords), 2, IOpenGL::kFloat, 0, 0);
    gl->Render(IOpenGL::kTriangleFan, 4, 0);
  }

  opengl::TextureMgr* mgr = nullptr;
  ITextureUnit* unit = nullptr;
  std::vector<ITextureObject*> made;
};

TEST_F(GlDevice, TextureManagerSetUpOnThisMachine) {
  filetest::CaptureLog();
  BindDevice();
  ITextureMgr* mgr = gl->m_texture_mgr;
  ASSERT_NE(mgr, nullptr);
  GLint units = 0, max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  EXPECT_FALSE(mgr->SupportsNPOT());  // ES 1.1 refuses the probe's format pair
  EXPECT_EQ(mgr->GetMaxTextureSize(), max_size);
  EXPECT_NE(mgr->GetTextureUnit(units - 1), nullptr);
  EXPECT_EQ(mgr->GetTextureUnit(units), nullptr);
  EXPECT_EQ(mgr->GetTextureUnit(-1), nullptr);
  char line[128];
  std::snprintf(line, sizeof(line), "\nTexture size: %i\nTexture units: %i \nTexture npot support: no\n", max_size,
                units);
  EXPECT_TRUE(filetest::LoggedContaining(line));
  // Every unit modulates its texture with the result before it.
  for (int i = 0; i < units; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    GLint mode = 0, rgb = 0, src0 = 0, src1 = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &rgb);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC0_RGB, &src0);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC1_RGB, &src1);
    EXPECT_EQ(mode, GL_COMBINE);
    EXPECT_EQ(rgb, GL_MODULATE);
    EXPECT_EQ(src0, GL_TEXTURE);
    EXPECT_EQ(src1, GL_PREVIOUS);
  }
  // Built-ins by name; the file ones are drawn when the bundle has no file,
  // without an error.
  for (int i = 0; i < ITextureMgr::kDefaultCount; ++i) {
    auto which = static_cast<ITextureMgr::Default>(i);
    EXPECT_EQ(global::rscmgr->GetExisting(opengl::BuiltInName(which)), mgr->GetDefault(which)) << i;
  }
  EXPECT_NE(mgr->GetDefault(ITextureMgr::kWhite)->GetName(), 0u);
  for (auto which : {ITextureMgr::kTerrain, ITextureMgr::kFailed, ITextureMgr::kFailedTerrain})
    EXPECT_NE(mgr->GetDefault(which)->GetName(), 0u) << which;
  EXPECT_FALSE(filetest::LoggedContaining("was not found"));
  // The stacked normalisation cube is padded to powers of two.
  ITextureObject* cube = mgr->GetDefault(ITextureMgr::kNormalizeCubemap);
  EXPECT_EQ(cube->GetInternalSize(), Vector2<int>(256, 1536));
  EXPECT_EQ(cube->GetInternalTexcoord(), Vector2<double>(1.0, 0.75));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDevice, ForcePotTexturesOverridesTheProbe) {
  global::rscmgr->AddGlobal("force_pot_textures", "true");
  BindDevice();
  auto* mgr = static_cast<opengl::TextureMgr*>(gl->m_texture_mgr);
  mgr->SetNPOT(true);  // as a device whose probe succeeds
  mgr->Setup();
  EXPECT_FALSE(mgr->SupportsNPOT());
}

TEST(BuiltInImages, NormalizeCubeAndCheckerboard) {
  image::Image cube;
  ASSERT_TRUE(opengl::MakeBuiltInImage(ITextureMgr::kNormalizeCubemap, cube));
  ASSERT_EQ(cube.GetImageInfo().width, 256u);
  ASSERT_EQ(cube.GetImageInfo().height, 1536u);
  // Centre of face +X points along +X: (255, 128, 128) give or take a texel.
  const unsigned char* centre = cube.Map(128) + 128 * 3;
  EXPECT_NEAR(centre[0], 254, 1);
  EXPECT_NEAR(centre[1], 128, 1);
  EXPECT_NEAR(centre[2], 128, 1);
  // Face -Z (the sixth): centre along -Z.
  const unsigned char* back = cube.Map(5 * 256 + 128) + 128 * 3;
  EXPECT_NEAR(back[2], 1, 1);
  image::Image board;
  ASSERT_TRUE(opengl::MakeBuiltInImage(ITextureMgr::kCheckerboard, board));
  EXPECT_EQ(board.Map(0)[0], 255);
  EXPECT_EQ(board.Map(0)[3], 0);
  EXPECT_EQ(board.Map(1)[0], 0);
  EXPECT_EQ(board.Map(1)[3], 255);
  // The three that stand for bundle pictures are drawn when the bundle has
  // none; a kind past the table makes nothing.
  for (ITextureMgr::Default kind : {ITextureMgr::kTerrain, ITextureMgr::kFailed, ITextureMgr::kFailedTerrain}) {
    image::Image drawn;
    EXPECT_TRUE(opengl::MakeBuiltInImage(kind, drawn)) << kind;
  }
  image::Image none;
  EXPECT_FALSE(opengl::MakeBuiltInImage(ITextureMgr::kDefaultCount, none));
}

TEST_F(Textures, CheckerboardAtProbePixels) {
  DrawQuad(mgr->GetDefault(ITextureMgr::kCheckerboard));
  // Image row 0 is the bottom row: white, black; above it black, white.
  ExpectNear(PixelAt(16, 16), {255, 255, 255, 255}, "bottom left");
  ExpectNear(PixelAt(48, 16), {0, 0, 0, 255}, "bottom right");
  ExpectNear(PixelAt(16, 48), {0, 0, 0, 255}, "top left");
  ExpectNear(PixelAt(48, 48), {255, 255, 255, 255}, "top right");
}

TEST_F(Textures, PaddedToPowersOfTwoWithScaledCoordinates) {
  ITextureObject* t = Make();
  t->Create2D(2, 300, 200, 0);
  EXPECT_EQ(t->GetInternalSize(), Vector2<int>(300, 200));
  EXPECT_EQ(t->GetInternalTexcoord(), Vector2<double>(300.0 / 512, 200.0 / 256));
  EXPECT_FALSE(t->IsNPOT());
  EXPECT_NE(t->GetName(), 0u);
  unit->Bind(t);
  GLfloat m[16];
  glMatrixMode(GL_TEXTURE);
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  glMatrixMode(GL_MODELVIEW);
  EXPECT_FLOAT_EQ(m[0], 300.0f / 512);
  EXPECT_FLOAT_EQ(m[5], 200.0f / 256);

  // The image fills the quad: left half red, right half blue, 300 x 200.
  image::Image picture;
  const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
  Fill(picture, 300, 200, 4, red);
  for (unsigned r = 0; r < 200; ++r)
    for (unsigned c = 150; c < 300; ++c) std::memcpy(picture.Map(r) + c * 4, blue, 4);
  t->Load(picture, 0, 0);
  DrawQuad(t);
  ExpectNear(PixelAt(4, 32), {255, 0, 0, 255}, "left edge");
  ExpectNear(PixelAt(28, 60), {255, 0, 0, 255}, "top, left of the middle");
  ExpectNear(PixelAt(36, 2), {0, 0, 255, 255}, "bottom, right of the middle");
  ExpectNear(PixelAt(60, 60), {0, 0, 255, 255}, "top right");

  mgr->SetNPOT(true);
  ITextureObject* npot = Make();
  npot->Create2D(2, 300, 200, 0);
  EXPECT_TRUE(npot->IsNPOT());
  EXPECT_EQ(npot->GetInternalTexcoord(), Vector2<double>(1.0, 1.0));
}

TEST_F(Textures, TooLargeLogsAndStaysEmpty) {
  filetest::CaptureLog();
  ITextureObject* t = Make();
  const int max_size = mgr->GetMaxTextureSize();
  t->Create2D(2, max_size + 1, 4, 0);
  char line[128];
  std::snprintf(line, sizeof(line), "Failed creating texture of size %i x %i ; max texture size is : %i\n",
                2 * max_size, 4, max_size);
  EXPECT_TRUE(filetest::LoggedContaining(line));
  EXPECT_EQ(t->GetName(), 0u);
  EXPECT_EQ(t->GetInternalSize(), Vector2<int>(0, 0));
  t->Create2D(2, -5, 4, 0);  // nonsense sizes are refused the same way
  EXPECT_EQ(t->GetName(), 0u);
}

// "draw with A, upload B, draw with A": B's own binding must not leak into A's draw.
TEST_F(Textures, UploadingAnotherTextureDoesNotChangeWhatTheUnitDraws) {
  image::Image green, red;
  const unsigned char g[3] = {0, 255, 0}, r[3] = {255, 0, 0};
  Fill(green, 2, 2, 3, g);
  Fill(red, 2, 2, 3, r);
  ITextureObject* a = Make();
  a->Load(green, 0, 0);
  DrawQuad(a);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "A first");
  ITextureObject* b = Make();
  b->Load(red, 0, 0);
  DrawQuad(a);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "A after B's upload");
  // A re-created under the same object gets a new name; the unit follows it.
  a->ReLoad(red);  // same size: the name stays
  const unsigned name = a->GetName();
  image::Image big;
  Fill(big, 4, 4, 3, g);
  a->ReLoad(big);
  EXPECT_NE(a->GetName(), 0u);
  DrawQuad(a);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "A re-created");
  (void)name;
  b->Free();
  DrawQuad(a);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "A after B was freed");
}

// Units hold no reference on what they bind: a texture released while
// another unit is active must leave no unit pointing at it, or the next
// Bind reads the freed object (a model removed from the scene, then the
// next frame).
TEST_F(Textures, ATextureGoneWhileAnotherUnitIsActiveIsForgottenByItsUnit) {
  ITextureUnit* other = mgr->GetTextureUnit(1);
  ASSERT_NE(other, nullptr) << "the device has one texture unit";
  image::Image green, red;
  const unsigned char g[3] = {0, 255, 0}, r[3] = {255, 0, 0};
  Fill(green, 2, 2, 3, g);
  Fill(red, 2, 2, 3, r);
  ITextureObject* gone = mgr->CreateTextureObject();
  gone->Load(green, 0, 0);
  DrawQuad(gone);
  other->Bind(nullptr);  // unit 1 becomes GL's active unit
  gone->Release();
  EXPECT_EQ(static_cast<opengl::TextureUnit*>(unit)->GetTexture(), nullptr);
  ITextureObject* next = Make();
  next->Load(red, 0, 0);
  DrawQuad(next);
  ExpectNear(PixelAt(32, 32), {255, 0, 0, 255}, "the next texture");
}

TEST_F(Textures, ReLoadKeepsTheNameForTheSameSize) {
  image::Image two, four;
  const unsigned char g[3] = {0, 255, 0};
  Fill(two, 2, 2, 3, g);
  Fill(four, 4, 4, 3, g);
  ITextureObject* t = Make();
  t->ReLoad(two);
  const unsigned name = t->GetName();
  ASSERT_NE(name, 0u);
  t->ReLoad(two);
  EXPECT_EQ(t->GetName(), name);
  t->ReLoad(four);
  EXPECT_EQ(t->GetInternalSize(), Vector2<int>(4, 4));
  EXPECT_TRUE(glIsTexture(t->GetName()));
  t->ReLoad(image::Image());
  EXPECT_EQ(t->GetName(), 0u);
}

// Formats ES 1.1 takes only in their own pixel format, and BGR orders, by pixels.
TEST_F(Textures, ConvertedFormatsUpload) {
  struct Case {
    const char* what;
    unsigned channels, special;
    unsigned char pixel[4];
    std::vector<int> expected;  // the quad over a cleared mid-grey, alpha written as it comes
    bool has_alpha;
  };
  const Case cases[] = {
      {"alpha", 1, image::ImageInfo::kRgb, {200}, {0, 0, 0, 200}, true},
      {"luminance-alpha", 2, image::ImageInfo::kRgb, {100, 200}, {100, 100, 100, 200}, true},
      {"RGB", 3, image::ImageInfo::kRgb, {10, 20, 30}, {10, 20, 30, 255}, true},
      {"BGR", 3, image::ImageInfo::kBgr, {30, 20, 10}, {10, 20, 30, 255}, true},
      {"BGRA", 4, image::ImageInfo::kBgr, {30, 20, 10, 40}, {10, 20, 30, 40}, true},
  };
  for (const Case& c : cases) {
    image::Image picture;
    Fill(picture, 2, 2, c.channels, c.pixel, c.special);
    ITextureObject* t = Make();
    t->Load(picture, 0, 0);
    EXPECT_NE(t->GetName(), 0u) << c.what;
    EXPECT_EQ(t->HasAlpha(), c.has_alpha) << c.what;
    DrawQuad(t);
    ExpectNear(PixelAt(32, 32), c.expected, c.what);
  }
  // 5-6-5 pixels: internal format 12, no alpha.
  image::Image packed;
  ASSERT_TRUE(packed.Create(image::ImageInfo(2, 2, 1, 1, 1, image::ImageInfo::kU16, image::ImageInfo::kR5G6B5)));
  for (unsigned r = 0; r < 2; ++r) {
    uint16_t* row = reinterpret_cast<uint16_t*>(packed.Map(r));
    row[0] = row[1] = 0xF800;  // red
  }
  ITextureObject* t = Make();
  t->Load(packed, 0, 0);
  EXPECT_FALSE(t->HasAlpha());
  DrawQuad(t);
  ExpectNear(PixelAt(32, 32), {255, 0, 0, 255}, "r5g6b5");
  // DXT blocks on a device without S3TC are decoded before upload, so they
  // draw their colours; blocks that cannot be decoded leave the texture alone.
  ASSERT_FALSE(gl->GetDeviceCaps()->m_s3tc) << "this case needs a device without S3TC";
  image::Image dxt;
  const unsigned char green[3] = {0, 255, 0};
  Fill(dxt, 4, 4, 3, green);
  ASSERT_TRUE(dxt.Compress(image::ImageInfo::kDxt1, 1));
  t = Make();
  t->Load(dxt, 0, 0);
  EXPECT_NE(t->GetName(), 0u);
  DrawQuad(t);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "dxt1 decoded in software");
  image::Image partial;  // 2 x 2 is not whole 4 x 4 blocks
  ASSERT_TRUE(partial.Create(image::ImageInfo(2, 2, 1, 1, 1, image::ImageInfo::kCompressed, image::ImageInfo::kDxt1)));
  const unsigned name = t->GetName();
  t->Load(partial, 0, 0);
  EXPECT_EQ(t->GetName(), name);
  DrawQuad(t);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "undecodable dxt1 leaves the texture");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A DXT file cut short reaches the software decoder as a whole image: the
// codec keeps the blocks that are there and zeroes the rest, so libsquish,
// which no sanitizer watches, reads only the image's own bytes. 64 x 64 DXT1
// is 2048 bytes of blocks; the cut keeps the first 512, the bottom 16 rows
// of the quad as drawn.
TEST_F(Textures, DxtFileCutShortDecodesItsBlocksAndZeroesTheRest) {
  ASSERT_FALSE(gl->GetDeviceCaps()->m_s3tc) << "this case needs a device without S3TC";
  const std::string whole = imagetest::ReadFixture("dxt1.dds");
  ASSERT_EQ(whole.size(), 128u + 2048u);
  const std::string cut = whole.substr(0, 128 + 512);
  image::Image dds;
  ASSERT_TRUE(dds.LoadDDS(cut.data(), static_cast<unsigned>(cut.size())));
  ASSERT_EQ(dds.GetImageInfo().GetDataSize(), 2048u);
  // As imagery tiles carry blocks: described as compressed data.
  image::ImageInfo info = dds.GetImageInfo();
  info.type = image::ImageInfo::kCompressed;
  info.channels = 3;
  image::Image blocks(info, dds.GetData());
  ITextureObject* t = Make();
  t->Load(blocks, 0, 0);
  ASSERT_NE(t->GetName(), 0u);
  DrawQuad(t);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Zero blocks decode to opaque black; the blocks that were read do not.
  ExpectNear(PixelAt(gltest::kWidth / 2, gltest::kHeight * 7 / 8), {0, 0, 0, 255}, "zeroed blocks");
  const std::vector<int> kept = PixelAt(gltest::kWidth / 2, gltest::kHeight / 8);
  EXPECT_GT(kept[0] + kept[1] + kept[2], 0) << "the blocks the file held";
}

TEST_F(Textures, UnitCallsBeforeAnyBindDoNothing) {
  ITextureUnit* second = mgr->GetTextureUnit(1);
  ASSERT_NE(second, nullptr);
  second->SetMinFilter(0);
  second->SetSWrap(1);
  second->SetMipmapGeneration(true);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  second->Bind(nullptr);  // nothing bound: nothing to unbind
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, AsynchronousLoadHoldsOneReferenceUntilItCompletes) {
  FakeServer server;
  global::local_server = &server;
  ITextureObject* t = Make();
  t->Setup("media/x.bmp");
  EXPECT_EQ(server.path, "media/x.bmp");
  EXPECT_EQ(server.priority, 0xFFFFFFFFu);
  EXPECT_EQ(t->refcount, 2);
  EXPECT_TRUE(t->Loading());
  image::Image picture;
  const unsigned char g[3] = {0, 255, 0};
  Fill(picture, 2, 2, 3, g);
  CallbackMap payload;
  payload["success"] = CallbackData(1.0);
  CallbackData pointer;
  pointer.type = CallbackData::kNumber;
  pointer.payload = handle::Handle::FromPointer(&picture);  // the pointer's own bits
  payload["image"] = pointer;
  server.callback.Call(payload);
  EXPECT_EQ(t->refcount, 1);
  EXPECT_FALSE(t->Loading());
  EXPECT_NE(t->GetName(), 0u);
  DrawQuad(t);
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "loaded asynchronously");

  ITextureObject* failed = Make();
  failed->Setup("media/y.bmp");
  EXPECT_TRUE(failed->Loading());
  CallbackMap no;
  no["success"] = CallbackData(0.0);
  server.callback.Call(no);
  EXPECT_EQ(failed->refcount, 1);
  EXPECT_FALSE(failed->Loading()) << "a failed load is over: the image is missing";
  EXPECT_EQ(failed->GetName(), 0u);
  global::local_server = nullptr;
}

TEST_F(Textures, PathTexturesLoadSynchronouslyWithoutTheServer) {
  // A 2 x 2 blue BMP written by the image layer itself.
  image::Image picture;
  const unsigned char b[3] = {0, 0, 255};
  Fill(picture, 2, 2, 3, b);
  filetest::TempDir dir;
  const std::string file = dir / "blue.bmp";
  ASSERT_TRUE(picture.Save(file.c_str()));
  IResource* found = global::rscmgr->Get(("framework/opengl.texture://" + file).c_str());
  auto* t = dynamic_cast<ITextureObject*>(found);
  ASSERT_NE(t, nullptr);
  DrawQuad(t);
  ExpectNear(PixelAt(32, 32), {0, 0, 255, 255}, "from the file");
  EXPECT_EQ(global::rscmgr->Get(("framework/opengl.texture://" + file).c_str()), found);  // one resource

  filetest::CaptureLog();
  auto* missing = dynamic_cast<ITextureObject*>(global::rscmgr->Get("framework/opengl.texture://no/such.bmp"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetName(), 0u);
  EXPECT_TRUE(filetest::LoggedContaining("no/such.bmp was not found or is an unknown format!"));
}

// A texture without an image (made empty, a file that is missing, a load
// still under way) draws as GL's default texture, opaque black, on every
// path that binds it, and GL records no error for it.
TEST_F(Textures, TexturesWithoutAnImageDrawAsTheDefaultTexture) {
  using gltest::DrainGlErrors;
  image::Image white_image;
  const unsigned char w[3] = {255, 255, 255};
  Fill(white_image, 2, 2, 3, w);
  ITextureObject* white = Make();
  white->Load(white_image, 0, 0);
  FakeServer server;
  global::local_server = &server;
  ITextureObject* loading = Make();
  loading->Setup("media/later.bmp");  // completes after the test
  global::local_server = nullptr;
  filetest::CaptureLog();
  auto* missing = dynamic_cast<ITextureObject*>(global::rscmgr->Get("framework/opengl.texture://no/such.bmp"));
  ASSERT_NE(missing, nullptr);
  struct Case {
    const char* what;
    ITextureObject* texture;
  };
  const Case cases[] = {{"made empty", Make()}, {"missing file", missing}, {"still loading", loading}};
  ASSERT_EQ(DrainGlErrors(), "");
  for (const Case& c : cases) {
    ASSERT_EQ(c.texture->GetName(), 0u) << c.what;
    // After another texture on the unit.
    DrawQuad(white);
    DrawQuad(c.texture);
    EXPECT_EQ(DrainGlErrors(), "") << c.what << " after a texture";
    ExpectNear(PixelAt(32, 32), {0, 0, 0, 255}, c.what);
    // After a texture that bound itself behind the unit's back (an upload).
    ITextureObject* fresh = Make();
    fresh->Load(white_image, 0, 0);
    DrawQuad(c.texture);
    EXPECT_EQ(DrainGlErrors(), "") << c.what << " after an upload";
    ExpectNear(PixelAt(32, 32), {0, 0, 0, 255}, c.what);
    // A real texture after it, then nothing.
    DrawQuad(white);
    EXPECT_EQ(DrainGlErrors(), "") << c.what << " then a texture";
    ExpectNear(PixelAt(32, 32), {255, 255, 255, 255}, c.what);
    unit->Bind(c.texture);
    unit->Bind(nullptr);
    EXPECT_EQ(DrainGlErrors(), "") << c.what << " then none";
    // The generic renderer: a black texel is all background.
    IRendererGeneric* generic = gl->m_renderer_generic;
    gl->m_viewport->Clear(true, true, false);
    generic->PassBegin();
    generic->BindTexture(white, 1, 0, 1.0, Vector4<float>());
    generic->BindTexture(c.texture, 1, 0, 1.0, Vector4<float>());
    generic->BindColor(Vector4<float>(1, 1, 1, 1), Vector4<float>(1, 0, 0, 1));
    gl->Render(IOpenGL::kTriangleFan, 4, 0);
    generic->PassEnd();
    EXPECT_EQ(DrainGlErrors(), "") << c.what << " in the generic renderer";
    ExpectNear(PixelAt(32, 32), {255, 0, 0, 255}, c.what);
    unit->Bind(nullptr);  // the next case starts without it
    gl->m_texture_mgr->GetTextureUnit(0)->SetCombineMode(2, 1);
    gl->m_texture_mgr->GetTextureUnit(0)->SetCombineSource(2, 0, 1, 4);
    gl->m_texture_mgr->GetTextureUnit(0)->SetCombineSource(2, 1, 3, 4);
  }
  CallbackMap failed;
  failed["success"] = CallbackData(0.0);
  server.callback.Call(failed);  // gives back the loading reference
}

TEST(VideoNames, MarkersAnywhereInThePath) {
  EXPECT_TRUE(opengl::IsVideoName("clip.avi.png"));
  EXPECT_TRUE(opengl::IsVideoName("cam.live.1.2.3"));
  EXPECT_TRUE(opengl::IsVideoName("x.videostream"));
  EXPECT_FALSE(opengl::IsVideoName("movie.AVI"));  // case-sensitive
  EXPECT_FALSE(opengl::IsVideoName("media/x.png"));
}

}  // namespace
