/*
 * Makes the textures and the flat geometry that the terrain renderer tests draw with. Colours are
 * written texel by texel into an image, which is then uploaded as a new texture object. FlatNode
 * builds its grid and clip-space vertices once, and each Draw hands them to the renderer through
 * Prepare. It all works through global::gl, which must be set first.
 */
#include "quillmoor/client/planet/test/node.drawing.h"

#include <cstring>

#include "framework/core/global.h"
#include "framework/image/image.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace drawtest {

namespace {
constexpr unsigned kSide = 64;

ITextureObject* Upload(const image::Image& picture) {
  ITextureObject* texture = global::gl->m_texture_mgr->CreateTextureObject();
  texture->Load(picture, 0, 0);
  return texture;
}
}  // namespace

ITextureObject* QuadrantTexture(const Vector4<int> (&colours)[4]) {
  image::Image picture;
  picture.Create(image::ImageInfo(kSide, kSide, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb));
  // The image's row 0 is uploaded first: GL's t = 0.
  for (unsigned row = 0; row < kSide; ++row) {
    unsigned char* texel = picture.Map(row);
    for (unsigned x = 0; x < kSide; ++x, texel += 4) {
      // Adds 2 for the north half and 1 for the east: row 40, x 10 gives 2 + 0, the north-west
      // colour.
      const Vector4<int>& c = colours[(row >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0)];
      // The casts keep the low byte only, so components must lie in 0..255; 256 would become 0.
      texel[0] = static_cast<unsigned char>(c.x), texel[1] = static_cast<unsigned char>(c.y);
      texel[2] = static_cast<unsigned char>(c.z), texel[3] = static_cast<unsigned char>(c.w);
    }
  }
  return Upload(picture);
}

ITextureObject* SolidTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  const Vector4<int> c(r, g, b, a);
  const Vector4<int> all[4] = {c, c, c, c};
  return QuadrantTexture(all);
}

FlatNode::FlatNode(float z) {
  const unsigned m = global::terrain_mesh_size();
  grid.Create(m);
  // Built from the same m as the grid's index buffer, so that the indices match these vertices.
  const TerrainGrid points = TerrainGrid::Build(m);
  std::vector<float> positions;
  // With w = 1 the perspective divide changes nothing: (0.25, 1) lands at (-0.5, 1).
  for (const Vector3<float>& p : points.points) positions.insert(positions.end(), {2 * p.x - 1, 2 * p.y - 1, z, 1});
  vertices = global::gl->CreateBufferObject();
  vertices->Setup(0, unsigned(positions.size() * sizeof(float)), positions.data());
}

// The node owns this buffer, so it must outlive any drawing by a renderer it has prepared.
FlatNode::~FlatNode() { delete vertices; }

void FlatNode::Prepare(IRendererTerrain& renderer) const {
  renderer.m_index_buffer = grid.indices;
  renderer.m_grid_buffer = grid.points;
  renderer.m_vertex_buffer = vertices;
  renderer.m_view = renderer.m_projection = renderer.m_view_projection = renderer.m_node_frame = Matrix44<double>();
}

void FlatNode::Draw(IRendererTerrain& renderer) const {
  global::gl->m_viewport->Clear(true, true, false);
  Prepare(renderer);
  renderer.PassBegin();
  renderer.InstanceBegin();
  global::gl->RenderIndexed(IOpenGL::kTriangleStrip, grid.index_count);
  renderer.InstanceEnd();
  renderer.PassEnd();
}

}  // namespace drawtest
