#pragma once
// The grid every terrain node is drawn with: m x m points (m = the terrain
// mesh size, the grid plus a skirt column and row on each side), their
// texture coordinates and one triangle strip over all rows with two
// degenerate indices between rows. Shared by all nodes; only the node's
// vertex buffer changes between draws.
#include <cstdint>
#include <vector>

#include "framework/generic/math/vector.h"

class IBufferObject;

struct TerrainGrid {
  // Rows from the top: row i, column j is (j / (m - 1), (m - 1 - i) / (m - 1)).
  std::vector<Vector2<float>> texcoords;
  // Rows from the top (v = 1 first); the inner points cover [0, 1] evenly,
  // the first and last row and column repeat the edge.
  std::vector<Vector3<float>> points;
  std::vector<uint16_t> indices;
  // Every edge between neighbouring points as a pair (lines), for the
  // debug wireframe: ES 1.1 draws no polygon outlines of its own.
  std::vector<uint16_t> line_indices;

  // Empty for a mesh size below 3 or one whose indices would not fit 16 bits.
  static TerrainGrid Build(unsigned m);
  static unsigned IndexCount(unsigned m) { return 2 * (m + 1) * (m - 1) - 2; }
};

// The grid in three static buffers made by global::gl.
struct TerrainGridBuffers {
  ~TerrainGridBuffers();
  // False (and nothing made) without a device or for a mesh size Build refuses.
  bool Create(unsigned m);

  IBufferObject* texcoords = nullptr;
  IBufferObject* points = nullptr;
  IBufferObject* indices = nullptr;
  IBufferObject* line_indices = nullptr;
  unsigned index_count = 0;
  unsigned line_index_count = 0;
};
