// Single terrain nodes drawn by the fixed-function terrain renderer on the
// offscreen device: the cross-fade of two imagery sources, the texture
// transform, fog, and the layer and projector textures on units 2 and 3.
#include "quillmoor/client/planet/terrain.renderer.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/core/global.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/planet/test/node.drawing.h"

namespace {

using drawtest::FlatNode;
using drawtest::SolidTexture;

// Each channel within +-3 of the expected byte: the constant weight and the
// combiner each round once to 8 bits (measured: at most 1 on llvmpipe).
constexpr int kBlendTolerance = 3;

void ExpectColour(const std::vector<int>& actual, std::vector<int> expected, const char* what) {
  for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], kBlendTolerance) << what << " channel " << c;
}

class TerrainNode : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
    gl->m_viewport->Clear(true, true, false);
    renderer.reset(IRendererTerrain::Create());
    ASSERT_NE(renderer, nullptr);
    renderer->Init();
    for (auto& t : renderer->m_transform) t = Vector4<float>(0, 0, 1, 1);
  }
  void TearDown() override {
    for (ITextureObject* t : textures) t->Release();
  }
  ITextureObject* Keep(ITextureObject* t) {
    textures.push_back(t);
    return t;
  }
  std::vector<int> Centre() { return PixelAt(gltest::kWidth / 2, gltest::kHeight / 2); }

  std::unique_ptr<IRendererTerrain> renderer;
  std::vector<ITextureObject*> textures;
};

TEST_F(TerrainNode, TheVariantFollowsTheLevelCappedByTheDeviceProfile) {
  ASSERT_EQ(gl->m_profile, 1u);
  const uint32_t device_profile = gl->m_profile;
  struct Case {
    uint32_t profile;
    unsigned level;
    const char* expected;
  } cases[] = {
      {1, 3, "fixed"}, {1, 1, "fixed"}, {1, 0, "fixed"}, {3, 2, "fast"},
      {3, 3, "nice"},  {5, 5, "none"},  {5, 4, "none"},  {3, 0, "fixed"},
  };
  for (const Case& c : cases) {
    gl->m_profile = c.profile;
    std::unique_ptr<IRendererTerrain> made(IRendererTerrain::Create(c.level));
    const char* kind = !made                                                     ? "none"
                       : dynamic_cast<RendererTerrainShaderNice*>(made.get())    ? "nice"
                       : dynamic_cast<RendererTerrainShaderFast*>(made.get())    ? "fast"
                       : dynamic_cast<RendererTerrainFixedFunction*>(made.get()) ? "fixed"
                                                                                 : "?";
    EXPECT_STREQ(kind, c.expected) << "profile " << c.profile << " level " << c.level;
  }
  gl->m_profile = device_profile;
  // The shader variants name their programs; this device makes none.
  RendererTerrainShaderNice nice;
  nice.Init();
  EXPECT_EQ(nice.m_terrain_blend_layer, nullptr);
}

TEST_F(TerrainNode, AQuarterWeightMixesThreeQuartersOfTextureZeroWithTextureOne) {
  renderer->m_texture[0] = Keep(SolidTexture(255, 0, 0));
  renderer->m_texture[1] = Keep(SolidTexture(0, 0, 255));
  renderer->m_blend_weight = 0.25f;
  FlatNode node;
  node.Draw(*renderer);
  ExpectColour(Centre(), {191, 0, 64}, "0.75 red + 0.25 blue");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TerrainNode, AWeightOfOneDrawsTextureOneAlone) {
  ITextureObject* red = Keep(SolidTexture(255, 0, 0));
  ITextureObject* blue = Keep(SolidTexture(0, 0, 255));
  const struct {
    float weight;
    bool second;
    std::vector<int> expected;
    const char* what;
  } cases[] = {
      {1.0f, true, {0, 0, 255}, "weight 1: texture 1 alone"},
      {1.5f, true, {0, 0, 255}, "beyond 1 as 1"},
      {0.0f, true, {255, 0, 0}, "weight 0: texture 0 alone"},
      {1.0f, false, {255, 0, 0}, "no texture 1: texture 0 whatever the weight"},
  };
  FlatNode node;
  for (const auto& c : cases) {
    renderer->m_texture[0] = red;
    renderer->m_texture[1] = c.second ? blue : nullptr;
    renderer->m_blend_weight = c.weight;
    gl->m_viewport->Clear(true, true, false);
    node.Draw(*renderer);
    ExpectColour(Centre(), c.expected, c.what);
  }
  // The swap is what the renderer draws with: texture 1 went to unit 0.
  renderer->m_texture[0] = red;
  renderer->m_texture[1] = blue;
  renderer->m_blend_weight = 1.0f;
  node.Draw(*renderer);
  EXPECT_EQ(renderer->m_texture[0], blue);
  EXPECT_EQ(renderer->m_blend_weight, 0.0f);
}

