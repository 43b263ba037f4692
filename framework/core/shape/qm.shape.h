#pragma once
// The scriptable wrapper of one core::Shape. It is registered with no class
// id, so no script can create one; the code that makes one hands it to
// scripts, recognises it in method arguments by its type, and destroys it
// itself (mem::pool_delete), since release() leaves unregistered objects be.
#include "framework/core/api/qmclass.h"
#include "framework/core/shape/shape.h"

namespace core {

class qmShape : public qmClass {
 public:
  qmShape() : qmClass() {}
  explicit qmShape(const Shape& s) : qmClass(), shape(s) {}

  Shape shape;
};

}  // namespace core
