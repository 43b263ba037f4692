/*
 * Animates a label part by changing the renderer it is handed: model matrix, colours, depth-test
 * flag and, for Mobile, the texture window. The presence and highlight weights go through
 * SmoothStep and combine into a scale about a pivot. Animate is const and keeps nothing between
 * calls; only the script setters change an animator. Scale and colour are multiplied into what the
 * renderer already holds, so a second call on the same renderer state compounds them.
 */
#include "quillmoor/layer/filters/label.animators.h"

#include <cmath>

#include "framework/core/api/registry.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/label.style.h"

namespace LabelAnimator {

namespace {

// Scales the renderer's model matrix by `scale` about (-px, -py) in the
// label plane.
void ScaleAbout(ILabelRenderer* renderer, float px, float py, float scale) {
  // With px 10 and scale 2, x = -10 stays where it is and x = 0 moves to 10. The third factor of 1
  // leaves depth unscaled.
  Matrix44<float> m;
  m.identity();
  m.translate(Vector4<float>(-px, -py, 0, 1));
  m.scale(Vector4<float>(scale, scale, 1, 1));
  m.translate(Vector4<float>(px, py, 0, 1));
  renderer->transform = renderer->transform * m;
}

void DepthTestOff(ILabelRenderer* renderer) { renderer->flags &= ~uint8_t(ILabelRenderer::kDepthTest); }

}  // namespace

// Gives 0, 0.5 and 1 for 0, 0.5 and 1, with zero slope at both ends. The weight is not clamped: 2
// would give -4.
float SmoothStep(float t) { return 3.0f * t * t - 2.0f * t * t * t; }

unsigned Fader::classTag = 0;
unsigned Mobile::classTag = 0;

void Fader::Animate(VectorLayer::LabelStyle*, ILabelRenderer* renderer, float presence, float highlight, float) const {
  const float s_in = SmoothStep(presence), s_out = SmoothStep(highlight);
  // A part starts at 0.6 of its size, reaches 1.0 when fully present and 1.3 when also fully
  // highlighted.
  ScaleAbout(renderer, m_offset[0], m_offset[1], 0.6f + 0.4f * s_in + 0.3f * s_out);
  renderer->foreground.w *= s_in;
  // At full highlight the background is black; its alpha is left as it was.
  const float darken = 1.0f - s_out;
  renderer->background.x *= darken;
  renderer->background.y *= darken;
  renderer->background.z *= darken;
  if (highlight > 0.0f) DepthTestOff(renderer);
}

bool Fader::setOffset(qmAPIContext*, double x, double y) {
  m_offset[0] = static_cast<float>(x);
  m_offset[1] = static_cast<float>(y);
  return true;
}

void Mobile::Animate(VectorLayer::LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
                     float age) const {
  // The style must not be null, and its aspect and the scale's height must not be 0, since both
  // are divided by below. The window is measured in units of the image's height.
  const float aspect = style->aspect;
  float w = aspect * m_animation_scale[0];
  float h = m_animation_scale[1];
  const float ratio = w / h;
  // A ratio of exactly 1 counts as portrait and takes the 3:4 window.
  const bool landscape = ratio > 1.0f;
  const float pivot_y = landscape ? 48.0f : 64.0f;
  const float k = landscape ? 4.0f / 3.0f : 0.75f;
  // A growth of 0 or less switches off both the scaling and the fade; the depth test and the
  // panning below still apply.
  if (m_scale_offset[0] > 0.0f) {
    const float s_in = SmoothStep(presence), s_out = SmoothStep(highlight);
    ScaleAbout(renderer, m_scale_offset[1], -pivot_y, 0.6f + 0.4f * s_in + m_scale_offset[0] * s_out);
    renderer->foreground.w *= s_in;
  }
  if (highlight > 0.0f) DepthTestOff(renderer);
  // The window keeps the aspect k inside the image.
  if (k > ratio)
    h = w / k;
  else
    w = k * h;
  // With aspect 2 and scales of 0.8, w is 1.6 and h 0.8; the 4:3 limit cuts w to 1.067, so hu is
  // 0.267 and hv 0.4, and the window spans 0.233 to 0.767 in u and 0.1 to 0.9 in v.
  const float hu = (w / aspect) / 2.0f, hv = h / 2.0f;
  const float left = 0.5f - hu, right = 0.5f + hu, low = 0.5f - hv, high = 0.5f + hv;
  // A Lissajous path over the image's margins.
  const float du = (left < right ? left : right) * std::cos(age * m_animation_time[0]);
  // The lower edge equals the free margin, so in that example the window swings by up to 0.1 in v
  // and touches the image's border without crossing it.
  const float dv = (low < high ? low : high) * std::sin(age * m_animation_time[1]);
  // v runs downwards, as in the image filters' texture rectangles.
  renderer->SetTc(AABR<float>(left + du, high + dv, right + du, low + dv));
}

bool Mobile::setAnimationAspect(qmAPIContext*, double aspect) {
  m_animation_aspect = static_cast<float>(aspect);
  return true;
}

bool Mobile::setAnimationScale(qmAPIContext*, double width, double height) {
  m_animation_scale[0] = static_cast<float>(width);
  m_animation_scale[1] = static_cast<float>(height);
  return true;
}

// At the default 0.2 radians per second one swing takes about 31 seconds. Equal speeds trace an
// ellipse; different ones a more complex path.
bool Mobile::setAnimationTime(qmAPIContext*, double along_u, double along_v) {
  m_animation_time[0] = static_cast<float>(along_u);
  m_animation_time[1] = static_cast<float>(along_v);
  return true;
}

bool Mobile::setScaleOffset(qmAPIContext*, double growth, double pivot_x, double third) {
  m_scale_offset[0] = static_cast<float>(growth);
  m_scale_offset[1] = static_cast<float>(pivot_x);
  m_scale_offset[2] = static_cast<float>(third);
  return true;
}

void Fader::InitializeClass() { QM_METHOD(Fader, setOffset, qmReturnNone, nullptr, ""); }

void Mobile::InitializeClass() {
  QM_METHOD(Mobile, setAnimationAspect, qmReturnNone, nullptr, "");
  QM_METHOD(Mobile, setAnimationScale, qmReturnNone, nullptr, "");
  QM_METHOD(Mobile, setAnimationTime, qmReturnNone, nullptr, "");
  QM_METHOD(Mobile, setScaleOffset, qmReturnNone, nullptr, "");
}

}  // namespace LabelAnimator
