#pragma once
// One indexed triangle list in one colour under one view-projection, both
// process-wide (the scene graph sets them before drawing).
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

class IBufferObject;

namespace core {

class SolidRenderer {
 public:
  static Vector4<float> vColor;
  static Matrix44<float> mViewProj;

  static void Initialize() {}
  enum Primitive : unsigned { kLines = 1, kTriangles = 4 };
  // Draws `index_count` 16-bit indices of `indices` as triangles (or lines)
  // over positions of `components` floats.
  static void RenderIndexed(IBufferObject* vertices, IBufferObject* indices, unsigned index_count,
                            unsigned components, unsigned primitive = kTriangles);
};

}  // namespace core
