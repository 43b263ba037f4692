// The cube-subdivided sphere and the box collector's matrices (no GL).
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/rendering/sphere.generator.h"
#include "framework/core/test/file.fixtures.h"

namespace {

TEST(SphereGenerator, CountsUnitDirectionsAndRadius) {
  core::SphereGenerator sphere;
  const struct {
    unsigned level, vertices, indices;
  } levels[] = {{0, 36, 24}, {1, 144, 96}, {3, 2304, 1536}};
  for (const auto& l : levels) {
    ASSERT_TRUE(sphere.Build(l.level, 2.5f));
    EXPECT_EQ(sphere.m_vertex_count, l.vertices);
    EXPECT_EQ(sphere.m_index_count, l.indices);
    for (unsigned v = 0; v < sphere.m_vertex_count; ++v) {
      const Vector4<float>& p = sphere.m_positions[v];
      EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f);
      EXPECT_EQ(p.w, 2.5f);
    }
    for (unsigned i = 0; i < sphere.m_index_count; ++i) EXPECT_LT(sphere.m_indices[i], sphere.m_vertex_count);
  }
  EXPECT_EQ(core::compute_polar_texcoords(Vector3<float>(0, 0, 1)), Vector2<float>(0.5f, 0.5f));
}

TEST(SphereGenerator, LevelsPastTheIndexRangeAreRefused) {
  // Capturing starts before the refused build, so that its message can be found below.
  filetest::CaptureLog();
  core::SphereGenerator sphere;
  ASSERT_TRUE(sphere.Build(5, 1.0f));
  EXPECT_EQ(sphere.m_vertex_count, 36864u);
  // The last quad starts at vertex 36858 and the last line ends on its third vertex, 36860. Level
  // 6 would need 147456 vertices, more than 16 bits can count.
  EXPECT_EQ(sphere.m_indices[sphere.m_index_count - 1], 36864u - 6 + 2);
  EXPECT_FALSE(sphere.Build(6, 1.0f));
  // A refused build also drops the mesh of the level 5 build before it.
  EXPECT_EQ(sphere.m_vertex_count, 0u);
  EXPECT_EQ(sphere.m_positions, nullptr);
  EXPECT_TRUE(filetest::LoggedContaining("Sphere level 6"));
}

// No quad jumps across the texture: away from the poles the u values of one
// quad never span more than half the texture, on every face of the cube.
TEST(SphereGenerator, QuadsAcrossTheSeamStayContiguous) {
  for (unsigned level : {2u, 3u}) {
    core::SphereGenerator sphere;
    ASSERT_TRUE(sphere.Build(level, 1.0f));
    int straddling = 0;
    for (unsigned v = 0; v < sphere.m_vertex_count; v += 6) {
      bool pole = false;
      float lo = 10, hi = -10;
      for (unsigned k = 0; k < 6; ++k) {
        // At a pole, on the y axis, the longitude is undefined and u says nothing about the seam.
        pole |= std::fabs(sphere.m_positions[v + k].y) > 0.999f;
        lo = std::fmin(lo, sphere.m_texcoords[v + k].x);
        hi = std::fmax(hi, sphere.m_texcoords[v + k].x);
      }
      if (pole) continue;
      EXPECT_LE(hi - lo, 0.5f) << "level " << level << " quad " << v / 6;
      // A u above 1 marks a vertex moved on by a whole turn, such as 0.02 becoming 1.02 beside
      // 0.98.
      if (hi > 1.0f) ++straddling;
    }
    // Without this the span check could pass merely because no quad reached the seam.
    EXPECT_GT(straddling, 0) << "some quads cross longitude +-pi";
  }
}

}  // namespace
