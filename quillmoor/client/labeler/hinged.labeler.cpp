/*
 * Keeps two lists of labels: AddLabel fills the offers for a frame, and Render merges them with
 * the labels already shown, then draws the result. A label is recognised from frame to frame by
 * its two end points alone, which carries its fade over. Each entry in either list owns one
 * reference on its feature, and the merge passes on or releases each of them. A camera must be set
 * before offers are accepted, and the widget size comes from the client at each Render.
 */
#include "quillmoor/client/labeler/hinged.labeler.h"

#include <algorithm>
#include <cmath>

#include "framework/core/global.h"
#include "framework/generic/math/clipping.h"
#include "framework/generic/math/matrix44.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/layer/feature.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/object.manager.h"
#include "quillmoor/client/labeler/render.label.h"
#include "quillmoor/client/quillmoor.h"

namespace client {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The label's axes for the ends as drawn (A left of B on screen), or false
// when the segment has no length or lies on one line with the eye: its frame
// would be NaN.
bool LabelAxes(const Vector3<double>& eye, const Vector3<double>& a, const Vector3<double>& b, Vector3<double>& x,
               Vector3<double>& up) {
  x = b - a;
  // Perpendicular to the plane through the eye and the segment. The order of the ends sets its
  // sign: with a on the left it points up the screen, with the ends exchanged it points down.
  up = (b - eye) ^ (a - eye);
  const double x_length = x.length(), up_length = up.length();
  if (!(x_length > 0) || !(up_length > 0) || !std::isfinite(x_length) || !std::isfinite(up_length)) return false;
  x = x * (1.0 / x_length);
  up = up * (1.0 / up_length);
  const Vector3<double> outward = a.normalized();
  const double lean = up.dot(outward);
  // Adds just enough of the outward direction to bring the lean to kMinLean before normalising: a
  // lean of -0.2 gets 0.21 of it and ends at 0.01.
  if (lean < HingedLabeler::kMinLean) up = (up + outward * (HingedLabeler::kMinLean - lean)).normalized();
  return std::isfinite(up.x) && std::isfinite(up.y) && std::isfinite(up.z);
}

}  // namespace

// True when the eye is below the plane touching the unit sphere under p. From 2 radii out, points
// more than 60 degrees from the spot below the eye are hidden, as 2 * cos 60 is 1. The height of p
// itself is ignored.
bool BehindTheHorizon(const Vector3<double>& eye, const Vector3<double>& p) {
  const Vector3<double> n = p.normalized();
  return (eye - n).dot(n) < 0;
}

HingedLabeler::~HingedLabeler() {
  // Release what the labels hold, or their features outlive the planet.
  for (HingedLabel& l : m_current) l.feature->dec_ref();
  for (HingedLabel& l : m_offered) l.feature->dec_ref();
}

void HingedLabeler::AddLabel(Vector3<double> a, Vector3<double> b, IFeature* feature) {
  if (!feature || !m_camera) return;
  // Offers can come before the first Render has stored the widget size:
  // the scale would divide by 0.
  if (m_widget_size.x <= 0) return;
  const Matrix44<double> v = m_camera->m_projection * m_camera->m_view;
  Vector4<double> clipped_a, clipped_b;
  const bool visible = homogeneous_clip(v * Vector4<double>(a, 1), v * Vector4<double>(b, 1), clipped_a, clipped_b);
  feature->UpdateFeatureLabel();
  VectorLayer::AXLabel* label = feature->GetFeatureLabel().get();
  if (!label || label->parts.empty() || !visible) return;
  const Vector3<double> eye = m_camera->m_position.xyz();
  if (BehindTheHorizon(eye, a) || BehindTheHorizon(eye, b)) return;
  // The cap counts offers only; labels fading out are appended later and can take the list past
  // it.
  if (m_offered.size() >= m_max_labels) return;
  Vector3<double> x, up;
  if (!LabelAxes(eye, a, b, x, up)) return;  // skipped this frame, no reference taken
  const double d = (eye - (a + b) * 0.5).length();
  // World units per label pixel at the segment's middle: at distance 0.1 with a field of 57.3
  // degrees (1 radian) over 300 pixels, 0.9 * 0.1 * 1 / 300 gives 0.0003.
  const double scale = kPixelScale * d * (m_camera->m_fov * kRadiansPerDegree) / m_widget_size.x;
  // Taken after the last early return, so a refused offer leaves nothing to release.
  feature->inc_ref();
  HingedLabel entry;
  entry.a = a;
  entry.b = b;
  entry.feature = feature;
  entry.scale = scale;
  entry.fade = 0;
  entry.fade_rate = kFadeRate;
  m_offered.push_back(entry);
}

