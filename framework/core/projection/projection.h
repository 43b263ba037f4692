#pragma once
// Inverse map projection of planar coordinates into longitude and latitude.
// One process-wide projection is kept, remade when another text is asked for.
#include <cstddef>
#include <string>

#include "framework/generic/math/aabr.h"

namespace core {

// (Re)initialises the current projection when `text` differs or the last
// attempt failed.
void CheckConfig(const std::string& text);

namespace Projection {
// 0 no projection (empty or "none"), 2 valid, 1 invalid (logged).
int CheckProjection(const std::string& text);
// Longitude and latitude in radians; false (result untouched) on failure.
bool ToRadians(const std::string& text, const Vector2<double>& point, Vector2<double>* result);
}  // namespace Projection

namespace Trafo {
// Points to degrees; `destination` may be `source`. A point that cannot be
// converted is copied unchanged and left out of the returned bounds.
AABR<double> TransformDegrees(const Vector2<double>* source, Vector2<double>* destination, size_t count,
                              const std::string& text);
// No projection is read from ".prj" files: always the empty text.
std::string LoadProjection(const std::string& path);
}  // namespace Trafo

}  // namespace core
