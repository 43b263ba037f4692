#pragma once
// The atmosphere of the planet's frame: the sky's clear colour, the fog the
// terrain renderer draws with, and their constants. Distances are in earth
// units (one unit = 6372795.0 m from the earth's centre). Main thread only.
#include "framework/generic/math/range.h"
#include "framework/generic/math/vector.h"

class IShader;

struct Atmo {
  enum FogType { kFogOff = 0, kGroundFog = 1, kCloudFog = 2 };

  static const Vector4<double> sky_color;
  static const Range<double> fog_elev;                    // ground fog fades out between these distances
  static const Vector2<double> fog_range;                 // start and end of ground fog, in horizon distances
  static const Vector2<double> fog_cloud_range;           // the same for cloud fog
  static const Range<double> atmosphere_elevation_range;  // the sky darkens to black across it
  static const double cloud_elevation;
  static const double horizon_start;
  static const double cloud_horizon_start;
  static const Vector3<double> ground_fog_color;

  // Sets the fog fields for a camera at `distance` from the earth's centre
  // over ground at `ground_elevation` metres; other types change nothing.
  void SetFog(int type, double distance, double ground_elevation);

  Vector4<double> m_cloud_color = Vector4<double>(1, 1, 1, 1);
  Vector3<double> m_fog_color;
  double m_fog_density = 0.0;  // 0 no fog .. 1
  double m_fog_start = 0.0;
  double m_fog_range = 0.0;  // end minus start
  double m_horizon_start = 0.0;
  double m_horizon_length = 0.0;  // distance minus horizon start
  IShader* m_solid_shader = nullptr;  // made once, kept, not drawn with
};

// The sky for a camera at `distance` whose up direction (from the earth's
// centre through the eye) has the dot product `sun_dot` with the direction
// to the sun: the sky colour by daylight, darkening to black on the night
// side and across the atmosphere's upper layer. The simple renderer's sky
// ignores the sun.
Vector4<float> SkyColour(double distance, double sun_dot, bool simple_renderer);

// Clears colour and depth with the sky colour, then sets the clear colour
// back to black.
void RenderSky(const Vector4<float>& colour);

// Fixed-function fog: linear from start to end in the colour, or off.
void ApplyLinearFog(bool on, float start, float end, const Vector4<float>& colour);
