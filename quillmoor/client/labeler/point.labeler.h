#pragma once
// The point labeler: places the offered labels in key order, each only where
// its rectangles meet none placed before it this frame, fades labels in and
// out and finds the label under the pointer. Main thread; the planet owns it.
#include <vector>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "interfaces/labeler.h"
#include "quillmoor/client/labeler/offer.keys.h"
#include "quillmoor/client/labeler/rect.grid.h"

namespace client {

// Label pixels (u, v) about the anchor to device coordinates: (x + 2s/w (u
// cos a - v sin a), y + 2s/h (u sin a + v cos a), z).
Matrix44<float> compute_label_transform(Vector2<int> size, Vector3<float> position, float angle, float scale);

class PointLabeler : public IPointLabeler {
 public:
  static constexpr float kFadeRate = 1.5f;   // per second: fully shown after 2/3 s
  static constexpr float kHoverRate = 4.0f;
  static constexpr double kPointerMargin = 10.0;  // pixels around a pointer target

  PointLabeler() = default;
  ~PointLabeler() override;

  bool AddLabel(BasePointLabel& label, bool force) override;
  const PointLabel* GetLabel(Vector2<int> pixel) override;
  const PointLabel* FindNearestPoint(Vector2<double> position) override;
  void Render(double dt) override;
  void SetPointer(Vector2<int> pixel) override { m_pointer = pixel; }
  void SetWidgetSize(Vector2<int> size) override { m_widget_size = size; }
  void SetAngle(double angle) override { m_angle = static_cast<float>(angle); }
  void SetCamera(const base::Camera& camera) override { m_camera = &camera; }
  bool IsFading() const override;

  // The placement and the fading of one frame, run in this order as a pair
  // (Render runs both).
  void ComputeNewLabels();
  void UpdateCurrentLabels(double dt);
  size_t CurrentCount() const { return m_current.size(); }
  // Every current label in key order.
  template <typename F>
  void ForEachCurrent(F f) const {
    for (const PointLabel& label : m_current) f(label);
  }

 private:
  typedef std::vector<PointLabel> Labels;
  static LabelKey KeyOf(const BasePointLabel& l) {
    return LabelKey{l.key1, l.key2, reinterpret_cast<uintptr_t>(l.feature)};
  }
  static bool ByKey(const PointLabel& a, const PointLabel& b) { return KeyOf(a) < KeyOf(b); }

  bool Ready() const;
  void Project(PointLabel& label) const;
  void RenderOne(PointLabel& label);
  static void ReleaseAll(Labels& labels);
  // The last step of a label in UpdateCurrentLabels: its fades advance; it
  // goes on into the next current list (projected anew if `project`), or is
  // released once faded out.
  void Advance(PointLabel& label, float dt, bool project);

  // The lists are sorted vectors rather than ordered sets: a frame walks
  // them in key order and merges them, and their room is kept, so a steady
  // frame neither allocates nor rebalances anything.
  Labels m_candidates;      // this frame's offers, in offer order
  bool m_in_order = true;   // each offer so far came after the one before it
  OfferKeys m_offered;      // the offers' keys, once they left key order
  Labels m_placed;          // this frame's placement, in key order
  Labels m_current;         // shown or fading, in key order
  Labels m_next;            // the next current list, built from the two
  Vector2<int> m_widget_size{0, 0};
  Vector2<int> m_pointer{-1, -1};
  double m_clock = 0;
  float m_angle = 0;
  const base::Camera* m_camera = nullptr;
  Matrix44<double> m_placed_with;  // the camera's view-projection the placement used
  // Reused by every frame: no allocation once grown.
  RectGrid m_grid;
  std::vector<AABR<float>> m_own;  // the parts of the label being placed
  std::vector<PointLabel*> m_held_back;
};

}  // namespace client