TEST_F(TerrainNode, TheTextureTransformSamplesTheNodesQuadrantOfTheSource) {
  const Vector4<int> quadrants[4] = {
      {255, 0, 0, 255},    // south-west
      {0, 255, 0, 255},    // south-east
      {0, 0, 255, 255},    // north-west
      {255, 255, 0, 255},  // north-east
  };
  renderer->m_texture[0] = Keep(drawtest::QuadrantTexture(quadrants));
  const struct {
    Vector4<float> transform;  // the node's region inside the source's: offset x, y, width, height
    std::vector<int> expected;
    const char* what;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f, 0.5f}, {255, 255, 0}, "north-east quarter"},
      {{0.0f, 0.5f, 0.5f, 0.5f}, {0, 0, 255}, "north-west quarter"},
      {{0.5f, 0.0f, 0.5f, 0.5f}, {0, 255, 0}, "south-east quarter"},
      {{0.0f, 0.0f, 0.5f, 0.5f}, {255, 0, 0}, "south-west quarter"},
  };
  FlatNode node;
  for (const auto& c : cases) {
    renderer->m_transform[0] = c.transform;
    gl->m_viewport->Clear(true, true, false);
    node.Draw(*renderer);
    // The whole node shows the quarter: centre and corners.
    ExpectColour(Centre(), c.expected, c.what);
    ExpectColour(PixelAt(2, gltest::kHeight - 3), c.expected, c.what);
    ExpectColour(PixelAt(gltest::kWidth - 3, 2), c.expected, c.what);
  }
  // Untransformed, the node's top (v = 1) shows the north half of the source.
  renderer->m_transform[0] = Vector4<float>(0, 0, 1, 1);
  node.Draw(*renderer);
  ExpectColour(PixelAt(gltest::kWidth - 3, gltest::kHeight - 3), {255, 255, 0}, "top right: north-east");
  ExpectColour(PixelAt(2, 2), {255, 0, 0}, "bottom left: south-west");
}

TEST_F(TerrainNode, FogOnlyWithStartAndDensityAboveZeroInTheSkyColour) {
  renderer->m_texture[0] = Keep(SolidTexture(255, 0, 0));
  renderer->m_sky_color = Vector4<float>(0.5f, 0.7f, 1.0f, 1.0f);
  // The node lies 0.5 in front of the eye; fog ending at 0.2 hides it wholly.
  const struct {
    uint32_t flags;
    float density, start;
    bool fogged;
    const char* what;
  } cases[] = {
      {IRendererTerrain::kFog, 1.0f, 0.1f, true, "fog"},
      {IRendererTerrain::kFog, 0.0f, 0.1f, false, "density 0"},
      {IRendererTerrain::kFog, 1.0f, 0.0f, false, "start 0"},
      {0, 1.0f, 0.1f, false, "fog not enabled"},
  };
  FlatNode node(-0.5f);
  for (const auto& c : cases) {
    renderer->m_flags = c.flags;
    renderer->m_fog_density = c.density;
    renderer->m_fog_start = c.start;
    renderer->m_fog_range = 0.2f;  // the end is range / density
    gl->m_viewport->Clear(true, true, false);
    node.Prepare(*renderer);
    renderer->PassBegin();
    renderer->InstanceBegin();
    EXPECT_EQ(glIsEnabled(GL_FOG), c.fogged) << c.what;
    gl->RenderIndexed(IOpenGL::kTriangleStrip, node.grid.index_count);
    renderer->InstanceEnd();
    renderer->PassEnd();
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << c.what << ": the pass leaves fog off";
    ExpectColour(Centre(), c.fogged ? std::vector<int>{128, 178, 255} : std::vector<int>{255, 0, 0}, c.what);
  }
  // Half way from start to end: half fog.
  renderer->m_flags = IRendererTerrain::kFog;
  renderer->m_fog_density = 2.0f;
  renderer->m_fog_start = 0.25f;
  renderer->m_fog_range = 1.5f;  // end 0.75
  node.Draw(*renderer);
  ExpectColour(Centre(), {191, 89, 128}, "fog half way");
}

