#pragma once
// The globe's unit of length and the conversion of length units. One earth
// unit is the globe's radius: a point at distance r from the centre lies
// (r - 1) x kMetersPerUnit metres above sea level.
#include "framework/generic/math/vector.h"

namespace earth {

constexpr double kMetersPerUnit = 6372795.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// 2^-52: below this, directions and distances count as none.
constexpr double kEpsilon = 2.220446049250313e-16;

// (longitude in degrees, latitude in degrees, altitude in metres).
Vector3<double> earth_units_to_polar(Vector3<double> p);

}  // namespace earth

namespace base {

struct Units {
  // Metres per unit for the codes 0 (meter) to 7 (yard).
  static const double m_unit_table[8];
  // The code whose name starts `name` (case-insensitive, over the letters
  // the table names); 8 when none does. Code 8 has no factor: callers reject
  // it before looking one up.
  static unsigned string_to_unit(const char* name);
};

}  // namespace base
