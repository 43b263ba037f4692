#pragma once
// A model between reading and drawing: one mesh record per material (or per
// 65,536-vertex part of one), whose texture name and arrays are offsets into
// a byte blob. This is what the ".model" cache stores, field by field. Plain
// data, no GL; main thread only (the OBJ reader's builders are shared).
#include <cstdint>

#include "framework/core/util/buffer.h"
#include "framework/generic/containers.h"

struct ModelMeshRecord {
  uint32_t node = 0;  // written as 0, ignored on reading
  float emission[4] = {0, 0, 0, 1};
  float ambient[4] = {1, 1, 1, 1};
  float diffuse[4] = {1, 1, 1, 1};
  float specular[4] = {0, 0, 0, 1};
  float shininess = 0;
  float opacity = 1;
  uint32_t texture = 0;  // blob offset of a NUL-ended name, 0 for none
  uint32_t wrap = 1;
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
  uint32_t positions = 0;  // blob offsets; the arrays need not be aligned
  uint32_t normals = 0;
  uint32_t texcoords = 0;
  uint32_t indices = 0;
  double local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row by row
};

struct ModelData {
  core::Buffer blob;
  qm::vector<ModelMeshRecord> meshes;
};

// The most distinct vertices one mesh holds: its indices are 16 bits.
constexpr uint32_t kModelMeshVertexLimit = 65536;