// Units 2 and 3 carry the layer texture and the third imagery or the
// projector's source over the imagery. Bound as the imagery is (replace,
// without coordinates), one texel of them would paint the whole node; they
// are laid over it by their alpha instead, as a draped layer is meant to look.
TEST_F(TerrainNode, HalfTransparentLayerAndProjectorTexturesLieOverTheImagery) {
  ASSERT_NE(gl->m_texture_mgr->GetTextureUnit(3), nullptr) << "this device has units 2 and 3";
  ITextureObject* red = Keep(SolidTexture(255, 0, 0));
  ITextureObject* half_blue = Keep(SolidTexture(0, 0, 255, 128));
  ITextureObject* half_green = Keep(SolidTexture(0, 255, 0, 128));
  const Vector4<int> layer_quadrants[4] = {{0, 0, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  ITextureObject* south_west_layer = Keep(drawtest::QuadrantTexture(layer_quadrants));
  ITextureObject* not_loaded = gl->m_texture_mgr->CreateTextureObject();  // no image: no GL name
  Keep(not_loaded);
  const struct {
    ITextureObject* layer;
    ITextureObject* third;
    bool projector_on;
    ITextureObject* projector;
    std::vector<int> centre;
    const char* what;
  } cases[] = {
      {half_blue, nullptr, false, nullptr, {127, 0, 128}, "half-transparent layer over red imagery"},
      {nullptr, half_green, false, nullptr, {127, 128, 0}, "third imagery over it"},
      {nullptr, half_green, true, half_blue, {127, 0, 128}, "the projector's source in place of the third"},
      {nullptr, half_green, true, nullptr, {255, 0, 0}, "projector on without a source: unit 3 empty"},
      {nullptr, nullptr, true, not_loaded, {255, 0, 0}, "projector source without an image"},
      {nullptr, nullptr, false, nullptr, {255, 0, 0}, "imagery alone"},
  };
  FlatNode node;
  for (const auto& c : cases) {
    renderer->m_texture[0] = red;
    renderer->m_layer_texture = c.layer;
    renderer->m_texture[2] = c.third;
    renderer->m_projector = Projector();
    renderer->m_projector.SetEnabled(c.projector_on);
    renderer->m_projector.m_source = c.projector;
    gl->m_viewport->Clear(true, true, false);
    node.Draw(*renderer);
    ExpectColour(Centre(), c.centre, c.what);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
  }
  // The layer texture follows the grid's coordinates across the node.
  renderer->m_layer_texture = south_west_layer;
  renderer->m_texture[2] = nullptr;
  renderer->m_projector = Projector();
  node.Draw(*renderer);
  ExpectColour(PixelAt(2, 2), {0, 0, 255}, "the layer's south-west quarter");
  ExpectColour(PixelAt(gltest::kWidth - 3, gltest::kHeight - 3), {255, 0, 0}, "transparent elsewhere");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A tile wholly inside a polygon is draped by one colour and no texture:
// unit 2 lays that colour over the imagery by its alpha, as a texture of
// that colour would be.
TEST_F(TerrainNode, UniformLayerColourLiesOverTheImageryWithoutATexture) {
  ASSERT_NE(gl->m_texture_mgr->GetTextureUnit(3), nullptr) << "this device has units 2 and 3";
  ITextureObject* red = Keep(SolidTexture(255, 0, 0));
  ITextureObject* half_blue = Keep(SolidTexture(0, 0, 255, 128));
  const struct {
    ITextureObject* layer;
    Vector4<float> colour;
    std::vector<int> centre;
    const char* what;
  } cases[] = {
      {nullptr, {0, 0, 1, 128 / 255.0f}, {127, 0, 128}, "half-transparent blue"},
      {nullptr, {0, 1, 0, 1}, {0, 255, 0}, "opaque green"},
      {half_blue, {0, 1, 0, 1}, {127, 0, 128}, "a texture goes before the colour"},
      {nullptr, {0, 1, 0, 0}, {255, 0, 0}, "alpha 0: the imagery alone"},
  };
  FlatNode node;
  for (const auto& c : cases) {
    renderer->m_texture[0] = red;
    renderer->m_texture[2] = nullptr;
    renderer->m_projector = Projector();
    renderer->m_layer_texture = c.layer;
    renderer->m_layer_color = c.colour;
    gl->m_viewport->Clear(true, true, false);
    node.Draw(*renderer);
    ExpectColour(Centre(), c.centre, c.what);
    ExpectColour(PixelAt(2, 2), c.centre, c.what);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
  }
}

}  // namespace
