#pragma once
// A scene camera: the lens of a view. It stands on its instance node (kind
// 3), whose pose is where the camera is and where it looks. Main thread only.
#include <cstdint>

#include "quillmoor/scenegraph/scene.objects.h"

class Camera : public ISceneObject {
 public:
  enum Flags : uint8_t { kManualAspect = 1 };  // else the aspect follows the viewport

  double m_dFOV = 53.0;             // vertical, degrees
  double m_dAspectRatio = 4.0 / 3.0;
  double m_dOffsetX = 0.0;
  double m_dOffsetY = 0.0;
  double m_dNearPlane = 1e-06;      // earth radii, recomputed by every set-up
  double m_ground = 0.0;            // ground elevation under the camera, metres
  uint8_t m_flags = 0;

  void Render() override {}
};
