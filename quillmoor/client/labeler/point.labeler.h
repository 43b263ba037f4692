#pragma once
// The point labeler: places the offered labels in key order, each only where
// its rectangles meet none placed before it this frame, fades labels in and
// out and finds the label under the pointer. Main thread; the planet owns it.
#include <map>
#include <vector>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "interfaces/labeler.h"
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

  // The placement and the fading of one frame (Render runs both).
  void ComputeNewLabels();
  void UpdateCurrentLabels(double dt);
  size_t CurrentCount() const { return m_current.size(); }
  // Every current label in key order.
  template <typename F>
  void ForEachCurrent(F f) const {
    for (const auto& entry : m_current) f(entry.second);
  }

 private:
  // Placement order: first key, second key, feature address.
  struct Key {
    uint32_t key1, key2;
    uintptr_t feature;
    bool operator<(const Key& o) const {
      if (key1 != o.key1) return key1 < o.key1;
      if (key2 != o.key2) return key2 < o.key2;
      return feature < o.feature;
    }
  };
  typedef std::map<Key, PointLabel> Set;
  static Key KeyOf(const BasePointLabel& l) {
    return Key{l.key1, l.key2, reinterpret_cast<uintptr_t>(l.feature)};
  }

  bool Ready() const;
  void Project(PointLabel& label) const;
  void RenderOne(PointLabel& label);
  static void ReleaseAll(Set& set);
  // Takes the entry out of `set` and keeps its node for a later offer.
  void Recycle(Set& set, Set::iterator at);

  Set m_current;
  Set m_candidates;
  Set m_placed;
  static constexpr size_t kMaxSpare = 4096;  // nodes kept beyond that are freed
  std::vector<Set::node_type> m_spare;
  Vector2<int> m_widget_size{0, 0};
  Vector2<int> m_pointer{-1, -1};
  double m_clock = 0;
  float m_angle = 0;
  const base::Camera* m_camera = nullptr;
  // Reused by every frame: no allocation once grown.
  RectGrid m_grid;
  std::vector<AABR<float>> m_own;  // the parts of the label being placed
  std::vector<PointLabel*> m_held_back;
};

}  // namespace client
