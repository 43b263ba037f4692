#include "quillmoor/client/labeler/point.labeler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/global.h"
#include "framework/generic/math/polar.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/object.manager.h"
#include "quillmoor/client/labeler/render.label.h"
#include "quillmoor/client/quillmoor.h"

namespace client {

using VectorLayer::AXLabel;
using VectorLayer::LabelStyle;

Matrix44<float> compute_label_transform(Vector2<int> size, Vector3<float> position, float angle, float scale) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float kx = 2 * scale / float(size.x), ky = 2 * scale / float(size.y);
  return Matrix44<float>(kx * c, -kx * s, 0, position.x,  //
                         ky * s, ky * c, 0, position.y,   //
                         0, 0, 0, position.z,             //
                         0, 0, 0, 1);
}

namespace {

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The drawable label of a feature: a valid slot with at least one part.
AXLabel* LabelOf(IFeature* feature) {
  AXLabel* label = feature->GetFeatureLabel().get();
  return label && !label->parts.empty() ? label : nullptr;
}

}  // namespace

PointLabeler::~PointLabeler() {
  // Every label holds a reference on its feature: without this the features
  // would outlive the planet.
  ReleaseAll(m_candidates);
  ReleaseAll(m_placed);
  ReleaseAll(m_current);
}

void PointLabeler::ReleaseAll(Labels& labels) {
  for (PointLabel& label : labels) label.feature->dec_ref();
  labels.clear();
}

bool PointLabeler::Ready() const { return m_camera && m_widget_size.x > 0 && m_widget_size.y > 0; }

bool PointLabeler::AddLabel(BasePointLabel& label, bool force) {
  if (!label.feature) return false;
  if (!force) {
    if (!m_camera) return false;
    const Vector3<double> c = m_camera->m_position.xyz();
    const Vector3<double>& p = label.position;
    if (c.length2() > p.length2()) {
      if ((c - p).dot(p) < 0) return false;  // behind the horizon
    } else if (c.dot(c - p) > 0) {
      return false;
    }
    if (!m_camera->IsVisible(Vector4<double>(p, 1))) return false;
  }
  // A second offer of a label in one frame is refused and takes no
  // reference. The layers offer in key order as a rule, so the last offer
  // is the only one to compare with until an offer breaks the order; from
  // then on the frame's keys go into a set.
  const LabelKey key = KeyOf(label);
  if (m_in_order && !m_candidates.empty()) {
    const LabelKey last = KeyOf(m_candidates.back());
    if (!(last < key)) {
      if (!(key < last)) return false;
      m_in_order = false;
      m_offered.Clear();
      for (const PointLabel& offered : m_candidates) m_offered.Insert(KeyOf(offered));
    }
  }
  if (!m_in_order && !m_offered.Insert(key)) return false;
  m_candidates.emplace_back();
  static_cast<BasePointLabel&>(m_candidates.back()) = label;
  label.feature->inc_ref();
  return true;
}

inline void PointLabeler::Project(PointLabel& label) const {
  const Vector3<double> s = m_camera->Project(Vector4<double>(label.position, 1));
  label.screen_x = static_cast<float>(s.x);
  label.screen_y = static_cast<float>(s.y);
  label.depth = static_cast<float>(s.z);
}

void PointLabeler::ComputeNewLabels() {
  // A placement UpdateCurrentLabels never took is superseded by this one.
  ReleaseAll(m_placed);
  m_in_order = true;
  if (!Ready()) {  // nothing can be placed without a camera and a size
    ReleaseAll(m_candidates);
    return;
  }
  // Keys are unique among the offers, so any sort gives the one key order.
  if (!std::is_sorted(m_candidates.begin(), m_candidates.end(), ByKey))
    std::sort(m_candidates.begin(), m_candidates.end(), ByKey);
  const double w = m_widget_size.x, h = m_widget_size.y;
  const double px = 2.0 * m_pointer.x / w - 1.0, py = 2.0 * m_pointer.y / h - 1.0;
  const double cos_a = std::cos(double(m_angle)), sin_a = std::sin(double(m_angle));
  bool pointer_claimed = false;
  m_placed_with = m_camera->m_view_projection;
  m_grid.Reset(m_widget_size);
  for (PointLabel& label : m_candidates) {
    IFeature* feature = label.feature;
    const bool drawable = feature->UpdateFeatureLabel();
    AXLabel* parts = LabelOf(feature);
    if (!drawable || !parts) {
      feature->dec_ref();
      continue;
    }
    Project(label);
    label.fade = 0;
    label.fade_rate = kFadeRate;
    label.hover = 0;
    label.hover_rate = -kHoverRate;
    label.stamp = m_clock;
    // The pointer in label pixels. The label transform has an all-zero
    // third column, so its 4x4 inverse does not exist; its 2x2 rotation and
    // scale part inverts exactly.
    const double dx = (px - label.screen_x) * w / 2.0, dy = (py - label.screen_y) * h / 2.0;
    const double ux = dx * cos_a + dy * sin_a, uy = -dx * sin_a + dy * cos_a;
    const float ax = static_cast<float>(w * (0.5 * label.screen_x + 0.5));
    const float ay = static_cast<float>(h * (0.5 * label.screen_y + 0.5));
    // A label's own parts may overlap each other: they are tested against
    // the labels placed before it and entered only once all of them pass.
    m_own.clear();
    bool dropped = false;
    for (const VectorLayer::XLabel& part : parts->parts) {
      const AABR<float>& r = part.style.rect;
      if (!pointer_claimed && (part.style.flags & LabelStyle::kPointer) && ux >= r.min.x - kPointerMargin &&
          ux <= r.max.x + kPointerMargin && uy >= r.min.y - kPointerMargin && uy <= r.max.y + kPointerMargin) {
        label.hover_rate = kHoverRate;
        pointer_claimed = true;
      }
      if (!(part.style.flags & LabelStyle::kOverlap)) continue;
      const AABR<float> moved(r.min.x + ax, r.min.y + ay, r.max.x + ax, r.max.y + ay);
      if (m_grid.Overlaps(moved)) {
        dropped = true;
        break;
      }
      m_own.push_back(moved);
    }
    if (dropped) {
      feature->dec_ref();
      continue;
    }
    for (const AABR<float>& r : m_own) m_grid.Insert(r);
    m_placed.push_back(label);  // in key order
  }
  m_candidates.clear();
}

