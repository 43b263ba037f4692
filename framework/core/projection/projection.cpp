#include "framework/core/projection/projection.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <mutex>

#include "framework/core/debug/log.h"
#include "framework/core/projection/proj.adapter.h"

namespace core {
namespace {

std::recursive_mutex g_mutex;  // the current projection is shared
proj::Projector* current_projection = nullptr;
std::string current_config;

bool FolderExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void CheckConfig(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (text == current_config && current_projection) return;
  // Grid and definition files may lie in "nad/"; the library's own data
  // stays reachable behind it.
  if (FolderExists("nad/")) proj::SetSearchPath({"nad/"});
  proj::Projector* made = proj::InitPlus(text);
  proj::Free(current_projection);
  current_projection = made;
  current_config = text;
}

namespace Projection {

int CheckProjection(const std::string& text) {
  if (text.empty() || strcasecmp(text.c_str(), "none") == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  CheckConfig(text);
  if (current_projection) return 2;
  debug::LogError("projection", "\"%s\" is not a valid projection!\n", text.c_str());
  return 1;
}

bool ToRadians(const std::string& text, const GeoPoint& point, GeoPoint* result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  CheckConfig(text);
  if (!current_projection || !result) return false;
  double lon = 0, lat = 0;
  proj::Inverse(current_projection, point.x, point.y, &lon, &lat);
  if (std::isinf(lon) || std::isinf(lat)) return false;
  result->x = lon;
  result->y = lat;
  return true;
}

}  // namespace Projection

namespace Trafo {

GPC::Bounds TransformDegrees(const GeoPoint* source, GeoPoint* destination, size_t count, const std::string& text) {
  GPC::Bounds bounds;
  bool reported = false;
  for (size_t i = 0; i < count; ++i) {
    GeoPoint r;
    if (!Projection::ToRadians(text, source[i], &r)) {
      // Projected units are not degrees: keep the point as it was.
      destination[i] = source[i];
      if (!reported) debug::LogWarning("projection", "Point #%zu could not be converted to degrees.\n", i);
      reported = true;
      continue;
    }
    destination[i] = {r.x * 180.0 / M_PI, r.y * 180.0 / M_PI};
    bounds.Add(destination[i].x, destination[i].y);
  }
  return bounds;
}

std::string LoadProjection(const std::string&) { return ""; }

}  // namespace Trafo
}  // namespace core
