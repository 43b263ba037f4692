// The atmosphere halo over black space at the phone's 320 x 460: the ring
// just outside the earth's silhouette, compared with an expected image and
// probed, and left out when it must not be drawn.
#include "quillmoor/client/planet/halo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/opengl/opengl.h"
#include "framework/framework/test/image.loader.fake.h"
#include "framework/framework/test/render.compare.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/planet/atmo.h"
#include "tools/worldbuilder/atmosphere.image.h"

namespace {

constexpr int kWidth = 320, kHeight = 460;
constexpr double kFovY = 53.0 * M_PI / 180.0;
constexpr double kR = 6372795.0;

class HaloView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qmGLViewCreate(kWidth, kHeight), 1) << qmGLViewError();
    gl = mem::make<opengl::OpenGL>();
    global::gl = gl;
    static char stand_in_window;
    gl->Bind(reinterpret_cast<IWindow*>(&stand_in_window));
    gl->m_viewport->SetWindow(AABR<int>(0, 0, kWidth, kHeight));
    global::rscmgr->AddGlobal("atmo_scattering", "true");
  }
  void TearDown() override {
    if (atmosphere) atmosphere->Release();
  }
  // The builder's gradient, as the bundle ships it.
  ITextureObject* Atmosphere() {
    image::Image picture;
    EXPECT_TRUE(world::MakeAtmosphereImage(picture));
    atmosphere = gl->m_texture_mgr->CreateTextureObject();
    atmosphere->Load(picture, 0, 0);
    return atmosphere;
  }
  // Looking at the earth's centre from `altitude` metres.
  Halo::Frame At(double altitude, ITextureObject* texture) {
    Halo::Frame f;
    f.distance = 1.0 + altitude / kR;
    f.view = Matrix44<double>::create_translate(Vector3<double>(0, 0, -f.distance));
    f.projection.perspective_projection3(kFovY, double(kWidth) / kHeight, 0.5 * (f.distance - 1.0));
    f.cloud_color = Vector4<double>(1, 1, 1, 1);
    f.texture = texture;
    f.full_renderer = true;
    f.overlay_active = false;
    return f;
  }
  void Space() { RenderSky(Vector4<float>(0, 0, 0, 1)); }
  // The silhouette's radius in pixels from the centre of the view.
  static double SilhouettePixels(double distance) {
    return std::tan(std::asin(1.0 / distance)) / std::tan(kFovY / 2) * (kHeight / 2.0);
  }
  // Red + green + blue of the pixel r pixels to the right of the centre.
  static int Brightness(const rendertest::Frame& frame, double r) {
    const unsigned char* p = frame.At(int(kWidth / 2 + r), kHeight / 2);
    return p[0] + p[1] + p[2];
  }

  opengl::OpenGL* gl = nullptr;
  ITextureObject* atmosphere = nullptr;
};

TEST_F(HaloView, ARingGlowsJustOutsideTheSilhouetteFrom20000Km) {
  Space();
  Halo halo;
  const Halo::Frame frame = At(20000e3, Atmosphere());
  ASSERT_TRUE(halo.Render(frame));
  const rendertest::Frame image = rendertest::ReadFrame();
  // Measured: no pixel differs over repeated runs on this machine (llvmpipe,
  // Mesa 22.3.6). The margin allows llvmpipe on a CPU of another vector
  // width to round the fan's edge and the gradient's steps by a step or two.
  EXPECT_TRUE(rendertest::MatchesExpected(image, "halo_20000km", {2, 0.002}));

  const double silhouette = SilhouettePixels(frame.distance);
  EXPECT_GT(Brightness(image, silhouette + 3), 150) << "just outside the silhouette";
  EXPECT_EQ(Brightness(image, silhouette * 1.3), 0) << "space beyond the ring";
  EXPECT_LT(Brightness(image, 0), 10) << "the disc is barely tinted";
}

TEST_F(HaloView, TheRingFadesInAboveTheCloudLayer) {
  EXPECT_EQ(Halo::Brightness(Atmo::cloud_elevation * 0.99), 1.0);
  EXPECT_NEAR(Halo::Brightness(Atmo::cloud_elevation * (1 + 1.0 / 150)), 1.0 / 150, 1e-12);
  EXPECT_NEAR(Halo::Brightness(Atmo::cloud_elevation * (1 + 1.0 / 75)) * Halo::kBrightnessRamp, 1.0, 1e-9);
  // Drawn with the geometry seen from 20 000 km, so the ring is in view:
  // half way up the ramp it glows half as bright.
  Halo halo;
  Halo::Frame frame = At(20000e3, Atmosphere());
  const double ring = SilhouettePixels(frame.distance) + 3;
  Space();
  ASSERT_TRUE(halo.Render(frame));
  const int full = Brightness(rendertest::ReadFrame(), ring);
  frame.distance = Atmo::cloud_elevation * (1 + 1.0 / 150);
  Space();
  ASSERT_TRUE(halo.Render(frame));
  const int half = Brightness(rendertest::ReadFrame(), ring);
  EXPECT_GT(full, 150);
  EXPECT_NEAR(half, full / 2, 4);
}

