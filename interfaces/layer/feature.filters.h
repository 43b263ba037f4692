#pragma once
// The scriptable filters a vector layer draws with. Node filters write the
// style of a drawing row for the view's scale; feature filters give each
// feature its colour. Both are called on the main thread; the layer holds a
// reference on each filter in its rows and lists.
#include <cstdint>

#include "framework/core/api/qmclass.h"

class IFeature;

namespace VectorLayer {

struct NodeStyle;

class INodeFilter : public qmClass {
 public:
  explicit INodeFilter(unsigned class_id) : qmClass(class_id) {}
  // Edits the row's style in place for a view of that many metres per pixel.
  virtual void GetStyle(double metres_per_pixel, NodeStyle* style) const = 0;
};

class IFeatureFilter : public qmClass {
 public:
  explicit IFeatureFilter(unsigned class_id) : qmClass(class_id) {}
  // Changes whenever the colours it gives change, so nodes coloured with it
  // are coloured again.
  virtual uint32_t GetVersion() const = 0;
  // The packed colour (red in bits 0-7 up to alpha in bits 24-31) of a
  // feature; null (a span or polygon without a feature) is accepted.
  virtual uint32_t GetColor(const IFeature* feature) const = 0;
};

}  // namespace VectorLayer
