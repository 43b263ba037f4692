#pragma once
// The hinged labeler: labels of line features drawn along their 3D
// segments, upright toward the camera, at about their pixel size, fading in
// while offered and out once no longer offered. Main thread; the planet owns
// it.
#include <vector>

#include "framework/generic/math/vector.h"
#include "interfaces/labeler.h"

namespace client {

// Whether p lies beyond the horizon seen from eye (globe frame, unit earth).
bool BehindTheHorizon(const Vector3<double>& eye, const Vector3<double>& p);

struct HingedLabel {
  Vector3<double> a, b;
  IFeature* feature = nullptr;  // one reference
  double scale = 0;             // world units per label pixel
  float fade = 0, fade_rate = 0;

  bool operator==(const HingedLabel& o) const { return a == o.a && b == o.b; }
};

class HingedLabeler : public IHingedLabeler {
 public:
  static constexpr unsigned kDefaultMaxLabels = 100;
  static constexpr float kFadeRate = 3.0f;  // per second
  static constexpr double kPixelScale = 0.9;  // labels at 90 % of their pixel size
  static constexpr double kMinLean = 0.01;    // least lean of the up axis away from the centre

  HingedLabeler() = default;
  ~HingedLabeler() override;

  void AddLabel(Vector3<double> a, Vector3<double> b, IFeature* feature) override;
  void Render(double dt) override;
  void SetMaxLabelCount(unsigned count) override { m_max_labels = count; }
  void SetWidgetSize(Vector2<int> size) override { m_widget_size = size; }
  void SetCamera(const base::Camera& camera) override { m_camera = &camera; }
  bool IsFading() const override;

  void UpdateCurrentLabels(double dt);
  const std::vector<HingedLabel>& Current() const { return m_current; }
  const std::vector<HingedLabel>& Offered() const { return m_offered; }

 private:
  std::vector<HingedLabel> m_current;
  std::vector<HingedLabel> m_offered;
  Vector2<int> m_widget_size{0, 0};
  unsigned m_max_labels = kDefaultMaxLabels;
  const base::Camera* m_camera = nullptr;
};

}  // namespace client
