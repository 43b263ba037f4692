// The atmosphere halo over black space at the phone's 320 x 460: the ring
// just outside the earth's silhouette, compared with an expected image and
// probed, and left out when it must not be drawn; the fan drawn only in its
// glow boxes gives the same pixels as the whole fan.
#include "quillmoor/client/planet/halo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
  // The same, the camera then turned by `up` about its x axis and `right`
  // about its y axis (radians): the earth's centre off the middle or out of
  // view.
  Halo::Frame Turned(double altitude, double up, double right, ITextureObject* texture) {
    Halo::Frame f = At(altitude, texture);
    Matrix44<double> x, y;
    x(1, 1) = x(2, 2) = std::cos(up);
    x(1, 2) = -std::sin(up);
    x(2, 1) = std::sin(up);
    y(0, 0) = y(2, 2) = std::cos(right);
    y(0, 2) = std::sin(right);
    y(2, 0) = -std::sin(right);
    f.view = y * x * f.view;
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

TEST(HaloGradient, DarkFromTheTexelAfterTheLastLitOneWithAMarginOfOne) {
  struct Case {
    const char* what;
    unsigned channels, special, lit_column, lit_row;  // lit_column 8: none
    unsigned char lit[4];
    double dark_from;
  } cases[] = {
      {"RGB lit to column 2", 3, image::ImageInfo::kRgb, 2, 0, {0, 0, 9, 0}, (3 + 1.5) / 8},
      {"BGRA lit in blue only, another row", 4, image::ImageInfo::kBgr, 4, 1, {1, 0, 0, 255}, (5 + 1.5) / 8},
      {"opaque black is dark", 4, image::ImageInfo::kRgb, 6, 0, {0, 0, 0, 255}, 1.5 / 8},
      {"lit at the last texel", 3, image::ImageInfo::kRgb, 7, 1, {0, 1, 0, 0}, 1.0},
      {"lit next to last: the margin reaches the end", 3, image::ImageInfo::kRgb, 6, 0, {1, 1, 1, 0}, 1.0},
  };
  for (const Case& c : cases) {
    image::Image picture;
    ASSERT_TRUE(picture.Create(image::ImageInfo(8, 2, 1, c.channels, 1, image::ImageInfo::kU8, c.special)));
    for (unsigned row = 0; row < 2; ++row) std::fill_n(picture.Map(row), 8 * c.channels, 0);
    std::copy_n(c.lit, c.channels, picture.Map(c.lit_row) + c.lit_column * c.channels);
    EXPECT_DOUBLE_EQ(GradientDarkFrom(picture), c.dark_from) << c.what;
  }
  image::Image grey;  // one channel: its upload is not read here
  ASSERT_TRUE(grey.Create(image::ImageInfo(8, 1, 1, 1, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)));
  std::fill_n(grey.Map(0), 8, 0);
  EXPECT_EQ(GradientDarkFrom(grey), 1.0);
  EXPECT_EQ(GradientDarkFrom(image::Image()), 1.0);
  image::Image builder;
  ASSERT_TRUE(world::MakeAtmosphereImage(builder));
  EXPECT_LT(GradientDarkFrom(builder), 0.25) << "the bundle's gradient is dark over most of the fan";
}

// Views of the tests below: from far out to the horizon near the ground.
struct GlowView {
  const char* name;
  double altitude, up, right;
};
const GlowView kGlowViews[] = {
    {"20000 km at the centre", 20000e3, 0, 0},
    {"20000 km, centre off to the side", 20000e3, 0.1, 0.25},
    {"2000 km at the centre", 2000e3, 0, 0},
    {"490 km turned", 490e3, 0.5, 0.2},
    {"60 km towards the horizon", 60e3, 78 * M_PI / 180, 0},
    {"60 km half way", 60e3, 50 * M_PI / 180, 0.3},
};

// Every pixel left out of the boxes is one at which the fan's triangles, as
// GetAtmoParams gives them, are missed or sampled where the gradient is
// black: found by casting each pixel's ray at each triangle.
TEST_F(HaloView, GlowBoxesHoldEveryPixelTheFanLightsAndNoPixelTwice) {
  image::Image picture;
  ASSERT_TRUE(world::MakeAtmosphereImage(picture));
  const double dark_from = GradientDarkFrom(picture);
  // Where the gradient really turns black (the margin of one texel off).
  const double black_from = dark_from - 1.0 / picture.GetImageInfo().width;
  const AABR<int> viewport(0, 0, kWidth, kHeight);
  for (const GlowView& v : kGlowViews) {
    SCOPED_TRACE(v.name);
    const Halo::Frame f = Turned(v.altitude, v.up, v.right, nullptr);
    std::vector<AABR<int>> boxes;
    GlowBoxes(f.view, f.projection, viewport, dark_from, boxes);
    std::vector<int> cover(size_t(kWidth) * kHeight, 0);
    for (const AABR<int>& b : boxes) {
      ASSERT_TRUE(b.min.x >= 0 && b.min.y >= 0 && b.max.x <= kWidth && b.max.y <= kHeight && b.min.x < b.max.x &&
                  b.min.y < b.max.y);
      for (int y = b.min.y; y < b.max.y; ++y)
        for (int x = b.min.x; x < b.max.x; ++x) ++cover[size_t(y) * kWidth + x];
    }
    Vector4<float> positions[Halo::kVertices];
    Vector2<float> texcoords[Halo::kVertices];
    Vector2<float> k;
    Vector4<float> centre;
    GetAtmoParams(f.view, Halo::kVertices, Halo::kRimOffset, positions, texcoords, k, centre);
    const double tan_y = std::tan(kFovY / 2), tan_x = tan_y * kWidth / kHeight;
    int left_out = 0, twice = 0, wrong = 0;
    for (int n : cover) {
      twice += n > 1;
      left_out += n == 0;
    }
    // Every other pixel in each direction is cast: a box that cut into the
    // lit part would leave out more than that.
    for (int y = 0; y < kHeight; y += 2) {
      for (int x = 0; x < kWidth; x += 2) {
        if (cover[size_t(y) * kWidth + x]) continue;
        const Vector3<double> ray(tan_x * ((x + 0.5) * 2 / kWidth - 1), tan_y * ((y + 0.5) * 2 / kHeight - 1), -1);
        const Vector3<double> a(positions[0].x, positions[0].y, positions[0].z);
        for (unsigned i = 1; i + 1 < Halo::kVertices; ++i) {
          const Vector3<double> b(positions[i].x, positions[i].y, positions[i].z);
          const Vector3<double> c(positions[i + 1].x, positions[i + 1].y, positions[i + 1].z);
          // The ray t ray = a + u (b - a) + w (c - a); s is 1 at a, 0 at b and c.
          const Vector3<double> e1 = b - a, e2 = c - a, p = ray ^ e2;
          const double det = e1.dot(p);
          if (det == 0) continue;
          const Vector3<double> q = (-a) ^ e1;
          const double u = (-a).dot(p) / det, w = ray.dot(q) / det, t = e2.dot(q) / det;
          if (!(t > 0 && u >= 0 && w >= 0 && u + w <= 1)) continue;
          wrong += 1 - u - w < black_from;
          break;  // a ray from the eye meets one facet
        }
      }
    }
    EXPECT_EQ(twice, 0) << "pixels in two boxes would glow twice";
    EXPECT_EQ(wrong, 0) << "pixels left out where the fan lights them";
    if (v.altitude == 2000e3) EXPECT_EQ(left_out, kWidth * kHeight) << "the fan lights no pixel of this view";
    if (v.altitude == 20000e3 && v.up == 0)
      EXPECT_GT(left_out, kWidth * kHeight / 6) << "most of the disc is left out";
  }
}

// Scissored to its glow boxes, the fan gives every pixel the whole fan
// gives, over the sky's colour.
TEST_F(HaloView, DrawnInItsGlowBoxesTheFanGivesTheSamePixels) {
  image::Image picture;
  ASSERT_TRUE(world::MakeAtmosphereImage(picture));
  ITextureObject* texture = Atmosphere();
  for (const GlowView& v : kGlowViews) {
    SCOPED_TRACE(v.name);
    Halo halo;
    Halo::Frame whole = Turned(v.altitude, v.up, v.right, texture);
    Halo::Frame cut = whole;
    cut.texture_dark_from = GradientDarkFrom(picture);
    rendertest::Frame frames[2];
    for (int i = 0; i < 2; ++i) {
      RenderSky(Vector4<float>(0.3f, 0.45f, 0.7f, 1));
      ASSERT_TRUE(halo.Render(i ? cut : whole));
      frames[i] = rendertest::ReadFrame();
    }
    int differ = 0;
    for (size_t i = 0; i < frames[0].rgba.size(); ++i) differ += frames[0].rgba[i] != frames[1].rgba[i];
    EXPECT_EQ(differ, 0);
  }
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
