// The sky's clear colour and the fog fields: the colour table read back from
// the offscreen device, and fog that stays finite below the ground.
#include "quillmoor/client/planet/atmo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/framework/test/gl.device.fixture.h"

namespace {

constexpr double kR = 6372795.0;
double AtAltitude(double metres) { return 1.0 + metres / kR; }

class Sky : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  }
};

TEST_F(Sky, TheClearColourFollowsAltitudeAndTheSun) {
  const struct {
    double altitude;
    double sun_dot;  // of the camera's up direction with the direction to the sun
    bool simple;
    std::vector<int> expected;
    const char* what;
  } cases[] = {
      {30000, 1.0, false, {128, 178, 255, 255}, "30 km, sun overhead"},
      {30000, -0.3, false, {0, 0, 0, 255}, "night side"},
      {30000, 0.5, false, {64, 89, 128, 255}, "sun 60 degrees from the zenith"},
      {100000, 1.0, false, {0, 0, 0, 255}, "100 km"},
      {400000, 1.0, false, {0, 0, 0, 255}, "400 km"},
      {75000, 1.0, false, {64, 89, 128, 255}, "half way up the upper layer"},
      {30000, -1.0, true, {128, 178, 255, 255}, "simple renderer: the sun plays no part"},
      {100000, 1.0, true, {0, 0, 0, 255}, "simple renderer: black from 100 km too"},
  };
  for (const auto& c : cases) {
    RenderSky(SkyColour(AtAltitude(c.altitude), c.sun_dot, c.simple));
    gltest::ExpectNear(PixelAt(5, 5), c.expected, c.what);
  }
  // The clear colour goes back to black for whoever clears next.
  RenderSky(SkyColour(AtAltitude(30000), 1.0, false));
  gl->m_viewport->Clear(true, false, false);
  gltest::ExpectNear(PixelAt(5, 5), {0, 0, 0, 255}, "cleared after the sky");
}

TEST(Fog, GroundFogFromTheHorizonDistance) {
  Atmo atmo;
  const double d = AtAltitude(2000);  // over ground at 500 m: 1500 m above it
  atmo.SetFog(Atmo::kGroundFog, d, 500.0);
  const double h = std::sqrt(std::pow(d - (500.0 - 400.0) / kR, 2) - 1.0);
  EXPECT_DOUBLE_EQ(atmo.m_fog_start, h * 0.005);
  EXPECT_DOUBLE_EQ(atmo.m_fog_range, h * 0.4 - h * 0.005);
  EXPECT_DOUBLE_EQ(atmo.m_horizon_start, h * 0.45);
  EXPECT_DOUBLE_EQ(atmo.m_horizon_length, h - h * 0.45);
  EXPECT_NEAR(atmo.m_fog_density, 1.0 - (2400.0 / kR) / (100400.0 / kR), 1e-12);
  EXPECT_EQ(atmo.m_fog_color, Vector3<double>(0.8, 0.87, 1.0));

  // Density: full down to 400 m below sea level, none from 100 km.
  atmo.SetFog(Atmo::kGroundFog, AtAltitude(-400), -1000.0);
  EXPECT_DOUBLE_EQ(atmo.m_fog_density, 1.0);
  atmo.SetFog(Atmo::kGroundFog, AtAltitude(100000), 0.0);
  EXPECT_DOUBLE_EQ(atmo.m_fog_density, 0.0);
}

TEST(Fog, ACameraFarBelowTheKnownGroundKeepsFiniteFog) {
  // Fresh finer terrain can put the ground above a low camera: 1000 m below
  // it the horizon distance has a negative square.
  Atmo atmo;
  atmo.SetFog(Atmo::kGroundFog, AtAltitude(100), 1100.0);
  for (double v : {atmo.m_fog_start, atmo.m_fog_range, atmo.m_horizon_start, atmo.m_horizon_length,
                   atmo.m_fog_density})
    EXPECT_TRUE(std::isfinite(v)) << v;
  EXPECT_EQ(atmo.m_fog_start, 0.0);  // no horizon: the renderer draws no fog with a start of 0
  atmo.SetFog(Atmo::kCloudFog, AtAltitude(100), 1100.0);
  EXPECT_TRUE(std::isfinite(atmo.m_fog_start));
  EXPECT_TRUE(std::isfinite(atmo.m_horizon_length));
}

TEST(Fog, CloudFogAndOffKeepTheDensity) {
  Atmo atmo;
  atmo.SetFog(Atmo::kGroundFog, AtAltitude(10000), 0.0);
  const double density = atmo.m_fog_density;
  const double d = AtAltitude(10000), g = -400.0 / kR;
  atmo.SetFog(Atmo::kCloudFog, d, 0.0);
  const double s = std::sqrt((d - g) * (d - g) - 1) + std::sqrt(std::pow(Atmo::cloud_elevation - g, 2) - 1);
  EXPECT_DOUBLE_EQ(atmo.m_fog_start, s * 0.4);
  EXPECT_DOUBLE_EQ(atmo.m_fog_range, s * 0.5 - s * 0.4);
  EXPECT_DOUBLE_EQ(atmo.m_horizon_start, s * -0.25);
  EXPECT_DOUBLE_EQ(atmo.m_horizon_length, s * 1.25);
  EXPECT_EQ(atmo.m_fog_color, Vector3<double>(1, 1, 1));
  EXPECT_EQ(atmo.m_fog_density, density);

  atmo.SetFog(Atmo::kFogOff, 0.0, 0.0);
  EXPECT_EQ(atmo.m_fog_start, 0.0);
  EXPECT_TRUE(std::isinf(atmo.m_fog_range));
  EXPECT_TRUE(std::isinf(atmo.m_horizon_length));
  EXPECT_EQ(atmo.m_fog_color, Vector3<double>(0, 0, 0));
  EXPECT_EQ(atmo.m_fog_density, density);

  Atmo unchanged = atmo;
  atmo.SetFog(7, d, 0.0);
  EXPECT_EQ(atmo.m_fog_start, unchanged.m_fog_start);
  EXPECT_EQ(atmo.m_fog_color, unchanged.m_fog_color);
}

TEST(Fog, ConstantsInEarthUnits) {
  EXPECT_DOUBLE_EQ(Atmo::fog_elev.min, 0.9999372331920295);
  EXPECT_DOUBLE_EQ(Atmo::fog_elev.max, 1.0156917019926108);
  EXPECT_DOUBLE_EQ(Atmo::atmosphere_elevation_range.min, 1.0078458509963053);
  EXPECT_DOUBLE_EQ(Atmo::cloud_elevation, 1.0032952574184482);
}

}  // namespace
