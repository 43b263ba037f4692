/*
 * Writes how a row is drawn into a NodeStyle. Default builds up a complete style through its
 * setters and copies it whole, replacing whatever earlier filters wrote; Simple changes just the
 * fields that depend on the view's scale. In a row that uses both, Default therefore has to come
 * first, or Simple's changes are lost. Setters store values that the next GetStyle reads.
 */
#include "quillmoor/layer/filters/node.filters.h"

#include "framework/core/api/registry.h"
#include "framework/generic/math/functors.h"
#include "quillmoor/layer/filters/packed.colour.h"

namespace NodeFilter {

unsigned Default::classTag = 0;
unsigned Simple::classTag = 0;

namespace {

// Both ends belong to the range, and a range whose min is above its max contains nothing.
bool Inside(const Range<float>& range, float v) { return range.min <= v && v <= range.max; }

Range<float> RangeOf(double min, double max) { return Range<float>(static_cast<float>(min), static_cast<float>(max)); }

Vector4<float> ColourOf(double red, double green, double blue, double alpha) {
  return Vector4<float>(float(red), float(green), float(blue), float(alpha));
}

}  // namespace

void Default::GetStyle(double, VectorLayer::NodeStyle* style) const { *style = m_style; }

bool Default::setLabelCount(qmAPIContext*, unsigned count) {
  // Values are masked, not clamped: a count of 300 is stored as 44, and 256 as 0.
  m_style.label_count = count & 0xffu;
  return true;
}
bool Default::setLabelingMode(qmAPIContext*, unsigned mode) {
  // Two bits are kept, as in the next three setters, so 4 wraps round to 0.
  m_style.labeling_mode = mode & 3u;
  return true;
}
bool Default::setRenderingMode(qmAPIContext*, unsigned mode) {
  m_style.rendering_mode = mode & 3u;
  return true;
}
bool Default::setColorCombiner(qmAPIContext*, unsigned combiner) {
  m_style.color_combiner = combiner & 3u;
  return true;
}
bool Default::setDepthOrder(qmAPIContext*, unsigned order) {
  m_style.depth_order = order & 3u;
  return true;
}
bool Default::setDepthTest(qmAPIContext*, unsigned on) {
  // The lowest bit decides, not whether the value is nonzero: passing 2 switches the test off.
  // setDepthMask and setSmooth work the same way.
  m_style.depth_test = on & 1u;
  return true;
}
bool Default::setDepthMask(qmAPIContext*, unsigned on) {
  m_style.depth_mask = on & 1u;
  return true;
}
bool Default::setSmooth(qmAPIContext*, unsigned on) {
  m_style.smooth = on & 1u;
  return true;
}
bool Default::setStipple(qmAPIContext*, unsigned factor, unsigned pattern) {
  // The factor keeps 8 bits and the pattern 16; higher bits are dropped.
  m_style.stipple_factor = factor & 0xffu;
  m_style.stipple_pattern = pattern & 0xffffu;
  return true;
}
bool Default::setFgColor(qmAPIContext*, double red, double green, double blue, double alpha) {
  m_style.foreground = VectorLayer::PackColour(float(red), float(green), float(blue), float(alpha));
  return true;
}
bool Default::setBgColor(qmAPIContext*, double red, double green, double blue, double alpha) {
  m_style.background = VectorLayer::PackColour(float(red), float(green), float(blue), float(alpha));
  return true;
}
bool Default::setSize(qmAPIContext*, double size) {
  m_style.size = static_cast<float>(size);
  return true;
}

void Simple::GetStyle(double metres_per_pixel, VectorLayer::NodeStyle* style) const {
  const float v = static_cast<float>(metres_per_pixel);
  // Tested apart from the display range: with the initial ranges, a scale of 50 metres per pixel
  // loses its labels but the row is still drawn.
  if (!Inside(m_labeling, v)) style->label_count = 0;
  if (!Inside(m_display, v)) {
    // The early return leaves the size and foreground from earlier filters as they were.
    style->rendering_mode = 0;
    return;
  }
  // g runs from 0 at the near end of m_growing to 1 at the far end, so size falls from the maximum
  // to the minimum. With a growing range of 10000 to 20000 and thickness 1 to 5, a scale of 12500
  // gives g 0.25 and size 1 + 0.75 * 4 = 4.
  const float g = m_growing.normalize_clamp(v);
  style->size = m_thickness.min + (1.0f - g) * (m_thickness.max - m_thickness.min);
  // Reversed because m_colour1 is the near colour: t is 1 up close and 0 far away. Alpha is
  // blended with the other components, so with the initial values a scale of 15000 gives 0.5 in
  // all four and the row fades out with distance.
  const float t = 1.0f - m_blending.normalize_clamp(v);
  const Vector4<float> c = lerp<float>(t)(m_colour0, m_colour1);
  style->foreground = VectorLayer::PackColour(c.x, c.y, c.z, c.w);
}

bool Simple::setColor0(qmAPIContext*, double red, double green, double blue, double alpha) {
  m_colour0 = ColourOf(red, green, blue, alpha);
  return true;
}
bool Simple::setColor1(qmAPIContext*, double red, double green, double blue, double alpha) {
  m_colour1 = ColourOf(red, green, blue, alpha);
  return true;
}
bool Simple::setLabelingRange(qmAPIContext*, double min, double max) {
  m_labeling = RangeOf(min, max);
  return true;
}
bool Simple::setDisplayRange(qmAPIContext*, double min, double max) {
  m_display = RangeOf(min, max);
  return true;
}
bool Simple::setBlendingRange(qmAPIContext*, double min, double max) {
  m_blending = RangeOf(min, max);
  return true;
}
bool Simple::setGrowingRange(qmAPIContext*, double min, double max) {
  m_growing = RangeOf(min, max);
  return true;
}
bool Simple::setThicknessRange(qmAPIContext*, double min, double max) {
  m_thickness = RangeOf(min, max);
  return true;
}

void Default::InitializeClass() {
  QM_METHOD(Default, setLabelCount, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setLabelingMode, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setRenderingMode, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setColorCombiner, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setDepthOrder, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setDepthTest, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setDepthMask, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setSmooth, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setStipple, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setFgColor, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setBgColor, qmReturnNone, nullptr, "");
  QM_METHOD(Default, setSize, qmReturnNone, nullptr, "");
}

// GetStyle has no entry here: it is an override reached through INodeFilter, while scripts supply
// the colours and ranges it reads.
void Simple::InitializeClass() {
  QM_METHOD(Simple, setColor0, qmReturnNone, nullptr, "");
  QM_METHOD(Simple, setColor1, qmReturnNone, nullptr, "");
  QM_METHOD(Simple, setLabelingRange, qmReturnNone, nullptr, "");
  QM_METHOD(Simple, setDisplayRange, qmReturnNone, nullptr, "");
  QM_METHOD(Simple, setBlendingRange, qmReturnNone, nullptr, "");
  QM_METHOD(Simple, setGrowingRange, qmReturnNone, nullptr, "");
  QM_METHOD(Simple, setThicknessRange, qmReturnNone, nullptr, "");
}

}  // namespace NodeFilter
