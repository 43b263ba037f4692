#pragma once
// A ground-elevation probe: a point whose radius follows the terrain as
// finer elevation tiles arrive. The terrain nodes update every probe in
// ENode::m_elevation_objects whenever an elevation tile completes.
#include <cstdint>

#include "framework/core/api/qmclass.h"

class qmCallback;

namespace base {
class ENode;
}

class qmAutoElevation : public qmClass {
 public:
  static unsigned classTag;

  qmAutoElevation() : qmClass(classTag) {}
  // Releases the callback and leaves the terrain nodes' list.
  ~qmAutoElevation() override;

  // Retains the callback (null for none), releasing the one before.
  void SetCallback(qmCallback* callback);
  // Takes the radius from node when it is deeper than the last source and
  // holds the point; then tells the callback the new position.
  void Update(base::ENode* node);

  double m_longitude = 0;  // radians
  double m_latitude = 0;   // radians
  double m_radius = 1.0;   // earth radii
  int32_t m_level = -1;    // depth of the tile the radius came from
  qmCallback* m_callback = nullptr;
};
