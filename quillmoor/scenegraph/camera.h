#pragma once
// A scene camera: the lens of the globe view and the pose it looks from.
// Main thread only.
#include <cstdint>

#include "quillmoor/base/misc/orientation.h"

class Camera {
 public:
  enum Flags : uint8_t { kManualAspect = 1 };  // else the aspect follows the viewport

  uint32_t m_node = 0;              // its instance node
  double m_dFOV = 53.0;             // vertical, degrees
  double m_dAspectRatio = 4.0 / 3.0;
  double m_dOffsetX = 0.0;
  double m_dOffsetY = 0.0;
  double m_dNearPlane = 1e-06;      // earth radii, recomputed by every set-up
  double m_ground = 0.0;            // ground elevation under the camera, metres
  uint8_t m_flags = 0;
  // Where the camera stands and looks (radians, earth radii). Until scene
  // nodes exist the camera carries the pose its node will hold.
  base::Orientation m_pose;

  void Render() {}
};
