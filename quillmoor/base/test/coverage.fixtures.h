#pragma once
// Helpers of the coverage map tests: shapefiles written by pyshp into a
// temporary folder, and tiles found by where they lie.
#include <cstdint>
#include <string>

#include "framework/generic/math/aabr.h"

namespace covertest {

// Writes the fixtures of coverage.fixtures.py into `folder`; false (the test
// failed, naming the missing peer) when pyshp is not there.
bool MakeFixtures(const std::string& folder, const std::string& stamp = "200");

// The id of the first tile on the way down from the root that contains the
// point (degrees) and is at most `size` degrees wide and high.
uint64_t TileAt(double lon, double lat, double size);
// A tile's region in degrees.
AABR<double> RegionDegrees(uint64_t id);

}  // namespace covertest
