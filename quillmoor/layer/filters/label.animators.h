#pragma once
// The label animators: "qmLabelAnimatorFader" grows and fades a label part
// in as it appears and enlarges and darkens it while highlighted;
// "qmLabelAnimatorMobile" does the same about a pivot below an image and
// pans the image's texture window over time. Stateless per label: one
// animator serves any number of parts. Made by a script by class name;
// script methods and Animate on the main thread.
#include "interfaces/layer/label.filters.h"

namespace LabelAnimator {

// 3t² − 2t³ in single precision, of the weight as it comes.
float SmoothStep(float t);

class Fader : public VectorLayer::ILabelAnimator {
 public:
  static unsigned classTag;
  static void InitializeClass();
  Fader() : ILabelAnimator(classTag) {}

  void Animate(VectorLayer::LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
               float age) const override;

  bool setOffset(qmAPIContext* ctx, double x, double y);

  float m_offset[2] = {0.0f, 0.0f};  // the part scales about (-x, -y)
};

class Mobile : public VectorLayer::ILabelAnimator {
 public:
  static unsigned classTag;
  static void InitializeClass();
  Mobile() : ILabelAnimator(classTag) {}

  void Animate(VectorLayer::LabelStyle* style, ILabelRenderer* renderer, float presence, float highlight,
               float age) const override;

  bool setAnimationAspect(qmAPIContext* ctx, double aspect);
  bool setAnimationScale(qmAPIContext* ctx, double width, double height);
  bool setAnimationTime(qmAPIContext* ctx, double along_u, double along_v);
  bool setScaleOffset(qmAPIContext* ctx, double growth, double pivot_x, double third);

  // Growth on highlight (animation on above 0), the pivot's x, and a third
  // value kept for scripts.
  float m_scale_offset[3] = {1.0f, 0.0f, 0.0f};
  float m_animation_aspect = 1.0f;            // kept for scripts
  float m_animation_scale[2] = {0.8f, 0.8f};  // the texture window's width and height
  float m_animation_time[2] = {0.2f, 0.2f};   // pan speeds along u and v, radians per second
};

}  // namespace LabelAnimator
