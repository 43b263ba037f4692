/*
 * Derives fog distances and the sky colour from the camera's height, and applies a clear colour or
 * linear fog to GL. SetFog only fills the fog fields, which the terrain renderer is given later;
 * SkyColour is a pure function whose result goes to RenderSky. Camera distances are in earth units
 * from the centre, while ground elevation comes in metres and is converted first.
 */
#include "quillmoor/client/planet/atmo.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "quillmoor/base/misc/earth.units.h"

namespace {
constexpr double kEarthRadius = earth::kMetersPerUnit;
// Ground fog starts this far below the known ground, so a camera a little
// under fresh finer terrain still sees it.
constexpr double kFogGroundOffset = 400.0;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// The distance to the horizon of a sphere of radius 1 seen from `height`
// (earth units from the centre). Below the sphere there is no horizon: 0,
// where the plain square root would give NaN fog.
double HorizonDistance(double height) { return std::sqrt(std::max(0.0, height * height - 1.0)); }
}  // namespace

const Vector4<double> Atmo::sky_color(0.5, 0.7, 1.0, 1.0);
const Range<double> Atmo::fog_elev(1.0 - 400.0 / kEarthRadius, 1.0 + 100000.0 / kEarthRadius);
const Vector2<double> Atmo::fog_range(0.005, 0.4);
const Vector2<double> Atmo::fog_cloud_range(0.4, 0.5);
const Range<double> Atmo::atmosphere_elevation_range(1.0 + 50000.0 / kEarthRadius, 1.0 + 100000.0 / kEarthRadius);
const double Atmo::cloud_elevation = 1.0 + 21000.0 / kEarthRadius;
const double Atmo::horizon_start = 0.45;
const double Atmo::cloud_horizon_start = -0.25;
const Vector3<double> Atmo::ground_fog_color(0.8, 0.87, 1.0);

void Atmo::SetFog(int type, double d, double ground_elevation) {
  const double g = (ground_elevation - kFogGroundOffset) / kEarthRadius;
  switch (type) {
    case kGroundFog: {
      const double h = HorizonDistance(d - g);
      m_fog_color = ground_fog_color;
      // Full density at 400 m below the reference sphere, none from 100 km up: 49.8 km gives 0.5.
      m_fog_density = 1.0 - Clamp01((d - fog_elev.min) / (fog_elev.max - fog_elev.min));
      // The range is a length, not an end: h = 0.1 gives start 0.0005 and range 0.0395, and the
      // horizon starts at 0.045 with length 0.055.
      m_fog_start = h * fog_range.x;
      m_fog_range = h * fog_range.y - m_fog_start;
      m_horizon_start = h * horizon_start;
      m_horizon_length = h - m_horizon_start;
      break;
    }
    case kCloudFog: {
      // The longest sight line to the cloud layer: from the camera to the horizon, then on up to
      // cloud height.
      const double s = HorizonDistance(d - g) + HorizonDistance(cloud_elevation - g);
      m_fog_color = Vector3<double>(1, 1, 1);
      m_fog_start = s * fog_cloud_range.x;
      m_fog_range = s * fog_cloud_range.y - m_fog_start;
      m_horizon_start = s * cloud_horizon_start;
      m_horizon_length = s - m_horizon_start;
      break;
    }
    case kFogOff:
      m_fog_color = Vector3<double>(0, 0, 0);
      m_fog_start = 0.0;
      // Any finite distance divided by an infinite range is 0.
      m_fog_range = std::numeric_limits<double>::infinity();
      m_horizon_start = 0.0;
      m_horizon_length = std::numeric_limits<double>::infinity();
      break;
    default:
      break;
  }
}

Vector4<float> SkyColour(double distance, double sun_dot, bool simple_renderer) {
  const Range<double>& layer = Atmo::atmosphere_elevation_range;
  // 0 up to 50 km and 1 from 100 km, so at 75 km in full light the sky has half its colour.
  const double t = Clamp01((distance - layer.min) / (layer.max - layer.min));
  const double light = simple_renderer ? 1.0 : Clamp01(sun_dot);
  const double k = light * (1.0 - t);
  const Vector4<double>& sky = Atmo::sky_color;
  return Vector4<float>(float(sky.x * k), float(sky.y * k), float(sky.z * k), 1.0f);
}

void RenderSky(const Vector4<float>& colour) {
  IViewport* viewport = global::gl ? global::gl->m_viewport : nullptr;
  if (!viewport) return;
  viewport->SetClearColor(colour);
  viewport->Clear(true, true, false);
  // Later clears start from opaque black again, not from the sky's colour.
  viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
}

void ApplyLinearFog(bool on, float start, float end, const Vector4<float>& colour) {
  // Switching off leaves the fog parameters alone; switching on sets them all before enabling.
  if (!on) return glDisable(GL_FOG);
  const GLfloat rgba[4] = {colour.x, colour.y, colour.z, colour.w};
  glFogf(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  glHint(GL_FOG_HINT, GL_NICEST);
  glFogfv(GL_FOG_COLOR, rgba);
  glEnable(GL_FOG);
}
