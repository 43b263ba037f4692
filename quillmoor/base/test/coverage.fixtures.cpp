/*
 * Runs a Python script to write the shapefiles the coverage tests load, and finds tiles by walking
 * quadtree ids down from the root, comparing bounds in degrees.
 */
#include "quillmoor/base/test/coverage.fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "framework/core/test/test.peer.h"
#include "quillmoor/base/node/node.h"

namespace covertest {

bool MakeFixtures(const std::string& folder, const std::string& stamp) {
  const std::string python = test::RequirePython("shapefile");
  if (python.empty()) return false;
  const std::string command =
      python + " " QM_BASE_TEST_DIR "/coverage.fixtures.py make " + folder + " " + stamp;
  const int status = std::system(command.c_str());
  // Non-fatal, so the caller still gets false and can stop its own test.
  EXPECT_EQ(0, status) << command;
  return status == 0;
}

AABR<double> RegionDegrees(uint64_t id) {
  AABR<double> r = base::Node::compute_region(id, false);
  const double k = 180.0 / M_PI;
  return AABR<double>(r.min.x * k, r.min.y * k, r.max.x * k, r.max.y * k);
}

uint64_t TileAt(double lon, double lat, double size) {
  uint64_t id = 0;
  for (unsigned depth = 0; depth < 30; ++depth) {
    const AABR<double> r = RegionDegrees(id);
    if (r.max.x - r.min.x <= size && r.max.y - r.min.y <= size) return id;
    // The split mode is computed from the region as the node code gives it, in radians, so the
    // degrees in r won't do.
    const unsigned mode = base::Node::compute_split_mode(base::Node::compute_region(id, false), depth);
    const unsigned children = mode == base::Node::kQuadrants ? 4 : 2;
    bool found = false;
    for (unsigned d = 0; d < children && !found; ++d) {
      const AABR<double> c = RegionDegrees(4 * id + d + 1);
      // Half-open bounds give a point on a shared edge to one child only. Ids keep four slots per
      // node: tile 1 has 5 to 8, and a two-way split uses just 5 and 6.
      if (lon >= c.min.x && lon < c.max.x && lat >= c.min.y && lat < c.max.y) {
        id = 4 * id + d + 1;
        found = true;
      }
    }
    if (!found) break;
  }
  // Reached when no child holds the point or after 30 levels; the id returned is the deepest one
  // reached.
  ADD_FAILURE() << "no tile at " << lon << ", " << lat;
  return id;
}

}  // namespace covertest
