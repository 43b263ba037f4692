#pragma once
// The viewer as the globe camera controller sees it: the camera's pose, the
// sun, the ground and projections. QmAvatar drives the real scene-graph
// camera; tests give the controller one that stores the pose in memory.
// Main thread only. Every getter reports failure instead of handing out
// made-up values; the outputs are then left as they were.
#include "framework/generic/math/vector.h"

// Latitude first, as the controller keeps positions.
struct _tag_QmPos {
  double latitude = 0, longitude = 0, altitude = 0;
};
struct _tag_QmOrientation {
  double heading = 0, pitch = 0, roll = 0;
};

class IAvatar {
 public:
  virtual ~IAvatar() = default;
  virtual bool GetPosition(_tag_QmPos& position) = 0;
  virtual bool GetOrientation(_tag_QmOrientation& orientation) = 0;
  virtual bool SetPosition(const _tag_QmPos& position) = 0;
  virtual bool SetOrientation(const _tag_QmOrientation& orientation) = 0;
  // The sun over a point: its latitude and longitude; the altitude is unused.
  virtual bool SetSunPosition(const _tag_QmPos& position) = 0;
  // (longitude, latitude) in degrees → metres above sea level.
  virtual bool GetGroundElevation(const Vector2<double>& lonLat, double& metres) = 0;
  // (longitude, latitude, altitude) → pixels of the widget; `visible` says
  // whether the point is in front of the camera and on screen.
  virtual bool WorldToScreen(const Vector3<double>& point, Vector2<double>& pixel, bool& visible) = 0;
  // The ground point under a pixel, latitude first; three +infinity for the sky.
  virtual bool GetGroundTarget(const Vector2<double>& pixel, int steps, double precision, _tag_QmPos& target) = 0;
  // The current camera's vertical field of view in degrees.
  virtual bool GetFov(double& degrees) = 0;
  virtual bool SetFov(double degrees) = 0;
};
