#pragma once
// A global elevation grid read from a netCDF file (variable ROSE, metres,
// rows south to north or north to south, columns west to east), sampled
// bilinearly at any longitude and latitude. The axes' stored values drift
// in their last digits, so only their first values are taken and the step
// is derived from the count: longitudes cover 360 degrees (with or without a
// repeated wrap column), latitudes lie symmetric about the equator.
#include <string>
#include <vector>

namespace world {

class ElevationGrid {
 public:
  // False with a message naming the file and what was wrong.
  bool Load(const std::string& path, std::string& error);
  // Metres at (longitude, latitude) in degrees; latitudes beyond the first
  // and last rows take those rows, longitudes wrap.
  double Sample(double longitude, double latitude) const;
  // The stored value of cell (row, column), rows in file order.
  double Cell(unsigned row, unsigned column) const { return m_values[size_t(row) * m_columns + column]; }

  unsigned GetColumns() const { return m_columns; }
  unsigned GetRows() const { return m_rows; }
  double GetFirstLongitude() const { return m_lon0; }
  double GetFirstLatitude() const { return m_lat0; }
  double GetLongitudeStep() const { return m_lon_step; }
  double GetLatitudeStep() const { return m_lat_step; }

 private:
  std::vector<double> m_values;
  unsigned m_columns = 0, m_rows = 0;
  unsigned m_distinct_columns = 0;  // without the wrap column
  double m_lon0 = 0, m_lat0 = 0, m_lon_step = 0, m_lat_step = 0;
};

}  // namespace world
