/*
 * Draws the compass rose, its panner, two sliders and the zooming icon over the globe, and turns
 * pointer events into gesture state. HandleEvent mostly records: a press stores what was grabbed,
 * a move stores the pointer or a new heading, a release clears the grabs. Update then measures
 * frame time and pointer speed, fades the overlay, rebuilds the view matrices, picks the hover
 * images and hands over to UpdateCameraPosition. Render rebuilds the matrices and draws. Hit tests
 * and drawing share m_view, m_fov and m_compass_rect; without a usable layout the rose is neither
 * hit nor drawn.
 */
#include "quillmoor/client/ui/compass.controller.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "framework/core/global.h"
#include "framework/core/system/timer.h"
#include "framework/generic/math/plane.h"
#include "interfaces/framework/opengl.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/ui/compass.math.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kR = compass::kEarthRadius;
constexpr int kLargestSide = 1 << 24;
constexpr double kMaxTilt = 1.0471975511965976;  // 60 degrees
constexpr IBlend::BlendingFactor kSrcAlpha = 6, kOneMinusSrcAlpha = 7;
const char* const kImages = "media/images/UI/";

// Corners run counter-clockwise from the lower left, matching kTexcoords. The panner's half side
// of 0.5 is also the radius that parts panner from ring in the press, click and hover tests, so
// they must change together.
const Vector2<float> kCompassQuad[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
const Vector2<float> kPannerQuad[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
// The image's top at the disc's +y (north).
const Vector2<float> kTexcoords[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Infinity marks a value as absent; in a vector only x carries the mark. NaN differs from
// infinity, so it counts as set.
bool Set(double v) { return v != CompassController::kUnset; }

// The angle between (-1, -2.25, 0) and (1, -2.25, 0): the disc's diameter seen from the eye.
double DiscAngle(double eye) {
  // With eye 2.25 the dot product is 4.0625 / 6.0625, about 0.67, which gives 0.836 radians or
  // 47.9 degrees.
  const Vector3<double> a(-1, -eye, 0), b(1, -eye, 0);
  return std::acos(a.normalized().dot(b.normalized()));
}

Matrix44<double> RotateX(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return Matrix44<double>(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

}  // namespace

// Both sliders get the address of m_slider_alpha, so one fade value serves them and the rose. The
// 2.25 repeats the default of m_eye_distance and must change with it; the factor 1.085 widens the
// lens to about 52 degrees, leaving a margin round the disc. The starting pitch looks straight
// down, which means an untilted rose.
CompassController::CompassController()
    : m_zoom_slider(&m_slider_alpha),
      m_pitch_slider(&m_slider_alpha),
      m_fov(1.085 * DiscAngle(2.25)),
      m_camera_view(0, -kHalfPi) {}

// The textures go with their holders; the widget is not ours.
CompassController::~CompassController() { ReleaseCameraAccess(); }

// A null widget is accepted: WidgetRect then falls back to m_rect. Load results are not checked
// here, because drawing tests each texture with Usable first.
bool CompassController::Init(IWidget* widget) {
  m_widget = widget;
  m_installed = true;
  // The digit is built from a single character, so this naming works for indices 0 to 9 only.
  // Image 4 is the resting rose, 5 the active one without a highlighted quarter.
  for (int i = 0; i < 6; ++i) m_compass_textures[i].Load(kImages + qm::string("compass_") + char('0' + i));
  for (int i = 0; i < 2; ++i) m_panner_textures[i].Load(kImages + qm::string("panner_") + char('0' + i));
  m_zooming_icon.Load(kImages + qm::string("zooming_icon"));
  m_current_compass = 5;
  m_current_panner = 0;
  m_zoom_slider.Init(kImages + qm::string("slider_zoom"));
  m_pitch_slider.Init(kImages + qm::string("slider_pitch"));
  // The globe shows through everywhere the overlay draws nothing.
  if (widget) widget->SetBackgroundColor(IWidget::Colour(0, 0, 0, 0));
  return true;
}

// ---- events and layout ----

void CompassController::HandleEvent(const char* name, int a, int b, int c) {
  // The meaning of a, b and c depends on the name: a and b are a pixel or a size, c is a button,
  // wheel steps, a key or the enabled flag. A negative button turns into a huge unsigned value and
  // so matches neither 0 nor 2.
  if (!name) return;
  m_frame_wanted = true;
  if (!std::strcmp(name, "setenabled")) {
    m_enabled = c != 0;
  } else if (!std::strcmp(name, "size")) {
    SetLayout(a, b);
  } else if (!std::strcmp(name, "mousedown")) {
    OnMouseDown(a, b, unsigned(c));
  } else if (!std::strcmp(name, "mouseup")) {
    OnMouseUp(a, b, unsigned(c));
  } else if (!std::strcmp(name, "mousemove")) {
    OnMouseMove(a, b);
  } else if (!std::strcmp(name, "mousewheel")) {
    ProcessMouseWheel(a, b, c);
  } else if (!std::strcmp(name, "mouseclick")) {
    OnMouseClick(a, b, unsigned(c));
  } else if (!std::strcmp(name, "onkeypress")) {
    // Sets the same target as a click on a compass quarter, so Animating keeps asking for frames
    // until the target is unset.
    if (c == 39) m_heading_target = 0.0;
  } else {
    m_frame_wanted = false;
  }
}

// With a 200 by 200 widget and 25 pixel sliders, the compass area is (25, 0) to (199, 175), the
// zoom bar runs from (25, 187) to (200, 187) and the pitch bar from (12, 0) to (12, 175).
void CompassController::SetLayout(int w, int h) {
  const int s = m_slider_size;
  // Far beyond any screen, and no overflow below.
  w = std::clamp(w, -kLargestSide, kLargestSide);
  h = std::clamp(h, -kLargestSide, kLargestSide);
  m_widget_size = Vector2<int>(w, h);
  // Widget rectangles grow upward: these numbers put the zoom bar along the
  // top strip, the pitch bar along the left; drawing and hits agree.
  m_compass_rect = AABR<int>(s, 0, w - 1, h - s);
  m_zoom_slider.Setup(Vector2<int>(s, h - s + s / 2), Vector2<int>(w, h - s + s / 2), s, s, s);
  m_pitch_slider.Setup(Vector2<int>(s / 2, 0), Vector2<int>(s / 2, h - s), s, s, s);
  // A layout too small for its parts lays out nothing until a usable "size".
  m_layout_usable = CompassAreaUsable() && m_zoom_slider.Usable() && m_pitch_slider.Usable();
  if (!m_layout_usable) {
    // Moves, releases and updates still reach the sliders while the layout is unusable, so the
    // geometry of the earlier size must not stay behind.
    m_zoom_slider.Setup(Vector2<int>(0, 0), Vector2<int>(0, 0), 0, 0, 0);
    m_pitch_slider.Setup(Vector2<int>(0, 0), Vector2<int>(0, 0), 0, 0, 0);
  }
}

// Strict comparisons keep both extents above zero before pixels are normalised against the
// rectangle. With 25 pixel sliders the widget must be at least 27 wide and 26 high.
bool CompassController::CompassAreaUsable() const {
  return m_compass_rect.max.x > m_compass_rect.min.x && m_compass_rect.max.y > m_compass_rect.min.y;
}

AABR<int> CompassController::WidgetRect() const { return m_widget ? m_widget->GetRelativeRectangle() : m_rect; }

// Falls back from the widget's parent to the client's rectangle, then to an empty one, so callers
// need no null checks.
AABR<int> CompassController::ParentRect() const {
  IWidget* parent = m_widget ? m_widget->GetParent() : nullptr;
  if (parent) return parent->GetRelativeRectangle();
  return global::active_quillmoor ? global::active_quillmoor->GetRect() : AABR<int>(0, 0, 0, 0);
}

Vector2<int> CompassController::ToLocalCoords(Vector2<int> p) const {
  const AABR<int> r = WidgetRect();
  // Saturated: absurd event pixels stay absurd instead of wrapping round.
  const auto local = [](int v, int origin) {
    return int(std::clamp(int64_t(v) - origin, int64_t(INT_MIN), int64_t(INT_MAX)));
  };
  return Vector2<int>(local(p.x, r.min.x), local(p.y, r.min.y));
}

// The upper edges are exclusive: a widget from 0 to 100 takes pixels 0 to 99, and an empty
// rectangle takes none.
bool CompassController::BelongsToMe(Vector2<int> p) const {
  const AABR<int> r = WidgetRect();
  return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

// Maps n from 0..1 to -1..1, then carries the eye (w = 1, so translation applies) and the ray (w =
// 0, so it only turns) into the rose's space. Capping dir.z at -0.001 avoids a division by zero
// and makes a ray at or above the horizon land far out on the disc's plane instead of behind the
// eye.
Vector3<double> CompassController::CastToDisc(const Vector2<double>& n, const Matrix44<double>& inverse) const {
  const Vector3<double> ray = compass::get_dir_vector(m_fov, m_aspect, Vector2<double>(2 * n.x - 1, 2 * n.y - 1));
  const Vector4<double> eye = inverse * Vector4<double>(0, 0, 0, 1);
  Vector4<double> dir = inverse * Vector4<double>(ray.x, ray.y, ray.z, 0);
  dir.z = std::min(dir.z, -0.001);
  // The disc's plane z = 0.
  const double t = -eye.z / dir.z;
  return Vector3<double>(eye.x + dir.x * t, eye.y + dir.y * t, 0);
}

// Inverts a copy, since inverse_general works in place and m_view is still needed for drawing.
Vector3<double> CompassController::toCompassLocal(const Vector2<double>& n) const {
  Matrix44<double> inverse = m_view;
  inverse.inverse_general();
  return CastToDisc(n, inverse);
}

// Casts through the view saved at the press, not the current one; otherwise the rose turning under
// the pointer would feed back into the angle. One correction is enough while all three angles lie
// within -pi to pi. Example: grab 3.0, pointer -3.0 and press heading 0.5 give 6.5, which wraps to
// about 0.217.
double CompassController::computeNewHeading(const Vector2<double>& n) const {
  const double h = compass::compass_local_coord_to_heading(CastToDisc(n, m_grab_view_inverse));
  double heading = (m_ring_grab_heading - h) + m_press_view.x;
  if (heading > kPi) heading -= 2 * kPi;
  if (heading < -kPi) heading += 2 * kPi;
  return heading;
}

// ---- pointer ----

bool CompassController::PickGround(Vector2<int> pixel, Vector3<double>& out) const {
  // The planet reports height as a radius with 1.0 at the reference sphere, hence the subtraction
  // and scaling to metres. On a miss, out keeps its old value, so the caller has to mark it unset
  // itself.
  Vector3<double> t;
  if (!global::active_planet || !global::active_planet->ComputeTargetPrecise(Vector2<double>(pixel.x, pixel.y), t))
    return false;
  out = Vector3<double>(t.x, t.y, (t.z - 1.0) * kR);
  return true;
}

double CompassController::GroundAt(double longitude, double latitude) const {
  if (!global::active_planet) return 0.0;
  return (global::active_planet->GetElevation(Vector2<double>(longitude, latitude)) - 1.0) * kR;
}

// A press on the enabled widget belongs to the overlay; any other press, including one over a
// disabled widget, starts a globe drag. The overlay branch always returns, so one press cannot do
// both.
void CompassController::OnMouseDown(int x, int y, unsigned button) {
  const Vector2<int> p(x, y);
  if (BelongsToMe(p) && m_enabled) {
    if (!m_layout_usable) return;
    const Vector2<int> local = ToLocalCoords(p);
    // The sliders see every button and decide for themselves; only button 0 goes on to grab the
    // ring or the panner.
    m_zoom_slider.OnMouseDown(local.x, local.y, button);
    m_pitch_slider.OnMouseDown(local.x, local.y, button);
    if (button != 0) return;
    const Vector2<double> n =
        compass::to_controller_local_normalized(Vector2<double>(local.x, local.y), m_compass_rect);
    // Written as a negated range test so that NaN is rejected as well.
    if (!(n.x >= 0 && n.x <= 1 && n.y >= 0 && n.y <= 1)) {
      m_ring_grab_heading = kUnset;
      m_panner_grab.x = kUnset;
      return;
    }
    const Vector3<double> q = toCompassLocal(n);
    // computeNewHeading adds the drag angle to this heading, so it must be the view before the
    // drag moves the camera.
    m_press_view = m_camera_view;
    if (std::sqrt(q.x * q.x + q.y * q.y) > 0.5) {
      m_ring_grab_heading = compass::compass_local_coord_to_heading(q);
      m_grab_view_inverse = m_view;
      m_grab_view_inverse.inverse_general();
    } else {
      m_panner_grab = Vector3<double>(q.x, q.y, 0);
    }
    return;
  }
  // Over the globe.
  Vector3<double> pos, ori;
  // Without a scene camera there is no starting pose to drag from, so no mode is set.
  if (!GetWorldPosition(pos, false) || !GetWorldOrientation(ori, false)) return;
  if (button == 0) m_mode = "move";
  if (button == 2) m_mode = "orbit";
  if (m_mode.empty()) return;
  const AABR<int> parent = ParentRect();
  // An orbit turns about the ground at the middle of the view, a move holds the ground under the
  // pointer.
  const Vector2<int> pick = m_mode == "orbit" ? parent.Center() : p;
  const bool found = PickGround(pick, m_grab_point);
  if (!found) m_grab_point.x = kUnset;
  // With only sky under the pointer there is no ground to hold, so the drag turns the camera
  // instead. The same happens below when the grabbed ground lies higher than the camera.
  if (!found && m_mode == "move") m_mode = "turn";
  m_press_pixel = p;
  m_press_position = pos;
  m_press_orientation = ori;
  if (found && m_grab_point.z > pos.z && m_mode == "move") m_mode = "turn";
  // An orbit that finds no ground in the middle tries the pressed pixel, where a tangent point
  // will also do. If that fails too, the grab point stays unset.
  if (!found && m_mode == "orbit" && global::active_quillmoor &&
      !global::active_quillmoor->ComputeIntersectionOrTangentCoord(p, m_grab_point))
    m_grab_point.x = kUnset;
}

void CompassController::OnMouseMove(int x, int y) {
  // Stored before any early return, because TrackPointer needs the position during ring and panner
  // drags too. A ring drag comes first, then a panner drag; the sliders get the move only when
  // neither is active.
  m_pointer = Vector2<double>(x, y);
  if (Set(m_ring_grab_heading)) {
    const Vector2<int> local = ToLocalCoords(Vector2<int>(x, y));
    if (m_layout_usable)
      m_new_heading = computeNewHeading(
          compass::to_controller_local_normalized(Vector2<double>(local.x, local.y), m_compass_rect));
    return;
  }
  if (Set(m_panner_grab.x)) return;
  const Vector2<int> local = ToLocalCoords(Vector2<int>(x, y));
  m_zoom_slider.OnMouseMove(local.x, local.y);
  m_pitch_slider.OnMouseMove(local.x, local.y);
}

// Releasing any button ends every grab. The mode is cleared last because the heading test and its
// exception for "move" still read it.
void CompassController::OnMouseUp(int x, int y, unsigned button) {
  const Vector2<int> local = ToLocalCoords(Vector2<int>(x, y));
  m_zoom_slider.OnMouseUp(local.x, local.y, button);
  m_pitch_slider.OnMouseUp(local.x, local.y, button);
  Vector3<double> ori;
  if (m_mode != "move" && GetWorldOrientation(ori, false)) m_desired_heading = ori.x;
  m_ring_grab_heading = kUnset;
  m_panner_grab.x = kUnset;
  m_panner_offset.x = kUnset;
  m_press_view.x = kUnset;
  m_new_heading = kUnset;
  m_momentum_sample.x = kUnset;
  // A flick: a steady pointer fast enough, or still speeding up, at release.
  const double v = m_pointer_speed, acc = m_pointer_acceleration;
  // Speeds are in pixels per second, as of the last frame. At 400 a release counts as a flick with
  // acceleration -10 but not with -100; above 500 the acceleration no longer matters.
  if (button == 0 && m_steady_time > 0.1 && ((v > 300 && acc > -25) || v > 500 || (acc > 0 && v > 20)))
    m_momentum_active = true;
  m_mode.clear();
}

// Only the ring reacts: a click within radius 0.5 hits the panner and sets no target.
void CompassController::OnMouseClick(int x, int y, unsigned button) {
  const Vector2<int> p(x, y);
  if (!m_enabled || !BelongsToMe(p) || button != 0 || !m_layout_usable) return;
  const Vector2<int> local = ToLocalCoords(p);
  const Vector2<double> n = compass::to_controller_local_normalized(Vector2<double>(local.x, local.y), m_compass_rect);
  if (!(n.x >= 0 && n.x <= 1 && n.y >= 0 && n.y <= 1)) return;
  const Vector3<double> q = toCompassLocal(n);
  if (std::sqrt(q.x * q.x + q.y * q.y) > 0.5)
    m_heading_target = compass::compass_quarter_heading(compass::compass_quarter_by_local_coord(q));
}

// ---- frame ----

void CompassController::UpdateFrameTime(float& smoothed, double& dt) {
  // Wall time of the settable clock, in milliseconds.
  const double now = core::Timer::Time() * 1000.0;
  double elapsed = Set(m_last_time_ms) ? now - m_last_time_ms : 0.0;
  m_last_time_ms = now;
  // The floor covers the first frame and a clock set backwards, and keeps dt at 0.033 seconds or
  // more, so TrackPointer can divide by it.
  elapsed = std::max(elapsed, 33.0);
  // The sum is taken before the new time is stored, so the average covers the five frames before
  // this one. The ring starts filled with ones: the first frame yields 0.001 seconds, the second,
  // after a 33 ms frame, 0.0074.
  double sum = 0;
  for (double e : m_frame_ring) sum += e;
  smoothed = float(sum / 5.0 / 1000.0);
  m_frame_ring[m_frame_ring_next] = elapsed;
  m_frame_ring_next = (m_frame_ring_next + 1) % 5;
  dt = elapsed / 1000.0;
}

void CompassController::TrackPointer(double dt) {
  // Seeding from the current pointer makes the first velocity zero instead of a leap from
  // infinity.
  if (!Set(m_smoothed_pointer.x)) m_smoothed_pointer = m_pointer;
  if (!Set(m_previous_pointer.x)) m_previous_pointer = m_pointer;
  if (!Set(m_previous_smoothed.x)) m_previous_smoothed = m_smoothed_pointer;
  const double k = std::clamp(33.0 * dt, 0.5, 1.0);
  m_smoothed_pointer = m_smoothed_pointer + (m_pointer - m_smoothed_pointer) * k;
  const Vector2<double> velocity = (m_pointer - m_previous_pointer) / dt;
  const double speed = velocity.length();
  // m_pointer_speed still holds the last frame's value here; it and the velocity are overwritten
  // only after the comparisons below.
  m_pointer_acceleration = (speed - m_pointer_speed) / dt;
  m_smoothed_speed = (m_smoothed_pointer - m_previous_smoothed).length() / dt;
  m_steady_time += dt;
  // A turn of more than 45 degrees against the last frame restarts the steady time.
  const double previous = m_pointer_velocity.length();
  // Both speeds must be positive, or the cosine would divide by zero. A pointer at rest therefore
  // does not restart the steady time.
  if (speed > 0 && previous > 0 && velocity.dot(m_pointer_velocity) / (speed * previous) < std::cos(kPi / 4))
    m_steady_time = 0;
  m_pointer_velocity = velocity;
  m_pointer_speed = speed;
  m_previous_pointer = m_pointer;
  m_previous_smoothed = m_smoothed_pointer;
}

void CompassController::UpdateView() {
  if (global::active_quillmoor)
    m_camera_view = Vector2<double>(global::active_quillmoor->m_camera.m_heading,
                                    global::active_quillmoor->m_camera.m_pitch);
  const Matrix44<double> heading = Matrix44<double>::create_rotate_z(-m_camera_view.x);
  // A pitch of -pi/2 gives no tilt and -pi/4 gives 45 degrees; level flight would put the disc
  // edge-on, so the tilt stops at 60 degrees.
  const Matrix44<double> tilt = RotateX(std::max(-(m_camera_view.y + kHalfPi), -kMaxTilt));
  m_view = Matrix44<double>::create_translate(Vector3<double>(0, 0, -m_eye_distance)) * tilt * heading;
  // Undoes the heading for the panner, whose image stays upright on screen while the rose turns.
  m_heading_inverse = heading;
  m_heading_inverse.inverse_general();
  m_projection.perspective_projection3(m_fov, 1.0, 0.01);
}

// Needs the m_view that UpdateView has just built. The compass index picks one of six textures, so
// a quarter number must stay within that array.
void CompassController::UpdateTextures(bool inside, Vector2<int> pointer) {
  const bool ring_drag = Set(m_ring_grab_heading);
  m_current_compass = inside || ring_drag ? 5 : 4;
  m_current_panner = Set(m_panner_grab.x) ? 1 : 0;
  if (!m_layout_usable) return;
  const Vector3<double> q = toCompassLocal(
      compass::to_controller_local_normalized(Vector2<double>(pointer.x, pointer.y), m_compass_rect));
  if (inside && !ring_drag) {
    const bool in_area = pointer.x >= m_compass_rect.min.x && pointer.x <= m_compass_rect.max.x &&
                         pointer.y >= m_compass_rect.min.y && pointer.y <= m_compass_rect.max.y;
    if (std::sqrt(q.x * q.x + q.y * q.y) <= 0.5)
      m_current_panner = 1;
    else if (in_area && !Set(m_panner_grab.x))
      m_current_compass = compass::compass_quarter_by_local_coord(q);
  }
  if (Set(m_panner_grab.x)) {
    // Measured in the rose's plane and left unlimited here; Render shortens it for drawing only.
    m_panner_offset = q - m_panner_grab;
    m_current_compass = 5;
  }
}

// The order matters: pointer speeds need dt, hover tests need the new view, and the camera moves
// last. The fade reads m_current_compass from the previous frame, as UpdateTextures runs after it.
bool CompassController::Update(bool inside, Vector2<int> pointer) {
  float smoothed;
  double dt;
  UpdateFrameTime(smoothed, dt);
  m_last_dt = smoothed;
  TrackPointer(dt);
  // An exact comparison: a slider counts as resting only when its position is precisely 0.5.
  const bool sliders_rest = m_zoom_slider.GetPosition() == 0.5f && m_pitch_slider.GetPosition() == 0.5f;
  const float rate = m_current_compass == 4 && sliders_rest ? -1.0f : 1.0f;
  // A full fade takes about 0.71 seconds of smoothed time (1 / 1.41).
  m_slider_alpha = std::clamp(m_slider_alpha + rate * smoothed * 1.41f, 0.0f, 1.0f);
  UpdateView();
  UpdateTextures(inside, pointer);
  m_zoom_slider.Update(WidgetRect(), pointer);
  m_pitch_slider.Update(WidgetRect(), pointer);
  UpdateCameraPosition(smoothed);
  m_frame_wanted = false;
  return inside;
}

bool CompassController::Animating() const {
  if (!m_installed) return false;
  const bool sliders_rest = m_zoom_slider.GetPosition() == 0.5f && m_pitch_slider.GetPosition() == 0.5f;
  // Mirrors the fade rule in Update. If the two differ, frames stop in the middle of a fade or
  // never stop.
  const bool fading = (m_current_compass == 4 && sliders_rest) ? m_slider_alpha > 0 : m_slider_alpha < 1;
  // Runs slightly past the period, to 0.55 seconds with the default, matching the expiry test in
  // SetZoomingIconCoord.
  const bool icon = m_icon_direction != 0 && Set(m_icon_start_time) &&
                    std::fabs(core::Timer::Time() - m_icon_start_time) / m_icon_period <= 1.1;
  // A drag held still changes nothing; a moving one moves the camera, which
  // the frame watch sees by itself.
  return m_frame_wanted || Set(m_fly_from.x) || (m_momentum_active && Set(m_momentum.x)) || Set(m_zoom_target) ||
         Set(m_heading_target) || Set(m_heading_anim_target) || fading || !sliders_rest || icon;
}

// ---- drawing ----

void CompassController::DrawDisc(const Vector2<float>* quad, UiTexture& texture, const Matrix44<float>& mvp,
                                 float alpha) {
  if (texture.Usable()) DrawUiQuad(quad, kTexcoords, texture.m_texture, mvp, Vector4<float>(1, 1, 1, alpha));
}

// Draws four copies of one image, each a quarter turn apart, around the projected zoom point. It
// gives up quietly when there is no client, icon time or coordinate, or the point cannot be
// projected.
void CompassController::RenderZoomingIcon() {
  Quillmoor* client = global::active_quillmoor;
  IOpenGL* gl = global::gl;
  if (!client || !Set(m_icon_start_time) || !Set(m_icon_coord.x)) return;
  const float tau = float((core::Timer::Time() - m_icon_start_time) / m_icon_period);
  const float altitude = float((client->m_camera.m_distance - 1.0) * kR);
  // Shows the icon only within one period and only once the altitude has really changed: from
  // 10,000,000 metres it takes more than 10 metres. The negations also turn away NaN.
  if (!(tau >= 0 && tau < 1) || !(std::fabs(altitude - m_icon_start_altitude) > 1e-6 * m_icon_start_altitude)) return;
  const double radius = global::active_planet ? global::active_planet->GetElevation(m_icon_coord) : 1.0;
  Vector2<double> point;
  if (!client->WorldToScreen(Vector3<double>(m_icon_coord.x, m_icon_coord.y, radius), point)) return;
  if (!m_zooming_icon.Usable()) return;
  const AABR<int> rect = client->GetRect();
  gl->m_viewport->SetWindow(rect);
  gl->m_blend->SetEnabled(true);
  gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  gl->m_fragment_test->SetDepthTest(false);
  Matrix44<float> ortho;
  ortho.orthogonal_projection(0, float(rect.max.x - rect.min.x), 0, float(rect.max.y - rect.min.y), -1, 1);
  // The copies close in on the point for a positive direction and spread out for a negative one.
  // At tau 0.5 a is 0.25 or 0.5, which the model matrix turns into 7.5 or 15 pixels along each
  // axis.
  const float a = m_icon_direction > 0 ? (1 - tau) * (1 - tau) : tau;
  static const Vector2<float> kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const Vector2<float> kOut[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The same image turned by half a turn, so it faces the other way when the direction is not
  // positive.
  static const Vector2<float> kIn[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    Matrix44<float> scale;
    scale.scale(10.0f);
    const Matrix44<float> model =
        Matrix44<float>::create_translate(Vector3<float>(float(point.x - rect.min.x), float(point.y - rect.min.y), 0)) *
        Matrix44<float>::create_rotate_z(float(i * kHalfPi)) * scale *
        Matrix44<float>::create_translate(Vector3<float>(3 * a, 3 * a, 0));
    DrawUiQuad(kSquare, m_icon_direction > 0 ? kOut : kIn, m_zooming_icon.m_texture, ortho * model,
               Vector4<float>(1, 1, 1, 1 - 0.75f * tau));
  }
  // Depth testing goes back on and blending off as fixed values; the state found on entry is not
  // saved.
  gl->m_fragment_test->SetDepthTest(true);
  gl->m_blend->SetEnabled(false);
}

void CompassController::Render() {
  IOpenGL* gl = global::gl;
  if (!gl || !gl->m_viewport || !gl->m_blend || !gl->m_fragment_test) return;
  // Comes before the enabled test, so the icon shows even while the overlay is disabled.
  RenderZoomingIcon();
  if (!m_enabled || !m_layout_usable) return;
  // The client has drawn this frame's camera by now (children draw after
  // their parent): the rose shows that camera, not the one Update saw, so
  // a turn's last frame shows the rose at its end.
  UpdateView();
  gl->m_viewport->SetWindow(m_compass_rect + WidgetRect().min);
  gl->m_blend->SetEnabled(true);
  gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  gl->m_fragment_test->SetDepthTest(false);
  const Matrix44<double> mvp = m_projection * m_view;
  Vector3<double> offset = Set(m_panner_offset.x) ? m_panner_offset : Vector3<double>(0, 0, 0);
  // Keeps the drawn panner near the centre: a drag of 0.5 is shown as 0.3 in the same direction.
  if (offset.length() > 0.3) offset = offset.normalized() * 0.3;
  if (m_slider_alpha != 1) DrawDisc(kCompassQuad, m_compass_textures[4], Matrix44<float>(mvp), 1 - m_slider_alpha);
  if (m_slider_alpha != 0) {
    // While the overlay fades out the current image is already 4, so the active image 5 is drawn
    // in its place and the two cross-fade.
    const int current = m_current_compass == 4 ? 5 : m_current_compass;
    DrawDisc(kCompassQuad, m_compass_textures[current], Matrix44<float>(mvp), m_slider_alpha);
    const Matrix44<double> panner = mvp * Matrix44<double>::create_translate(offset) * m_heading_inverse;
    DrawDisc(kPannerQuad, m_panner_textures[m_current_panner], Matrix44<float>(panner), m_slider_alpha);
  }
  gl->m_fragment_test->SetDepthTest(true);
  gl->m_blend->SetEnabled(false);
  m_zoom_slider.Render();
  m_pitch_slider.Render();
}

// A zero direction only runs the expiry check at the end; a new direction restarts the animation
// and notes the altitude it started from.
void CompassController::SetZoomingIconCoord(const Vector2<double>& coord, int direction) {
  const double now = core::Timer::Time();
  if (direction != 0) {
    if (direction != m_icon_direction) {
      m_icon_start_time = now;
      Vector3<double> pos;
      m_icon_start_altitude = GetWorldPosition(pos, false) ? pos.z : 0.0;
    } else if (now - m_icon_start_time >= m_icon_period) {
      // Advancing by a whole period loops the animation without a jump: a start of 10.0 seen at
      // 10.6 becomes 10.5, so tau continues at 0.2.
      m_icon_start_time += m_icon_period;
    }
    // The range also rejects an unset (infinite) or NaN longitude, which leaves the previous point
    // in place.
    if (coord.x >= -2 * kPi && coord.x < 2 * kPi) {
      m_icon_coord = coord;
      m_icon_direction = direction;
    }
  }
  // Resetting the direction makes the next zoom step count as a change and start afresh. The
  // absolute value also ends the icon after the clock is set far back.
  if (Set(m_icon_start_time) && std::fabs(now - m_icon_start_time) / m_icon_period > 1.1) m_icon_direction = 0;
}
