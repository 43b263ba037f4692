// The cube tables: corners from their index bits, edges between corners one
// bit apart, and triangles that turn counter-clockwise seen from outside.
#include <gtest/gtest.h>

#include <bitset>
#include <set>
#include <utility>

#include "framework/core/rendering/cube.h"

namespace {

using core::Cube;

// Lets the loops below pick a coordinate by number: 0 is x, 1 is y, anything else z.
double At(const Vector3<double>& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

TEST(CubeTest, CornersFollowTheirIndexBits) {
  for (int i = 0; i < 8; ++i) {
    // Bit 0 of the index chooses x, bit 1 y and bit 2 z, a set bit meaning +1: corner 5 (binary
    // 101) is (1, -1, 1).
    EXPECT_EQ(Cube::m_vCube[i], Vector3<double>(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1)) << i;
    EXPECT_EQ(Cube::m_uPointIndexes[i], i);
  }
}

TEST(CubeTest, LinesAreTheTwelveEdges) {
  std::set<std::pair<int, int>> edges;
  for (int i = 0; i < 24; i += 2) {
    int a = Cube::m_uLineIndexes[i], b = Cube::m_uLineIndexes[i + 1];
    // Corners joined by an edge differ in one coordinate, so the xor has one bit set: 1 and 3 give
    // 2, while the face diagonal 0 to 3 gives 3 and fails.
    EXPECT_EQ(std::bitset<3>(a ^ b).count(), 1u) << a << "-" << b;
    // Stored smaller corner first, so an edge listed again in the other direction would not add to
    // the count of 12.
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  EXPECT_EQ(edges.size(), 12u);
}

TEST(CubeTest, TrianglesCoverEachFaceTwiceTurningOutward) {
  int per_face[6] = {};
  for (int i = 0; i < 36; i += 3) {
    const Vector3<double>& a = Cube::m_vCube[Cube::m_uTriangleIndexes[i]];
    const Vector3<double>& b = Cube::m_vCube[Cube::m_uTriangleIndexes[i + 1]];
    const Vector3<double>& c = Cube::m_vCube[Cube::m_uTriangleIndexes[i + 2]];
    // The cross product follows the right-hand rule: it points at a viewer who sees a, b, c turn
    // counter-clockwise.
    Vector3<double> n = (b - a) ^ (c - a);
    Vector3<double> centre = (a + b + c) / 3.0;
    // The normal points out: along the one axis where the corners agree.
    int axis = -1;
    for (int k = 0; k < 3; ++k)
      if (At(a, k) == At(b, k) && At(b, k) == At(c, k)) axis = k;
    // Has to stop the test: an axis of -1 would index before the start of per_face.
    ASSERT_GE(axis, 0) << "triangle " << i / 3 << " is not on a face";
    EXPECT_GT(At(n, axis) * At(a, axis), 0) << "triangle " << i / 3 << " turns inward";
    EXPECT_GT(n.dot(centre), 0) << i / 3;
    // Two slots per axis, negative side first: the face y = +1 is counted in slot 3.
    ++per_face[axis * 2 + (At(a, axis) > 0)];
  }
  for (int f = 0; f < 6; ++f) EXPECT_EQ(per_face[f], 2) << f;
}

TEST(CubeTest, IndexCountsByPrimitiveType) {
  // 8, 24 and 36 are the lengths of the point, line and triangle tables checked above; the other
  // types have neither a count nor a table.
  const unsigned want[8] = {8, 24, 0, 0, 36, 0, 0, 0};
  for (unsigned t = 0; t < 8; ++t) {
    EXPECT_EQ(Cube::m_uIndexCts[t], want[t]) << t;
    EXPECT_EQ(Cube::Indexes(t) != nullptr, want[t] != 0) << t;
  }
}

}  // namespace
