// The terrain grid: the strip's length and its degenerate joins, the skirt
// that repeats the edge, texture coordinates from the top row, and mesh sizes
// whose indices would not fit 16 bits refused.
#include "quillmoor/client/planet/terrain.grid.h"

#include <gtest/gtest.h>

namespace {

TEST(TerrainGrid, OneStripOverAllRowsWithDegenerateJoins) {
  for (unsigned m : {5u, 19u, 35u, 131u}) {
    const TerrainGrid grid = TerrainGrid::Build(m);
    ASSERT_EQ(grid.indices.size(), size_t(2 * (m + 1) * (m - 1) - 2)) << m;
    ASSERT_EQ(grid.points.size(), size_t(m) * m);
    // Row r's pairs, then ((r + 2) m - 1, (r + 1) m) before row r + 1.
    for (unsigned r = 0; r + 2 < m; ++r) {
      const size_t join = size_t(r) * (2 * m + 2) + 2 * m;
      EXPECT_EQ(grid.indices[join - 2], r * m + m - 1) << m << " row " << r;
      EXPECT_EQ(grid.indices[join - 1], (r + 1) * m + m - 1);
      EXPECT_EQ(grid.indices[join], (r + 2) * m - 1);
      EXPECT_EQ(grid.indices[join + 1], (r + 1) * m);
      EXPECT_EQ(grid.indices[join + 2], (r + 1) * m);  // the next row starts where the join ended
    }
    EXPECT_EQ(grid.indices.back(), (m - 1) * m + m - 1);
  }
  EXPECT_EQ(TerrainGrid::Build(35).indices.size(), 2446u);
}

TEST(TerrainGrid, PointsCoverTheUnitSquareWithASkirtThatRepeatsTheEdge) {
  const unsigned m = 7;  // inner grid 5 x 5: steps of 1/4
  const TerrainGrid grid = TerrainGrid::Build(m);
  auto point = [&](unsigned i, unsigned j) { return grid.points[i * m + j]; };
  const float inner[] = {0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  for (unsigned i = 0; i < m; ++i) {
    for (unsigned j = 0; j < m; ++j) {
      EXPECT_FLOAT_EQ(point(i, j).x, inner[j]) << i << "," << j;
      EXPECT_FLOAT_EQ(point(i, j).y, 1.0f - inner[i]) << i << "," << j;  // rows from the top: v = 1 first
      EXPECT_EQ(point(i, j).z, 0.0f);
    }
  }
  // Texture coordinates: row i, column j is (j / (m - 1), (m - 1 - i) / (m - 1)).
  EXPECT_FLOAT_EQ(grid.texcoords[0].y, 1.0f);
  EXPECT_FLOAT_EQ(grid.texcoords[2 * m + 3].x, 0.5f);
  EXPECT_FLOAT_EQ(grid.texcoords[2 * m + 3].y, 4.0f / 6.0f);
  EXPECT_FLOAT_EQ(grid.texcoords[m * m - 1].y, 0.0f);
}

TEST(TerrainGrid, SizesWhoseIndicesWouldWrapAreRefused) {
  // 131 (grid level 7) is the largest mesh that 16-bit indices reach; the
  // framework caps "terrain_grid_lod" there.
  EXPECT_FALSE(TerrainGrid::Build(131).indices.empty());
  EXPECT_TRUE(TerrainGrid::Build(259).indices.empty());
  EXPECT_TRUE(TerrainGrid::Build(2).indices.empty());
}

}  // namespace
