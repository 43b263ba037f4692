// Imagery across the edge between two neighbouring tiles under heavy
// magnification: a synthetic source (a ramp rising 16 levels per tile texel
// across the edge, in grey or in blue alone), cut into the two tiles by the
// world builder, drawn by the fixed-function terrain renderer as two nodes
// side by side, each showing the four texels beside the shared edge (8
// pixels a texel), and read back along the line across the edge. Each tile's texture is clamped
// at its own edge, so only the tiles' own edge texels can keep the two
// halves from meeting with a step. A ramp in one colour also needs the
// tiles' colour at full resolution: at half, an edge texel's colour is
// averaged with the next one's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/client/planet/planet.drawing.h"
#include "quillmoor/client/planet/test/node.drawing.h"
#include "quillmoor/client/planet/terrain.renderer.h"
#include "tools/worldbuilder/imagery.source.h"
#include "tools/worldbuilder/tile.maker.h"

namespace {

constexpr double kRise = 16.0;      // levels per tile texel
constexpr double kShown = 4.0;      // texels of each tile on screen
constexpr int kPixelsPerTexel = 8;  // half the 64-pixel frame shows kShown texels
// Two JPEG passes (source and tile) on a smooth ramp: measured within 2 in
// grey; within 6 in blue, since colour is stored in coarser steps.
constexpr int kGreyTolerance = 4;
constexpr int kColourTolerance = 7;

// The whole-globe source: `ramp(longitude, latitude)` at each pixel centre
// in the channels `ramped` marks, 128 in the others, written as a JPEG the
// builder reads.
template <typename Ramp>
void WriteSource(const std::string& path, unsigned width, unsigned height, const bool (&ramped)[3], Ramp ramp) {
  image::Image picture;
  ASSERT_TRUE(picture.Create(image::ImageInfo(width, height, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)));
  for (unsigned row = 0; row < height; ++row) {
    unsigned char* out = picture.Map(row);
    const double latitude = 90.0 - (row + 0.5) * 180.0 / height;
    for (unsigned col = 0; col < width; ++col) {
      const double value = std::lround(std::fmin(255.0, std::fmax(0.0, ramp(-180.0 + (col + 0.5) * 360.0 / width, latitude))));
      for (int k = 0; k < 3; ++k) out[3 * col + k] = static_cast<unsigned char>(ramped[k] ? value : 128);
    }
  }
  unsigned size = 0;
  void* jpeg = picture.SaveJPG(size);
  ASSERT_NE(jpeg, nullptr);
  filetest::WriteFile(path, std::string(static_cast<const char*>(jpeg), size));
  mem::freev(jpeg);
}

class ImageryEdge : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    // Tiles at the quality the builder makes them with (set before the
    // encoder's first use in this process, which reads it once).
    global::rscmgr->AddGlobal("jpeg_quality", std::to_string(world::kImageryQuality));
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
    renderer.reset(IRendererTerrain::Create());
    ASSERT_NE(renderer, nullptr);
    renderer->Init();
  }
  void TearDown() override {
    for (ITextureObject* t : textures) t->Release();
  }

  // The builder's tile of `node`, decoded and uploaded as the client does.
  ITextureObject* Tile(const world::ImagerySource& source, const world::TileNode& node) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(world::MakeImageryTile(bytes, source, node, true));
    image::Image decoded;
    base::Eif::Header header;
    EXPECT_TRUE(base::Eif::LoadImagery(decoded, header, bytes.data(), bytes.size()));
    ITextureObject* texture = gl->m_texture_mgr->CreateTextureObject();
    texture->Load(decoded, 0, 0);
    textures.push_back(texture);
    return texture;
  }

  // The node `shown` drawn with `tile`'s texture into the frame's part that
  // the node frame puts it in (clip space, x and y scaled then moved).
  void DrawPart(const drawtest::FlatNode& node, ITextureObject* tile, const AABR<double>& tile_region,
                const AABR<double>& shown, const Vector4<double>& scale_move) {
    node.Prepare(*renderer);
    Matrix44<double> frame;
    frame(0, 0) = scale_move.x;
    frame(1, 1) = scale_move.y;
    frame(0, 3) = scale_move.z;
    frame(1, 3) = scale_move.w;
    renderer->m_node_frame = frame;
    for (auto& t : renderer->m_transform) t = Vector4<float>();
    renderer->m_texture[0] = tile;
    renderer->m_transform[0] = RegionInSource(shown, tile_region);
    renderer->PassBegin();
    renderer->InstanceBegin();
    gl->RenderIndexed(IOpenGL::kTriangleStrip, node.grid.index_count);
    renderer->InstanceEnd();
    renderer->PassEnd();
  }

  std::unique_ptr<IRendererTerrain> renderer;
  std::vector<ITextureObject*> textures;
  filetest::TempDir dir;
};

