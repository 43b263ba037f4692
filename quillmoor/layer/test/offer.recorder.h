#pragma once
// A point and hinged labeler that records the labels the layers offer it,
// and hands each call on to real labelers when it is given them (so a test
// can watch the offers of a running globe). Main thread, as the labelers;
// it owns nothing it is given.
#include <vector>

#include "interfaces/labeler.h"

namespace layertest {

class OfferRecorder : public IPointLabeler, public IHingedLabeler {
 public:
  struct PointOffer {
    BasePointLabel label;
    bool force;
  };
  struct Segment {
    Vector3<double> a, b;
    IFeature* feature;
  };

  OfferRecorder() = default;
  explicit OfferRecorder(IPointLabeler* points, IHingedLabeler* lines = nullptr)
      : m_points(points), m_lines(lines) {}

  bool AddLabel(BasePointLabel& label, bool force) override {
    points.push_back({label, force});
    return m_points ? m_points->AddLabel(label, force) : true;
  }
  void AddLabel(Vector3<double> a, Vector3<double> b, IFeature* feature) override {
    segments.push_back({a, b, feature});
    if (m_lines) m_lines->AddLabel(a, b, feature);
  }
  // The labelers draw once a frame: what was offered since the last draw
  // was that frame's offers.
  void Render(double dt) override {
    last_frame.swap(points);
    points.clear();
    if (m_points) m_points->Render(dt);
    if (m_lines) m_lines->Render(dt);
  }
  const PointLabel* GetLabel(Vector2<int> pixel) override { return m_points ? m_points->GetLabel(pixel) : nullptr; }
  const PointLabel* FindNearestPoint(Vector2<double> position) override {
    return m_points ? m_points->FindNearestPoint(position) : nullptr;
  }
  void SetPointer(Vector2<int> pixel) override {
    if (m_points) m_points->SetPointer(pixel);
  }
  void SetWidgetSize(Vector2<int> size) override {
    if (m_points) m_points->SetWidgetSize(size);
    if (m_lines) m_lines->SetWidgetSize(size);
  }
  void SetAngle(double angle) override {
    if (m_points) m_points->SetAngle(angle);
  }
  void SetCamera(const base::Camera& camera) override {
    if (m_points) m_points->SetCamera(camera);
    if (m_lines) m_lines->SetCamera(camera);
  }
  void SetMaxLabelCount(unsigned count) override {
    if (m_lines) m_lines->SetMaxLabelCount(count);
  }
  bool IsFading() const override {
    return (m_points && m_points->IsFading()) || (m_lines && m_lines->IsFading());
  }

  bool AnyForced() const {
    for (const PointOffer& o : points)
      if (o.force) return true;
    return false;
  }

  std::vector<PointOffer> points;      // since the last Render
  std::vector<PointOffer> last_frame;  // before the last Render
  std::vector<Segment> segments;

 private:
  IPointLabeler* m_points = nullptr;
  IHingedLabeler* m_lines = nullptr;
};

}  // namespace layertest
