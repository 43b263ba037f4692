#pragma once
// The node filters, which write a drawing row's style for the view's scale:
// "qmNodeFilterDefault" sets a fixed style, "qmNodeFilterSimple" fades,
// thins, hides and unlabels the row as the view moves away. Made by a script
// by class name; script methods and GetStyle on the main thread.
#include "framework/generic/math/range.h"
#include "framework/generic/math/vector.h"
#include "interfaces/layer/feature.filters.h"
#include "interfaces/layer/node.style.h"

namespace NodeFilter {

class Default : public VectorLayer::INodeFilter {
 public:
  static unsigned classTag;
  static void InitializeClass();
  Default() : INodeFilter(classTag) {}

  // Copies the whole style; the scale is not used.
  void GetStyle(double metres_per_pixel, VectorLayer::NodeStyle* style) const override;

  // Each stores the low bits of its argument into the style.
  bool setLabelCount(qmAPIContext* ctx, unsigned count);
  bool setLabelingMode(qmAPIContext* ctx, unsigned mode);
  bool setRenderingMode(qmAPIContext* ctx, unsigned mode);
  bool setColorCombiner(qmAPIContext* ctx, unsigned combiner);
  bool setDepthOrder(qmAPIContext* ctx, unsigned order);
  bool setDepthTest(qmAPIContext* ctx, unsigned on);
  bool setDepthMask(qmAPIContext* ctx, unsigned on);
  bool setSmooth(qmAPIContext* ctx, unsigned on);
  bool setStipple(qmAPIContext* ctx, unsigned factor, unsigned pattern);
  bool setFgColor(qmAPIContext* ctx, double red, double green, double blue, double alpha);
  bool setBgColor(qmAPIContext* ctx, double red, double green, double blue, double alpha);
  bool setSize(qmAPIContext* ctx, double size);

  VectorLayer::NodeStyle m_style;
};

class Simple : public VectorLayer::INodeFilter {
 public:
  static unsigned classTag;
  static void InitializeClass();
  Simple() : INodeFilter(classTag) {}

  // Edits what the row's earlier filters left: labels off outside the
  // labeling range, the row off outside the display range, else the size
  // and foreground colour for the scale. A NaN scale is outside every range.
  void GetStyle(double metres_per_pixel, VectorLayer::NodeStyle* style) const override;

  bool setColor0(qmAPIContext* ctx, double red, double green, double blue, double alpha);
  bool setColor1(qmAPIContext* ctx, double red, double green, double blue, double alpha);
  bool setLabelingRange(qmAPIContext* ctx, double min, double max);
  bool setDisplayRange(qmAPIContext* ctx, double min, double max);
  bool setBlendingRange(qmAPIContext* ctx, double min, double max);
  bool setGrowingRange(qmAPIContext* ctx, double min, double max);
  bool setThicknessRange(qmAPIContext* ctx, double min, double max);

  Vector4<float> m_colour0{0, 0, 0, 0};  // far
  Vector4<float> m_colour1{1, 1, 1, 1};  // near
  Range<float> m_labeling{0, 10};        // metres per pixel
  Range<float> m_display{0, 100000};
  Range<float> m_blending{10000, 20000};
  Range<float> m_growing{10000, 20000};
  Range<float> m_thickness{0, 5};  // size: the maximum near, the minimum far
};

}  // namespace NodeFilter
