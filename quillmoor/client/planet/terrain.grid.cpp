/*
 * Builds one mesh in memory and hands it to four GL buffers. Build numbers the points row by row
 * as r * m + c, and both coordinate arrays and both index lists rely on that one order. Create
 * records the index counts beside the buffers, which the destructor frees.
 */
#include "quillmoor/client/planet/terrain.grid.h"

#include "framework/core/global.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"

namespace {
const IBufferObject::UsageType kStatic = 0;
}  // namespace

TerrainGrid TerrainGrid::Build(unsigned m) {
  TerrainGrid grid;
  // 256 points a side is the most: the last index, 65535, still fits 16 bits. The 64-bit product
  // keeps a huge m from wrapping round past the test.
  if (m < 3 || uint64_t(m) * m > 65536) return grid;
  const float last = float(m - 1), inner = float(m - 3);
  for (unsigned i = 0; i < m; ++i)
    for (unsigned j = 0; j < m; ++j) grid.texcoords.emplace_back(float(j) / last, float(m - 1 - i) / last);
  // Row and column k of the inner grid; the skirt repeats the edge.
  auto inner_at = [&](unsigned k) { return k == 0 ? 0.0f : k == m - 1 ? 1.0f : float(k - 1) / inner; };
  // For m = 5 inner_at gives 0, 0, 0.5, 1, 1, so skirt points lie on the edge, while the texcoords
  // step evenly by 0.25.
  for (unsigned i = 0; i < m; ++i) {
    const float v = 1.0f - inner_at(i);
    for (unsigned j = 0; j < m; ++j) grid.points.emplace_back(inner_at(j), v, 0.0f);
  }
  grid.indices.reserve(IndexCount(m));
  for (unsigned r = 0; r + 1 < m; ++r) {
    for (unsigned c = 0; c < m; ++c) {
      grid.indices.push_back(uint16_t(r * m + c));
      grid.indices.push_back(uint16_t((r + 1) * m + c));
    }
    if (r + 2 < m) {  // to the next row without drawing anything
      // Repeats this row's last index and the next row's first: m = 5 gives 4, 9, 9, 5, 5, 10.
      // Adding an even number keeps the next row's winding, which face culling depends on.
      grid.indices.push_back(uint16_t((r + 2) * m - 1));
      grid.indices.push_back(uint16_t((r + 1) * m));
    }
  }
  for (unsigned r = 0; r < m; ++r) {
    for (unsigned c = 0; c < m; ++c) {
      if (c + 1 < m) {
        grid.line_indices.push_back(uint16_t(r * m + c));
        grid.line_indices.push_back(uint16_t(r * m + c + 1));
      }
      if (r + 1 < m) {
        grid.line_indices.push_back(uint16_t(r * m + c));
        grid.line_indices.push_back(uint16_t((r + 1) * m + c));
      }
    }
  }
  return grid;
}

TerrainGridBuffers::~TerrainGridBuffers() {
  delete texcoords;
  delete points;
  delete indices;
  delete line_indices;
}

bool TerrainGridBuffers::Create(unsigned m) {
  const TerrainGrid grid = TerrainGrid::Build(m);
  if (!global::gl || grid.indices.empty()) return false;
  texcoords = global::gl->CreateBufferObject();
  points = global::gl->CreateBufferObject();
  indices = global::gl->CreateBufferObject();
  line_indices = global::gl->CreateBufferObject();
  // If one buffer fails, the others stay in their fields for the destructor, and both counts stay
  // 0.
  if (!texcoords || !points || !indices || !line_indices) return false;
  texcoords->Setup(kStatic, unsigned(grid.texcoords.size() * sizeof(grid.texcoords[0])), grid.texcoords.data());
  points->Setup(kStatic, unsigned(grid.points.size() * sizeof(grid.points[0])), grid.points.data());
  indices->Setup(kStatic, unsigned(grid.indices.size() * sizeof(grid.indices[0])), grid.indices.data());
  index_count = unsigned(grid.indices.size());
  line_indices->Setup(kStatic, unsigned(grid.line_indices.size() * sizeof(grid.line_indices[0])),
                      grid.line_indices.data());
  line_index_count = unsigned(grid.line_indices.size());
  return true;
}
