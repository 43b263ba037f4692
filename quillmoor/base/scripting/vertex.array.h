#pragma once
// qmVertexArray: a scriptable list of 2D points (longitude, latitude in
// radians), the result of qmNMEA.parse and the vertex lists of the vector
// layers. Scripts hand it on; it has no methods of its own.
#include "framework/core/api/qmclass.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/vector.h"

class qmVertexArray : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass() {}
  qmVertexArray() : qmClass(classTag) {}

  qm::vector<Vector2<double>> points;
};

// Registers qmVertexArray.
void vertex_array_api_init();