TEST_F(HaloView, NoHaloBelowTheCloudsWithTheSimpleRendererOrWithTheOverlay) {
  Halo halo;
  Halo::Frame frame = At(20000e3, Atmosphere());
  Halo::Frame below = At(15000, atmosphere);
  Halo::Frame simple = frame;
  simple.full_renderer = false;
  Halo::Frame overlay = frame;
  overlay.overlay_active = true;
  for (const Halo::Frame* f : {&below, &simple, &overlay}) {
    Space();
    EXPECT_FALSE(halo.Render(*f));
    EXPECT_EQ(Brightness(rendertest::ReadFrame(), SilhouettePixels(frame.distance) + 3), 0);
  }
}

TEST_F(HaloView, WithoutAtmoScatteringNoHalo) {
  global::rscmgr->AddGlobal("atmo_scattering", "yes");  // only "true" turns it on
  Halo halo;
  EXPECT_FALSE(halo.Render(At(20000e3, Atmosphere())));
}

TEST_F(HaloView, AMissingAtmosphereImageLeavesTheHaloOutWithOneWarning) {
  filetest::CaptureLog();
  // The globe's disc, as the terrain left it.
  gl->m_viewport->SetClearColor(Vector4<float>(0.2f, 0.4f, 0.1f, 1));
  gl->m_viewport->Clear(true, true, false);
  ITextureObject* missing = dynamic_cast<ITextureObject*>(
      global::rscmgr->Get("framework/opengl.texture://media/images/Earth/atmo"));  // no such file here
  ASSERT_NE(missing, nullptr);
  Halo halo;
  for (ITextureObject* texture : {missing, static_cast<ITextureObject*>(nullptr), missing})
    EXPECT_FALSE(halo.Render(At(20000e3, texture)));
  missing->Release();
  const rendertest::Frame image = rendertest::ReadFrame();
  const unsigned char* centre = image.At(kWidth / 2, kHeight / 2);
  EXPECT_NEAR(centre[0], 51, 1) << "the disc keeps its colours";
  EXPECT_NEAR(centre[1], 102, 1);
  int warnings = 0;
  for (const filetest::LogLine& line : filetest::Logged())
    if (line.msg.find("atmosphere image media/images/Earth/atmo is missing") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

// The image comes through the tile server, after the first frames: while it
// is on its way the halo waits without a word; a load that failed warns
// once; one that arrives is drawn.
TEST_F(HaloView, AnImageStillLoadingIsNotReportedMissing) {
  filetest::CaptureLog();
  auto warnings = [] {
    int n = 0;
    for (const filetest::LogLine& line : filetest::Logged())
      n += line.msg.find("atmosphere image media/images/Earth/atmo is missing") != std::string::npos;
    return n;
  };
  texturetest::FakeServer server;
  global::local_server = &server;
  ITextureObject* arriving = gl->m_texture_mgr->CreateTextureObject();
  arriving->Setup("media/images/Earth/atmo");  // the server holds the load
  global::local_server = nullptr;
  Halo halo;
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(halo.Render(At(20000e3, arriving)));
  EXPECT_EQ(warnings(), 0) << "warned while the image was loading";
  image::Image picture;
  ASSERT_TRUE(world::MakeAtmosphereImage(picture));
  texturetest::Complete(server, &picture);
  Space();
  EXPECT_TRUE(halo.Render(At(20000e3, arriving)));
  EXPECT_EQ(warnings(), 0);

  global::local_server = &server;
  ITextureObject* failing = gl->m_texture_mgr->CreateTextureObject();
  failing->Setup("media/images/Earth/atmo");
  global::local_server = nullptr;
  Halo other;
  EXPECT_FALSE(other.Render(At(20000e3, failing)));
  EXPECT_EQ(warnings(), 0);
  texturetest::Complete(server, nullptr);
  EXPECT_FALSE(other.Render(At(20000e3, failing)));
  EXPECT_FALSE(other.Render(At(20000e3, failing)));
  EXPECT_EQ(warnings(), 1);
  failing->Release();
  arriving->Release();
}

}  // namespace
