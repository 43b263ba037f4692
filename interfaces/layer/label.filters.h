#pragma once
// The scriptable objects a vector layer styles its labels with: label
// filters make the texture and layout of one part of a feature's label, label
// animators move and fade the part while it is drawn. Both are called on the
// main thread; the layer holds a reference on each of its filters and
// animators.
#include <cstdint>

#include "framework/core/api/qmclass.h"
#include "interfaces/framework/label.cache.h"

struct ILabelRenderer;
class IFeature;

namespace VectorLayer {

struct LabelStyle;

class ILabelFilter : public qmClass {
 public:
  explicit ILabelFilter(unsigned class_id) : qmClass(class_id) {}
  // Changes whenever the filter's settings change, so labels it made are
  // made again.
  virtual uint32_t GetVersion() const = 0;
  // Fills `style` for the feature's label part and hands back its texture
  // (an entry of the device's label cache, owned by the cache).
  virtual managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, LabelStyle* style) = 0;
};

class ILabelAnimator : public qmClass {
 public:
  explicit ILabelAnimator(unsigned class_id) : qmClass(class_id) {}
  // Edits the quad about to be drawn. `style` is a copy (changes are not
  // kept); presence and highlight weights in [0, 1]; age in seconds.
  virtual void Animate(LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
                       float age) const = 0;
};

}  // namespace VectorLayer
