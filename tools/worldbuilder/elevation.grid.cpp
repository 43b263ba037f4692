/*
 * Turns the ROSE variable of a netCDF file into an evenly spaced grid that can be sampled anywhere
 * on the globe. Load reads and parses the file, copies the values out and then derives the spacing
 * of both axes from the first coordinates and the cell counts, checking the last coordinates
 * against it. Sample relies on what Load established: non-zero steps, at least two rows, and a
 * count of distinct columns to wrap by. Load assigns the members before its last checks, so a grid
 * is fit for sampling only after it returned true.
 */
#include "tools/worldbuilder/elevation.grid.h"

#include <algorithm>
#include <cmath>

#include "tools/worldbuilder/netcdf.reader.h"
#include "tools/worldbuilder/source.file.h"

namespace world {

bool ElevationGrid::Load(const std::string& path, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!ReadSourceFile(path, bytes, error)) return false;
  NetCdf file;
  auto fail = [&](const std::string& what) {
    error = path + ": " + what;
    return false;
  };
  if (!file.Parse(bytes.data(), bytes.size())) return fail(file.GetError());
  const NetCdf::Variable* rose = file.Find("ROSE");
  if (!rose) return fail("no variable ROSE (expected the elevation in metres)");
  if (rose->dimensions.size() != 2)
    return fail("ROSE has " + std::to_string(rose->dimensions.size()) + " dimensions (expected 2: latitude, longitude)");
  const NetCdf::Dimension& y = file.GetDimensions()[rose->dimensions[0]];
  const NetCdf::Dimension& x = file.GetDimensions()[rose->dimensions[1]];
  // Two cells a side keep the divisors m_columns - 1 and m_rows - 1 below from being zero and give
  // Sample a pair of rows to blend. The upper limit lets both lengths fit the unsigned casts.
  if (y.length < 2 || x.length < 2 || y.length > 100000 || x.length > 100000)
    return fail("ROSE is " + std::to_string(y.length) + " x " + std::to_string(x.length) +
                " (expected 2 to 100000 cells a side)");
  // The coordinate variables carry their dimension's name.
  const NetCdf::Variable* xs = file.Find(x.name);
  const NetCdf::Variable* ys = file.Find(y.name);
  // Equal counts, with at least 2 cells a side, also mean that front() and back() below have
  // elements to return.
  if (!xs || !ys || xs->count != x.length || ys->count != y.length)
    return fail("no coordinate variables " + x.name + " and " + y.name + " of the grid's size");
  std::vector<double> lons, lats;
  if (!file.Read(*xs, lons) || !file.Read(*ys, lats) || !file.Read(*rose, m_values)) return fail(file.GetError());
  m_columns = unsigned(x.length);
  m_rows = unsigned(y.length);
  m_lon0 = lons.front();
  m_lat0 = lats.front();
  if (!std::isfinite(m_lon0) || !std::isfinite(m_lat0) || std::fabs(m_lat0) > 90)
    return fail("first longitude " + std::to_string(m_lon0) + ", first latitude " + std::to_string(m_lat0) +
                " (expected finite degrees, the latitude within 90)");
  // A last column one turn after the first repeats it.
  double turn = lons.back() - lons.front();
  double step = 360.0 / double(m_columns - 1);
  // 361 columns from 0 to 360 have a turn of 360, so 360 are distinct. 360 columns from 0 to 359
  // fall a whole step short, so all 360 are distinct. Both give a step of 1 degree.
  m_distinct_columns = std::fabs(turn - 360.0) < step / 2 ? m_columns - 1 : m_columns;
  m_lon_step = 360.0 / double(m_distinct_columns);
  if (std::fabs(turn - m_lon_step * (m_columns - 1)) > m_lon_step / 2)
    return fail(x.name + " spans " + std::to_string(turn) + " degrees (expected a whole turn of " +
                std::to_string(m_columns) + " columns)");
  // The sign carries the row order: 181 rows from -90 give +1, from 90 give -1. A first latitude
  // of 0 would make the step 0, and Sample divides by it.
  m_lat_step = -2.0 * m_lat0 / double(m_rows - 1);
  if (m_lat0 == 0 || std::fabs((lats.back() - m_lat0) - m_lat_step * (m_rows - 1)) > std::fabs(m_lat_step) / 2)
    return fail(y.name + " runs from " + std::to_string(m_lat0) + " to " + std::to_string(lats.back()) +
                " (expected latitudes symmetric about the equator)");
  // One value out of range refuses the whole grid, so Sample has no gaps to look for.
  for (double v : m_values)
    if (!std::isfinite(v) || std::fabs(v) > 20000)
      return fail("ROSE holds " + std::to_string(v) + " (expected metres within 20 km)");
  return true;
}

double ElevationGrid::Sample(double longitude, double latitude) const {
  double fx = (longitude - m_lon0) / m_lon_step;
  // Wraps into the distinct columns, also from below: with 360 columns of 1 degree starting at 0,
  // longitude -10 gives -10, floor(-10 / 360) is -1, and fx becomes 350.
  fx -= std::floor(fx / m_distinct_columns) * m_distinct_columns;
  double fy = std::clamp((latitude - m_lat0) / m_lat_step, 0.0, double(m_rows - 1));
  // Rounding can leave fx equal to the column count; x0 then stays on the last column with tx = 1,
  // which yields column 0. On the last row y0 stops one short and ty = 1, so row y0 + 1 exists.
  unsigned x0 = std::min(unsigned(fx), m_distinct_columns - 1), y0 = std::min(unsigned(fy), m_rows - 2);
  unsigned x1 = (x0 + 1) % m_distinct_columns;
  double tx = fx - x0, ty = fy - y0;
  // The names fit rows stored south to north. For the other order they swap meaning, but ty counts
  // in file order too, so the blend holds.
  double south = Cell(y0, x0) * (1 - tx) + Cell(y0, x1) * tx;
  double north = Cell(y0 + 1, x0) * (1 - tx) + Cell(y0 + 1, x1) * tx;
  return south * (1 - ty) + north * ty;
}

}  // namespace world