void HingedLabeler::UpdateCurrentLabels(double dt) {
  for (size_t i = m_current.size(); i-- > 0;) {
    HingedLabel& label = m_current[i];
    // Uses the rate set by the previous merge. At 3 per second a frame of 0.1 s moves the fade by
    // 0.3.
    label.fade = std::min(1.0f, std::max(0.0f, label.fade + label.fade_rate * static_cast<float>(dt)));
    if (label.fade <= 0) {
      label.feature->dec_ref();
      continue;
    }
    auto offered = std::find(m_offered.begin(), m_offered.end(), label);
    if (offered == m_offered.end()) {
      // No longer offered: the entry moves to the new list together with its reference and starts
      // to fall from the next merge.
      label.fade_rate = -kFadeRate;
      m_offered.push_back(label);
    } else {
      // The new offer inherits the fade and has a rising rate, so a label that was fading out
      // climbs again from where it was. The offer holds its own reference, so the old one goes.
      offered->fade = label.fade;
      label.feature->dec_ref();
    }
  }
  m_current.swap(m_offered);
  m_offered.clear();
}

void HingedLabeler::Render(double dt) {
  if (Quillmoor* client = global::active_quillmoor) {
    const AABR<int> rect = client->GetRect();
    SetWidgetSize(Vector2<int>(rect.max.x - rect.min.x, rect.max.y - rect.min.y));
  }
  // The size is stored before this return, otherwise AddLabel would go on refusing offers and the
  // lists would stay empty.
  if (m_current.empty() && m_offered.empty()) return;
  UpdateCurrentLabels(dt);
  if (!m_camera || m_current.empty()) return;
  const Matrix44<double> v = m_camera->m_projection * m_camera->m_view;
  const Vector3<double> eye = m_camera->m_position.xyz();
  IOpenGL* gl = global::gl;
  if (gl && gl->m_fragment_test) gl->m_fragment_test->SetDepthTest(true);
  if (gl && gl->m_rasterizer) gl->m_rasterizer->SetDepthMask(false);
  for (HingedLabel& label : m_current) {
    FeatureLabelSlot& slot = label.feature->GetFeatureLabel();
    if (!slot.is_current()) continue;
    slot.touch();
    Vector3<double> a = label.a, b = label.b;
    const Vector4<double> ca = v * Vector4<double>(a, 1), cb = v * Vector4<double>(b, 1);
    // Compares x / w without dividing, which holds while both w are positive: 1/2 against 1/4
    // becomes 4 > 2, and the ends are exchanged. Only the local copies change, as the stored ends
    // must still match the next offer.
    if (ca.x * cb.w > cb.x * ca.w) std::swap(a, b);  // a left of b on screen
    Vector3<double> x, up;
    if (!LabelAxes(eye, a, b, x, up)) continue;
    const Matrix44<double> frame =
        Matrix44<double>::build_frame(x * label.scale, up * label.scale, x, (a + b) * 0.5);
    // Multiplied in double and rounded to float last, which keeps the small label scale from being
    // lost beside globe-sized coordinates.
    RenderLabel(*slot.get(), Matrix44<float>(v * frame), 0.0f, label.fade, 0.0f);
  }
  if (gl && gl->m_rasterizer) gl->m_rasterizer->SetDepthMask(true);
}

// Looks at the merged labels only; a new offer counts once Render has taken it in, starting at
// fade 0.
bool HingedLabeler::IsFading() const {
  for (const HingedLabel& l : m_current)
    if (l.fade_rate < 0 || l.fade < 1) return true;
  return false;
}

}  // namespace client
