#include "framework/core/projection/projection.h"

#include <strings.h>

#include <cmath>
#include <mutex>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/projection/proj.adapter.h"

namespace core {
namespace {

std::recursive_mutex g_mutex;  // the current projection is shared
proj::Projector* current_projection = nullptr;
std::string current_config;

// The "nad/" folder of grid and definition files, found like any other file
// (the bundle folder, then the search paths); empty when there is none.
// Asked for without its slash: a name ending in one never resolves.
std::string NadFolder() {
  const std::string found = FileMgr::GetAbsolutePath("nad", nullptr);
  return FileMgr::Find(found) == 2 ? found + "/" : std::string();
}

}  // namespace

void CheckConfig(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (text == current_config && current_projection) return;
  // Set only when the folder exists: the library's own data stays reachable
  // behind it either way.
  const std::string nad = NadFolder();
  if (!nad.empty()) proj::SetSearchPath({nad});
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

bool ToRadians(const std::string& text, const Vector2<double>& point, Vector2<double>* result) {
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

AABR<double> TransformDegrees(const Vector2<double>* source, Vector2<double>* destination, size_t count,
                              const std::string& text) {
  AABR<double> bounds;
  bool reported = false;
  for (size_t i = 0; i < count; ++i) {
    Vector2<double> r;
    if (!Projection::ToRadians(text, source[i], &r)) {
      // Projected units are not degrees: keep the point as it was.
      destination[i] = source[i];
      if (!reported) debug::LogWarning("projection", "Point #%zu could not be converted to degrees.\n", i);
      reported = true;
      continue;
    }
    destination[i] = Vector2<double>(r.x * 180.0 / M_PI, r.y * 180.0 / M_PI);
    bounds.Include(destination[i]);
  }
  return bounds;
}

std::string LoadProjection(const std::string&) { return ""; }

}  // namespace Trafo
}  // namespace core