// One edge: the two tiles, the ramp across it, and where the frame shows
// it. Pixel k of the line across the edge lies (k + 0.5 - 32) / 8 texels
// from the edge; the ideal picture there is 128 + 16 per texel in each
// ramped channel, 128 in the others.
TEST_F(ImageryEdge, TheRampCrossesTheEdgeWithoutAStepAndAtItsPlace) {
  struct Case {
    const char* what;
    bool east_west;  // the edge runs north-south, between a west and an east tile
    bool ramped[3];  // red, green, blue
    int tolerance;
  } cases[] = {{"grey, west | east", true, {true, true, true}, kGreyTolerance},
               {"grey, south | north", false, {true, true, true}, kGreyTolerance},
               {"blue, west | east", true, {false, false, true}, kColourTolerance},
               {"blue, south | north", false, {false, false, true}, kColourTolerance}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two level-3 tiles of the same size meeting south of 45 degrees.
    const world::TileNode first = world::FindNode(-20.0, 10.0, 3);
    const AABR<double>& r = first.region;
    const world::TileNode second =
        c.east_west ? world::FindNode(r.max.x + 1e-6, 10.0, 3) : world::FindNode(-20.0, r.max.y + 1e-6, 3);
    const AABR<double>& s = second.region;
    ASSERT_DOUBLE_EQ(c.east_west ? s.min.x : s.min.y, c.east_west ? r.max.x : r.max.y);
    ASSERT_DOUBLE_EQ(s.max.x - s.min.x, r.max.x - r.min.x);
    ASSERT_DOUBLE_EQ(s.max.y - s.min.y, r.max.y - r.min.y);
    const double edge = c.east_west ? r.max.x : r.max.y;
    const double texel = (c.east_west ? r.max.x - r.min.x : r.max.y - r.min.y) / world::kImageryTileSide;

    // Finer than the tiles, so the ramp is smooth for both JPEG passes; it
    // is flat beyond 8 texels of the edge.
    const std::string path = dir / "ramp.jpg";
    WriteSource(path, 4096, 2048, c.ramped, [&](double longitude, double latitude) {
      return 128.0 + kRise * ((c.east_west ? longitude : latitude) - edge) / texel;
    });
    world::ImagerySource source;
    std::string error;
    ASSERT_TRUE(source.Load(path, error)) << error;
    ITextureObject* near_tile = Tile(source, first);
    ITextureObject* far_tile = Tile(source, second);

    // Each node shows the kShown texels beside the edge, over the tile's
    // full width or height the other way.
    AABR<double> near_part = r, far_part = s;
    (c.east_west ? near_part.min.x : near_part.min.y) = edge - kShown * texel;
    (c.east_west ? far_part.max.x : far_part.max.y) = edge + kShown * texel;
    const Vector4<double> near_half = c.east_west ? Vector4<double>(0.5, 1, -0.5, 0) : Vector4<double>(1, 0.5, 0, -0.5);
    const Vector4<double> far_half = c.east_west ? Vector4<double>(0.5, 1, 0.5, 0) : Vector4<double>(1, 0.5, 0, 0.5);
    drawtest::FlatNode node;
    gl->m_viewport->Clear(true, true, false);
    DrawPart(node, near_tile, r, near_part, near_half);
    DrawPart(node, far_tile, s, far_part, far_half);

    std::vector<std::vector<int>> line;
    for (int k = 0; k < gltest::kWidth; ++k)
      line.push_back(c.east_west ? PixelAt(k, gltest::kHeight / 2) : PixelAt(gltest::kWidth / 2, k));
    const int mid = gltest::kWidth / 2;
    for (int channel = 0; channel < 3; ++channel) {
      SCOPED_TRACE("channel " + std::to_string(channel));
      std::string shown;
      for (const std::vector<int>& pixel : line) shown += std::to_string(pixel[channel]) + " ";
      SCOPED_TRACE("the line across the edge: " + shown);
      // Across the edge the ramp climbs 2 levels from pixel to pixel.
      EXPECT_LE(std::abs(line[mid][channel] - line[mid - 1][channel]), 2 + 2 * c.tolerance) << "a step at the edge";
      // Beyond the outermost texel of each tile, every pixel shows the ramp
      // where it lies: a tile stretched or shifted by half a texel is 8 off.
      for (int k = 0; k < gltest::kWidth; ++k) {
        const double from_edge = (k + 0.5 - mid) / kPixelsPerTexel;
        if (std::fabs(from_edge) < 1.5) continue;
        EXPECT_NEAR(line[k][channel], c.ramped[channel] ? 128.0 + kRise * from_edge : 128.0, c.tolerance)
            << "pixel " << k;
      }
    }
  }
}

}  // namespace
