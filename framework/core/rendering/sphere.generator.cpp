/*
 * Builds a sphere by splitting the six faces of a cube into ever smaller quads whose corners are
 * pushed out to the unit sphere. Build sizes the arrays exactly, then Subdivide recurses and
 * SaveVertexAttributes appends each finished quad at the running counters. The arrays hold
 * unshared vertices for triangles, plus an index list that draws the grid as lines.
 */
#include "framework/core/rendering/sphere.generator.h"

#include <cmath>

#include "framework/core/debug/log.h"
#include "framework/generic/math/polar.h"

namespace core {

namespace {
constexpr float kCorner = 0.57735026f;  // 1 / sqrt(3)
// Bits 0, 1 and 2 of the number choose the signs of x, y and z: corner 5 is (+, -, +), each
// coordinate 1/sqrt(3) in size, which puts it on the unit sphere.
Vector3<float> Corner(unsigned i) {
  return Vector3<float>(i & 1 ? kCorner : -kCorner, i & 2 ? kCorner : -kCorner, i & 4 ? kCorner : -kCorner);
}
}  // namespace

const Vector3<float> vertices[8] = {Corner(0), Corner(1), Corner(2), Corner(3),
                                    Corner(4), Corner(5), Corner(6), Corner(7)};
// The corner order matters to the line list: each quad draws its first two sides, and with these
// orders the six faces cover all 12 cube edges exactly once.
const unsigned indices[6][4] = {{6, 4, 5, 7}, {2, 3, 1, 0}, {6, 7, 3, 2}, {4, 0, 1, 5}, {6, 2, 0, 4}, {7, 5, 1, 3}};

// Shifts both angles so that zero falls at 0.5; a first angle of -pi..+pi becomes 0..1.
Vector2<float> compute_polar_texcoords(Vector3<float> p) {
  const Vector3<float> polar = carthesian_to_polar<float>()(p);
  return Vector2<float>(static_cast<float>(polar.x / (2 * M_PI) + 0.5), static_cast<float>(polar.y / M_PI + 0.5));
}

// Pointers and counts are cleared together, so a rejected Build leaves an empty mesh and a
// repeated call deletes nothing twice.
void SphereGenerator::FreeBuffers() {
  delete[] m_positions;
  delete[] m_texcoords;
  delete[] m_normals;
  delete[] m_indices;
  m_positions = nullptr;
  m_texcoords = nullptr;
  m_normals = nullptr;
  m_indices = nullptr;
  m_vertex_count = m_index_count = 0;
}

bool SphereGenerator::Build(unsigned level, float radius) {
  FreeBuffers();
  if (level > kMaxLevel) {
    debug::LogError("rendering", "Sphere level %u is above the largest, %u.\n", level, kMaxLevel);
    return false;
  }
  m_level = level;
  m_radius = radius;
  // Each level splits a quad into four: level 1 has 24 quads, 144 vertices and 96 indices. Indices
  // are 16-bit, which level 5 with 36864 vertices still fits; level 6 would need 147456.
  const unsigned quads = 6u << (2 * level);
  m_vertex_count = quads * 6;
  m_index_count = quads * 4;
  m_positions = new Vector4<float>[m_vertex_count];
  m_texcoords = new Vector2<float>[m_vertex_count];
  m_normals = new Vector4<float>[m_vertex_count];
  m_indices = new uint16_t[m_index_count];
  m_vertex_counter = m_index_counter = 0;
  for (const auto& face : indices)
    Subdivide(vertices[face[0]], vertices[face[1]], vertices[face[2]], vertices[face[3]]);
  return true;
}

void SphereGenerator::Subdivide(const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c,
                                const Vector3<float>& d) {
  if (m_level == 0) return SaveVertexAttributes(a, b, c, d);
  const Vector3<float> ab = (a + b).normalized(), bc = (b + c).normalized(), cd = (c + d).normalized(),
                       da = (d + a).normalized(), m = (ab + cd).normalized();
  // m_level serves as the remaining depth during the recursion and is restored on the way out, so
  // after Build it again holds the requested level. The children keep the parent's corner order,
  // so that each inner edge is drawn once.
  --m_level;
  Subdivide(a, ab, m, da);
  Subdivide(ab, b, bc, m);
  Subdivide(m, bc, c, cd);
  Subdivide(da, m, cd, d);
  ++m_level;
}

void SphereGenerator::SaveVertexAttributes(const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c,
                                           const Vector3<float>& d) {
  const unsigned v = m_vertex_counter, i = m_index_counter;
  const Vector3<float>* corners[6] = {&a, &b, &c, &c, &d, &a};
  Vector2<float> uv[4] = {compute_polar_texcoords(a), compute_polar_texcoords(b), compute_polar_texcoords(c),
                          compute_polar_texcoords(d)};
  // A quad across longitude +-pi: its corners west of the seam move past 1
  // instead of jumping back to 0, whichever corners those are.
  float lowest = uv[0].x, highest = uv[0].x;
  for (const auto& t : uv) lowest = std::fmin(lowest, t.x), highest = std::fmax(highest, t.x);
  // Corners at 0.95 and 0.05 span 0.9, so 0.05 becomes 1.05 and the texture runs on across the
  // seam.
  if (highest - lowest > 0.5f)
    for (auto& t : uv)
      if (t.x < 0.5f) t.x += 1.0f;
  const int order[6] = {0, 1, 2, 2, 3, 0};
  // One normal for the whole quad gives flat shading, which is why neighbouring quads cannot share
  // vertices.
  const Vector3<float> n = (a + b + c + d).normalized();
  for (int k = 0; k < 6; ++k) {
    // The radius travels in w while xyz stays on the unit sphere. Where w is used as a homogeneous
    // divisor, a corner of 0.57735 over the radius 0.57735 comes out at 1.
    m_positions[v + k] = Vector4<float>(corners[k]->x, corners[k]->y, corners[k]->z, m_radius);
    m_texcoords[v + k] = uv[order[k]];
    m_normals[v + k] = Vector4<float>(n.x, n.y, n.z, 0);
  }
  // Two lines, a-b and b-c; the other two sides come from the neighbouring quads.
  m_indices[i] = static_cast<uint16_t>(v);
  m_indices[i + 1] = static_cast<uint16_t>(v + 1);
  m_indices[i + 2] = static_cast<uint16_t>(v + 1);
  m_indices[i + 3] = static_cast<uint16_t>(v + 2);
  m_vertex_counter = static_cast<uint16_t>(m_vertex_counter + 6);
  m_index_counter = static_cast<uint16_t>(m_index_counter + 4);
}

}  // namespace core
