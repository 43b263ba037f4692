#pragma once
// A sphere made by subdividing the faces of a cube: positions (unit
// direction, radius in w), texture coordinates from longitude and latitude,
// flat normals and wire-frame line indices.
#include <cstdint>

#include "framework/generic/math/vector.h"

namespace core {

// The cube's corners on the unit sphere and its six faces.
extern const Vector3<float> vertices[8];
extern const unsigned indices[6][4];

// (longitude / 2 pi + 0.5, latitude / pi + 0.5) of a direction.
Vector2<float> compute_polar_texcoords(Vector3<float> p);

class SphereGenerator {
 public:
  // Levels above this overflow the 16-bit counters and indices.
  static constexpr unsigned kMaxLevel = 5;

  SphereGenerator() = default;
  ~SphereGenerator() { FreeBuffers(); }
  SphereGenerator(const SphereGenerator&) = delete;
  SphereGenerator& operator=(const SphereGenerator&) = delete;

  // 36 x 4^level vertices, 24 x 4^level indices. False (and no mesh) for a
  // level above kMaxLevel.
  bool Build(unsigned level, float radius);
  void FreeBuffers();

  unsigned m_vertex_count = 0;
  unsigned m_index_count = 0;
  Vector4<float>* m_positions = nullptr;
  Vector2<float>* m_texcoords = nullptr;
  Vector4<float>* m_normals = nullptr;
  uint16_t* m_indices = nullptr;

 private:
  void Subdivide(const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c, const Vector3<float>& d);
  void SaveVertexAttributes(const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c,
                            const Vector3<float>& d);

  uint16_t m_vertex_counter = 0;
  uint16_t m_index_counter = 0;
  unsigned m_level = 0;
  float m_radius = 0.0f;
};

}  // namespace core
