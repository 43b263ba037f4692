/*
 * Converts points in earth units to degrees and metres, and names of length units to codes that
 * index a table of metres per unit.
 */
#include "quillmoor/base/misc/earth.units.h"

#include <strings.h>

#include "framework/generic/math/polar.h"

namespace earth {

Vector3<double> earth_units_to_polar(Vector3<double> p) {
  Vector3<double> lla = carthesian_to_polar<double>()(p);
  return Vector3<double>(lla.x * kDegreesPerRadian, lla.y * kDegreesPerRadian, (lla.z - 1) * kMetersPerUnit);
}

}  // namespace earth

namespace base {

// Must keep the order of kNames: "feet" gives code 1, hence 0.3048.
const double Units::m_unit_table[8] = {1.0, 0.3048, 0.0254, 0.01, 0.001, 1609.344, 1000.0, 0.9144};

unsigned Units::string_to_unit(const char* name) {
  // "milli" comes before "mile", so millimetre is not taken for a mile.
  static const struct {
    const char* letters;
    size_t count;
  } kNames[8] = {{"meter", 5}, {"feet", 4}, {"inch", 4}, {"cent", 4},
                 {"milli", 5}, {"mile", 4}, {"kilo", 4}, {"yard", 4}};
  if (!name) return 8;
  // Only the leading letters count, so "kilometer" matches "kilo" and gives 6.
  for (unsigned code = 0; code < 8; ++code)
    if (strncasecmp(name, kNames[code].letters, kNames[code].count) == 0) return code;
  return 8;
}

}  // namespace base