void PointLabeler::UpdateCurrentLabels(double dt) {
  // One walk over the current and the placed labels, both in key order,
  // merges them into the next current list.
  const float step = static_cast<float>(dt);
  // The placed labels were projected by ComputeNewLabels; unless the camera
  // moved since, projecting them again would give the same figures.
  const bool placed_projected = m_camera && !m_placed.empty() &&
                                std::memcmp(&m_camera->m_view_projection, &m_placed_with, sizeof m_placed_with) == 0;
  m_next.clear();
  size_t p = 0;
  for (PointLabel& label : m_current) {
    const LabelKey key = KeyOf(label);
    while (p < m_placed.size() && KeyOf(m_placed[p]) < key)
      Advance(m_placed[p++], step, !placed_projected);  // newly placed
    if (p < m_placed.size() && !(key < KeyOf(m_placed[p]))) {
      // Placed again: the label shown keeps its entry; the new offer's
      // reference goes.
      PointLabel& again = m_placed[p++];
      label.fade_rate = kFadeRate;
      label.hover_rate = again.hover_rate;
      label.key1 = again.key1;
      label.key2 = again.key2;
      label.position = again.position;
      again.feature->dec_ref();
      if (placed_projected) {
        label.screen_x = again.screen_x;
        label.screen_y = again.screen_y;
        label.depth = again.depth;
      }
      Advance(label, step, !placed_projected);
    } else {
      label.fade_rate = -kFadeRate;
      label.hover_rate = -kHoverRate;
      Advance(label, step, true);
    }
  }
  while (p < m_placed.size()) Advance(m_placed[p++], step, !placed_projected);
  m_placed.clear();
  m_current.swap(m_next);
}

inline void PointLabeler::Advance(PointLabel& label, float step, bool project) {
  label.fade = Clamp01(label.fade + step * label.fade_rate);
  label.hover = Clamp01(label.hover + step * label.hover_rate);
  // Only a label fading out is removed at 0: a label just placed in a frame
  // of no duration starts at 0 too.
  if (label.fade <= 0 && label.fade_rate < 0) {
    label.feature->dec_ref();
    return;
  }
  if (project && m_camera) Project(label);
  m_next.push_back(label);
}

void PointLabeler::Render(double dt) {
  m_clock += dt;
  if (Quillmoor* client = global::active_quillmoor) {
    const AABR<int> rect = client->GetRect();
    SetWidgetSize(Vector2<int>(rect.max.x - rect.min.x, rect.max.y - rect.min.y));
  }
  ComputeNewLabels();
  UpdateCurrentLabels(dt);
  if (m_current.empty() || !Ready()) return;
  IRasterizer* rasterizer = global::gl ? global::gl->m_rasterizer : nullptr;
  if (rasterizer) rasterizer->SetDepthMask(false);
  m_held_back.clear();
  for (auto it = m_current.rbegin(); it != m_current.rend(); ++it) {
    if (it->hover > 0) {
      m_held_back.push_back(&*it);  // the label under the pointer goes on top
    } else {
      RenderOne(*it);
    }
  }
  for (PointLabel* label : m_held_back) RenderOne(*label);
  if (rasterizer) rasterizer->SetDepthMask(true);
}

void PointLabeler::RenderOne(PointLabel& label) {
  const float age = static_cast<float>(m_clock - label.stamp);
  const Matrix44<float> m = compute_label_transform(
      m_widget_size, Vector3<float>(label.screen_x, label.screen_y, label.depth), m_angle, 1.0f);
  FeatureLabelSlot& slot = label.feature->GetFeatureLabel();
  if (!slot.is_current()) return;
  slot.touch();
  RenderLabel(*slot.get(), m, age, label.fade, label.hover);
}

const PointLabel* PointLabeler::GetLabel(Vector2<int>) {
  for (const PointLabel& l : m_current) {
    if (l.fade == 1.0f && l.fade_rate > 0 && l.hover_rate > 0) return &l;
  }
  return nullptr;
}

const PointLabel* PointLabeler::FindNearestPoint(Vector2<double> position) {
  const Vector3<double> p = polar_to_carthesian<double>()(position.x, position.y, 1.0);
  const PointLabel* nearest = nullptr;
  double best = 0;
  for (const PointLabel& l : m_current) {
    const double d = (l.position - p).length2();
    if (!nearest || d < best) {
      nearest = &l;
      best = d;
    }
  }
  return nearest;
}

bool PointLabeler::IsFading() const {
  for (const PointLabel& l : m_current) {
    if ((l.fade_rate > 0 && l.fade < 1) || (l.fade_rate < 0 && l.fade > 0)) return true;
    if ((l.hover_rate > 0 && l.hover < 1) || (l.hover_rate < 0 && l.hover > 0)) return true;
  }
  return false;
}

}  // namespace client
