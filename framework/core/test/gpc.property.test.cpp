// Property tests of the clipper and the strips over a seeded random set of
// polygon pairs: areas against an independent library, and invariants that
// hold for any input, self-intersecting ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "framework/core/gpc/gpc.core.h"
#include "framework/core/test/gpc.test.helpers.h"
#include "framework/core/test/test.peer.h"

using namespace gpctest;
using core::GPC::compute_area;

namespace {

// A hole left empty means a solid shape, and a default Shape with both rings empty serves as the
// empty operand of a clip.
struct Shape {
  Ring shell, hole;
};

// Star-shaped around a centre: valid, mostly concave, in general position.
Ring Star(std::mt19937& rng, double cx, double cy, double r, double scale) {
  std::uniform_int_distribution<int> count(3, 12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(rng);
  // Sorting the angles makes the vertices run once round the centre. Each then gets its own radius
  // between 0.3 and 1.0 of r * scale, which is what makes the outline concave.
  std::vector<double> angles(n);
  for (double& a : angles) a = unit(rng) * 2 * M_PI;
  std::sort(angles.begin(), angles.end());
  Ring ring;
  for (double a : angles) {
    const double rr = r * scale * (0.3 + 0.7 * unit(rng));
    ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return ring;
}

// Axis-aligned on an integer grid: shared, collinear and vertical edges.
Shape GridShape(std::mt19937& rng) {
  std::uniform_int_distribution<int> coord(0, 6);
  int x0 = coord(rng), y0 = coord(rng);
  // Each side is 1 to 4 units long, so a rectangle never collapses to zero width or height.
  int x1 = x0 + 1 + coord(rng) % 4, y1 = y0 + 1 + coord(rng) % 4;
  Shape s;
  if (coord(rng) % 2) {  // an L shape
    // The corner of the L is cut at half the side, rounded up. A 4 by 3 box at the origin gets mx
    // = 2 and my = 2 and loses a 2 by 1 corner, leaving an area of 10. A side of length 1 puts the
    // cut on the far edge, so the check below falls back to the plain box.
    const int mx = x0 + (x1 - x0 + 1) / 2, my = y0 + (y1 - y0 + 1) / 2;
    if (mx < x1 && my < y1) {
      s.shell = {{double(x0), double(y0)}, {double(x0), double(y1)}, {double(mx), double(y1)},
                 {double(mx), double(my)}, {double(x1), double(my)}, {double(x1), double(y0)}};
      return s;
    }
  }
  s.shell = Box(x0, y0, x1, y1);
  // The hole keeps a margin of one unit all round, so a side needs at least 3 units: 3 by 3 leaves
  // a 1 by 1 hole.
  if (x1 - x0 >= 3 && y1 - y0 >= 3) s.hole = Box(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
  return s;
}

Shape RandomShape(std::mt19937& rng) {
  std::uniform_real_distribution<double> pos(0.0, 6.0);
  switch (rng() % 3) {
    case 0:
      return GridShape(rng);
    case 1: {
      const double cx = pos(rng), cy = pos(rng);
      return {Star(rng, cx, cy, 3.0, 1.0), {}};
    }
    default: {
      const double cx = pos(rng), cy = pos(rng);
      // Both rings share the centre. Shell vertices lie 0.9 to 3 away from it, hole vertices 0.225
      // to 0.75.
      return {Star(rng, cx, cy, 3.0, 1.0), Star(rng, cx, cy, 3.0, 0.25)};
    }
  }
}

void Load(gpc_polygon* p, const Shape& s) {
  Add(p, s.shell);
  if (!s.hole.empty()) Add(p, s.hole, 1);
}

// The op numbers follow gpc_op: 0 difference, 1 intersection, 2 xor, 3 union. A union with an
// empty Shape gives the area of one shape alone.
double OpArea(int op, const Shape& a, const Shape& b) {
  Poly pa, pb, r;
  Load(&pa.p, a);
  Load(&pb.p, b);
  gpc_polygon_clip(static_cast<gpc_op>(op), &pa, &pb, &r);
  return compute_area(r.p);
}

std::string Json(const Ring& ring) {
  std::ostringstream out;
  // Seventeen significant digits bring a double back unchanged, so the other library works on the
  // same coordinates.
  out.precision(17);
  out << "[";
  for (size_t i = 0; i < ring.size(); ++i) out << (i ? "," : "") << "[" << ring[i].x << "," << ring[i].y << "]";
  out << "]";
  return out.str();
}

std::vector<std::pair<Shape, Shape>> RandomPairs(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::pair<Shape, Shape>> pairs;
  for (int i = 0; i < count; ++i) {
    // Two separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in either order.
    Shape a = RandomShape(rng);
    Shape b = RandomShape(rng);
    pairs.emplace_back(a, b);
  }
  return pairs;
}

TEST(GpcProperty, AreasMatchAnIndependentLibrary) {
  const auto pairs = RandomPairs(20240611, 300);
  // Named per process: builds in other folders may run this test at the same time.
  const std::string stem = testing::TempDir() + "gpc_oracle_" + std::to_string(getpid());
  const std::string in = stem + "_in.json";
  const std::string out = stem + "_out.txt";
  {
    // The inner scope closes the stream, so the whole file is written before the script reads it.
    std::ofstream f(in);
    for (const auto& p : pairs) {
      f << "[[" << Json(p.first.shell) << "," << Json(p.first.hole) << "],[" << Json(p.second.shell) << ","
        << Json(p.second.hole) << "]]\n";
    }
  }
  const std::string python = test::RequirePython("shapely");
  ASSERT_FALSE(python.empty());
  const std::string command = python + " " QM_TEST_SOURCE_DIR "/gpc.oracle.py " + in + " " + out;
  ASSERT_EQ(0, std::system(command.c_str())) << command;
  std::ifstream f(out);
  // Counted so that a run in which the script rejects most pairs cannot pass without comparing
  // anything much.
  int compared = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    std::string line;
    // One answer line is read per pair, rejected ones included, which keeps the answers in step
    // with the pairs.
    ASSERT_TRUE(std::getline(f, line));
    if (line == "invalid") continue;
    std::istringstream words(line);
    const double scale = OpArea(3, pairs[i].first, Shape()) + OpArea(3, pairs[i].second, Shape());
    for (int op = 0; op < 4; ++op) {
      double expected = 0;
      words >> expected;
      EXPECT_NEAR(expected, OpArea(op, pairs[i].first, pairs[i].second), 1e-9 * scale) << "pair " << i << " op " << op;
    }
    ++compared;
  }
  EXPECT_GE(compared, 200);  // a hole may fall outside a star that misses its centre
}

// Random vertex order makes self-intersecting contours; the identities of
// set areas still hold under the clipper's even-odd rule.
TEST(GpcProperty, SetIdentitiesHoldForAnyInput) {
  std::mt19937 rng(77);
  auto pairs = RandomPairs(99, 150);
  for (int i = 0; i < 50; ++i) {
    Shape a = RandomShape(rng);
    // Only the shell is shuffled; a hole keeps its order.
    std::shuffle(a.shell.begin(), a.shell.end(), rng);
    pairs.emplace_back(a, RandomShape(rng));
  }
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Shape& a = pairs[i].first;
    const Shape& b = pairs[i].second;
    const double area_a = OpArea(3, a, Shape()), area_b = OpArea(3, b, Shape());
    const double diff = OpArea(0, a, b), inter = OpArea(1, a, b), exor = OpArea(2, a, b), uni = OpArea(3, a, b);
    // The added 1 keeps the tolerance above zero when both areas vanish.
    const double tol = 1e-9 * (area_a + area_b + 1);
    // For 2 by 2 squares overlapping in a unit square: 4 + 4 = 7 + 1, xor is 7 - 1 = 6 and the
    // difference is 4 - 1 = 3.
    EXPECT_NEAR(area_a + area_b, uni + inter, tol) << "pair " << i;
    EXPECT_NEAR(uni - inter, exor, tol) << "pair " << i;
    EXPECT_NEAR(area_a - inter, diff, tol) << "pair " << i;
  }
}

// Twice the signed area of the triangle, positive when a, b, c turn counterclockwise with y
// upwards.
double Cross(const gpc_vertex& a, const gpc_vertex& b, const gpc_vertex& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(GpcProperty, StripsCoverThePolygon) {
  const auto pairs = RandomPairs(4242, 200);
  for (size_t i = 0; i < pairs.size(); ++i) {
    Poly raw, empty, normal;
    Load(&raw.p, pairs[i].first);
    // The union with nothing gives the outline the strips are measured against.
    gpc_polygon_clip(GPC_UNION, &raw, &empty, &normal);
    gpc_tristrip t;
    gpc_polygon_to_tristrip(&raw, &t);
    double area = 0;
    int orientation = 0;
    AABR<double> strip_bounds, polygon_bounds;
    for (int s = 0; s < t.num_strips; ++s) {
      const gpc_vertex* v = t.strip[s].vertex;
      for (int k = 0; k + 2 < t.strip[s].num_vertices; ++k) {
        // Consecutive triangles of a strip turn in opposite directions, so the odd ones are
        // negated. The strip (0,0), (0,1), (1,0), (1,1) gives -1, then +1 turned into -1.
        const double c = Cross(v[k], v[k + 1], v[k + 2]) * (k % 2 ? -1 : 1);
        area += std::fabs(c) / 2;
        // The sign of a sliver this thin may be mere rounding, so it adds to the area but has no
        // say in the orientation.
        if (std::fabs(c) > 1e-12) {
          const int sign = c > 0 ? 1 : -1;
          if (!orientation) orientation = sign;
          EXPECT_EQ(orientation, sign) << "pair " << i << " strip " << s << " triangle " << k;
        }
      }
      for (int k = 0; k < t.strip[s].num_vertices; ++k) strip_bounds.Include(Vector2<double>(v[k].x, v[k].y));
    }
    for (int c = 0; c < normal.p.num_contours; ++c) {
      for (int k = 0; k < normal.p.contour[c].num_vertices; ++k) {
        polygon_bounds.Include(Vector2<double>(normal.p.contour[c].vertex[k].x, normal.p.contour[c].vertex[k].y));
      }
    }
    EXPECT_NEAR(compute_area(normal.p), area, 1e-9 * (1 + area)) << "pair " << i;
    // Without a single vertex the comparison of the bounds below would mean nothing.
    ASSERT_FALSE(polygon_bounds == AABR<double>()) << "pair " << i;
    EXPECT_NEAR(polygon_bounds.min.x, strip_bounds.min.x, 1e-12) << "pair " << i;
    EXPECT_NEAR(polygon_bounds.max.x, strip_bounds.max.x, 1e-12) << "pair " << i;
    EXPECT_NEAR(polygon_bounds.min.y, strip_bounds.min.y, 1e-12) << "pair " << i;
    EXPECT_NEAR(polygon_bounds.max.y, strip_bounds.max.y, 1e-12) << "pair " << i;
    gpc_free_tristrip(&t);
  }
}

}  // namespace
