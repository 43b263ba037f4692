// The overlay's camera motion: one frame of fly-in, momentum, heading turn,
// zoom, drags, panner and pitch, and the wheel zoom. Every step works from
// the camera read once at the frame's start; where several steps set the
// camera the last one wins. A step that watches for outside moves compares
// with the pose read back right after it set it, so the round trip through
// earth radii never looks like somebody else's move.
#include <algorithm>
#include <cmath>

#include "framework/core/global.h"
#include "framework/generic/math/polar.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/client/ui/compass.math.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kR = compass::kEarthRadius;
constexpr double kDegree = kPi / 180.0;
constexpr double kOrbitLimit = 1.5550883635269477;  // 89.1 degrees
constexpr double kMaxSearchWidth = 0.5235987755982988;  // 30 degrees
constexpr double kEverest = 8848.0;

// The comparison is exact. For vectors only x carries the mark, so y and z mean nothing while x is
// unset.
bool Set(double v) { return v != CompassController::kUnset; }
double Distance(const Vector3<double>& a, const Vector3<double>& b) { return (a - b).length(); }
// A position in earth radii, with length 1 at sea level. StepOrbit works in this scale and
// converts back with (length - 1) * kR.
Vector3<double> Unit(double lon, double lat, double altitude) {
  return polar_to_carthesian<double>()(lon, lat, 1.0 + altitude / kR);
}
}  // namespace

// The camera pose, widget rectangle and ground height taken once per frame. The steps get it
// const, so a pose set by one step is not seen by the next through f.
struct CompassController::Frame {
  Vector3<double> pos, ori;
  AABR<int> rect;
  double ground = 0;
  double dt = 0;
};

// Every step is called each frame and decides for itself whether it has work. The zoom slider runs
// before StepZoom so its new target takes effect in the same frame, and StepZoom runs before
// StepMove because a drag has to adopt the zoomed altitude. Without a readable pose the frame is
// skipped.
void CompassController::UpdateCameraPosition(float dt_in) {
  Frame f;
  if (!GetWorldPosition(f.pos, false) || !GetWorldOrientation(f.ori, false)) return;
  f.rect = ParentRect();
  f.ground = GroundAt(f.pos.x, f.pos.y);
  f.dt = dt_in;
  // The zoom slider turns a wheel of 7 steps a second at its ends.
  const double o = 2.0 * m_zoom_slider.GetPosition() - 1.0;
  // Positive steps zoom in. A slider at 0.85 gives o = 0.7, or 4.9 steps a second.
  if (o != 0) ProcessMouseWheel(kUnset, kUnset, o * 7.0 * f.dt);
  StepFlyIn(f);
  StepMomentum(f);
  StepHeading(f);
  bool zoomed = false;
  const double altitude = StepZoom(f, zoomed);
  if (m_mode == "move") StepMove(f, zoomed, altitude);
  if (m_mode == "turn") StepTurn(f);
  if (m_mode == "orbit") StepOrbit(f);
  StepPanner(f);
  StepPitchSlider(f);
  SampleMomentum(f);
}

// Moves the camera on a straight line in (longitude, latitude, altitude) from m_fly_from to
// m_fly_to. No clock is kept: the progress is read back each frame from the altitude the camera
// has reached.
void CompassController::StepFlyIn(const Frame& f) {
  if (!Set(m_fly_from.x)) return;
  if (Set(m_fly_last.x) && Distance(f.pos, m_fly_last) > 0.001) {
    m_fly_from.x = m_fly_last.x = kUnset;  // somebody else moved the camera
    return;
  }
  double s = 0;
  if (!m_fly_started) {
    m_fly_started = true;
  } else {
    const double F = (f.pos.z - m_fly_from.z) / (m_fly_to.z - m_fly_from.z);
    // The pace eases out: with dt = 0.02 the step is 0.03 at the start and about 0.0019 at F =
    // 0.9. The minimum of 0.0001 makes sure the end is reached. Past the end, pow of a negative
    // base would be NaN, so s goes straight to 1; a NaN F from equal altitudes fails the test and
    // ends there too.
    s = 1 - F >= 0 ? std::min(1.0, F + std::max(0.0001, 1.5 * std::pow(1 - F, 1.2) * f.dt)) : 1.0;
  }
  SetPosition(m_fly_from + (m_fly_to - m_fly_from) * s);
  GetWorldPosition(m_fly_last, false);
  // The exact comparison works because s is cut to 1.0 by min or set to it.
  if (s == 1.0) m_fly_from.x = m_fly_last.x = kUnset;
}

// Lets the camera glide on after a drag by applying the sampled rotation to the current pose,
// until some other move is noticed.
void CompassController::StepMomentum(const Frame& f) {
  if (!m_momentum_active || !Set(m_momentum.x)) return;
  if (Set(m_momentum_last.x) && Distance(f.pos, m_momentum_last) > 1e-10) {
    m_momentum_active = false;  // moved by something else
    m_momentum_last.x = kUnset;
    return;
  }
  const double step = m_momentum_gain * f.dt;
  // The exponent halves every 0.05 s, so a gain of 5 falls to 2.24, then 1.50, and tends to 1, not
  // 0. SampleMomentum scales by 0.2, so the glide starts at the full speed of the drag (5 * 0.2)
  // and settles at a fifth of it.
  m_momentum_gain = std::pow(m_momentum_gain, std::pow(0.5, 20 * f.dt));
  const Vector3<double> m = m_momentum * step;
  Vector4<double> r = compass::rotatedCamera(f.pos.x, f.pos.y, f.pos.z, f.ori.x, f.ori.y, f.ori.z, m.x, m.y, m.z);
  // Above the highest mountain plus the clearance no terrain can be in the way, so the ground
  // lookup is left out.
  if (r.z < kEverest + m_clearance) r.z = std::max(r.z, GroundAt(r.x, r.y) + m_clearance);
  SetPosition(Vector3<double>(r.x, r.y, r.z));
  SetWorldOrientation(Vector3<double>(r.w, f.ori.y, f.ori.z), false);
  GetWorldPosition(m_momentum_last, false);
}

void CompassController::StepHeading(const Frame& f) {
  if (Set(m_heading_target)) {
    m_heading_anim_target = m_heading_target;
    // Forget the last heading, or the first frame of a new turn could be taken for an outside
    // move.
    m_heading_anim_last = kUnset;
    m_heading_target = kUnset;
  }
  const double t = m_heading_anim_target;
  if (!Set(t)) return;
  if (Set(m_heading_anim_last) && std::fabs(m_heading_anim_last - f.ori.x) > 0.003) {
    m_heading_anim_target = kUnset;  // turned by something else
    return;
  }
  double h = f.ori.x;
  // For h = 3.0 and t = -3.0 the difference is 6.0, so h becomes -3.28 and the turn covers 0.28
  // rad instead of 6.
  if (std::fabs(h - t) > kPi) h += h < 0 ? 2 * kPi : -2 * kPi;  // the short way
  const double d = t - h;
  const double n = h + (d > 0 ? 1.33 * f.dt : -1.33 * f.dt);
  double heading = n;
  // The first product is positive once n has gone past t: from h = 0 to t = 0.01 with dt = 0.016,
  // n is 0.0213, so the heading snaps to t and the turn ends.
  if ((n - t) * (n - h) > 0 || std::fabs(t - n) < 0.001 || std::fabs(d) < 0.001) {
    heading = t;
    m_heading_anim_target = kUnset;
  }
  // Zoom and drag hand this heading to ComputeNewCoords, so it has to follow the turn.
  m_desired_heading = heading;
  SetWorldOrientation(Vector3<double>(heading, f.ori.y, f.ori.z), false);
  Vector3<double> back;
  m_heading_anim_last = GetWorldOrientation(back, false) ? back.x : heading;
}

// Moves the altitude a part of the way to m_zoom_target and returns the altitude now in force.
// zoomed is set only when a pose was written; without a target the frame's own altitude comes
// back.
double CompassController::StepZoom(const Frame& f, bool& zoomed) {
  if (!m_mode.empty() && m_mode != "move") m_zoom_target = kUnset;
  // More than 1 m away from the altitude last set means something else moved the camera, which
  // cancels the zoom.
  if (Set(m_zoom_last_altitude) && std::fabs(f.pos.z - m_zoom_last_altitude) > 1.0) m_zoom_target = kUnset;
  if (!Set(m_zoom_target)) return f.pos.z;
  m_zoom_target = std::max(m_zoom_target, f.ground + m_clearance);
  // Relative to at least 1 m: a camera at or below sea level still moves.
  const double scale = std::max(std::fabs(f.pos.z), 1.0);
  const double rel = (m_zoom_target - f.pos.z) / scale;
  // The step is a share of the remaining way, at most half of it since dt is capped at 0.05, and
  // never more than one scale. From 1000 m to 2000 m with dt = 0.02, s = 0.2 and the camera goes
  // to 1200 m; a target of 10000 m would give 1.8, cut to 1, so 2000 m.
  const double s = std::clamp(std::min(f.dt, 0.05) * rel * 10.0, -1.0, 1.0);
  double altitude = f.pos.z + s * scale;
  // The product is positive when the altitude lies outside the span from m_zoom_start to the
  // target. ProcessMouseWheel must keep the start on the correct side, or the zoom would jump to
  // its target at once.
  if (std::fabs(rel) < 0.001 || (altitude - m_zoom_target) * (altitude - m_zoom_start) > 0) {
    altitude = m_zoom_target;
    m_zoom_target = kUnset;
  }
  double pitch = f.ori.y;
  if (altitude > f.pos.z && m_mode != "move" && Set(m_zoom_point.x)) {
    const Vector2<double> pa = compass::compute_zoom_out_pitch_and_altitude(f.pos, m_zoom_point, altitude);
    pitch = pa.x;
    altitude = pa.y;
  }
  // Built on the pose stored at the last wheel step, not on f, with only altitude and pitch
  // replaced. These values also stand as the result when there is no zoom point.
  const Vector3<double> position(m_press_position.x, m_press_position.y, altitude);
  const Vector3<double> orientation(m_press_orientation.x, pitch, m_press_orientation.z);
  Vector3<double> new_position = position, new_orientation = orientation;
  const Vector2<double> anchor(m_zoom_anchor.x, m_zoom_anchor.y);
  if (global::active_quillmoor && Set(m_zoom_point.x))
    global::active_quillmoor->ComputeNewCoords(position, orientation, anchor, anchor, m_zoom_point,
                                               m_desired_heading, m_drag_heading_width, new_position,
                                               new_orientation);
  SetPosition(new_position);
  SetWorldOrientation(new_orientation, false);
  Vector3<double> back;
  m_zoom_last_altitude = GetWorldPosition(back, false) ? back.z : new_position.z;
  zoomed = true;
  return new_position.z;
}

void CompassController::StepMove(const Frame& f, bool zoomed, double altitude) {
  if (!Set(m_grab_point.x) || !global::active_quillmoor) return;
  // The drag is solved from the press pose, so without this it would put the camera back to the
  // altitude before the zoom.
  if (zoomed) m_press_position.z = altitude;
  double width;
  if (f.dt < 0.035) {
    const int height = f.rect.max.y - f.rect.min.y;
    // Slow pointers get a narrow width: at 600 pixels height a speed of 1000 gives 10 degrees, 100
    // gives about 2. Frames of 35 ms or longer get a flat 20 degrees.
    const double x = 10 * kDegree * std::pow(600.0 / std::max(1, height) * m_smoothed_speed / 1000.0, 0.7);
    width = x > 0 ? std::min(10 * kDegree, x) : 0.0;
  } else {
    width = 20 * kDegree;
  }
  width = std::clamp(width, 0.0, kMaxSearchWidth);
  m_last_search_width = width;
  Vector3<double> position, orientation;
  if (!global::active_quillmoor->ComputeNewCoords(m_press_position, m_press_orientation,
                                                  Vector2<double>(m_press_pixel.x, m_press_pixel.y),
                                                  m_smoothed_pointer, m_grab_point, m_desired_heading, width,
                                                  position, orientation))
    return;
  SetPosition(position);
  SetWorldOrientation(orientation, false);
}

void CompassController::StepTurn(const Frame& f) {
  const double w = f.rect.max.x - f.rect.min.x, h = f.rect.max.y - f.rect.min.y;
  double fov, aspect;
  if (!(w > 0 && h > 0) || !ReadLens(fov, aspect)) return;
  fov *= kDegree;
  const double dx = m_pointer.x - m_press_pixel.x, dy = m_pointer.y - m_press_pixel.y;
  // The full width corresponds to aspect * fov: with 800 pixels, a 60 degree lens and aspect 4/3,
  // a drag of 80 pixels turns 8 degrees.
  TurnUpright(Vector3<double>(dx * aspect * fov / w, -dy * fov / h, 0));
  // The movement has been used up; the next frame measures from here, or it would be applied
  // again.
  m_press_pixel = Vector2<int>(int(m_pointer.x), int(m_pointer.y));
}

// Swings the camera around the grabbed point. Unlike StepTurn it measures the whole drag from the
// press pose each frame: the full width is a full turn, the full height half a turn.
void CompassController::StepOrbit(const Frame& f) {
  const double w = f.rect.max.x - f.rect.min.x, h = f.rect.max.y - f.rect.min.y;
  if (!Set(m_grab_point.x) || !(w > 0 && h > 0)) return;
  const Vector2<double> u((m_press_pixel.x - m_pointer.x) / w, (m_press_pixel.y - m_pointer.y) / h);
  const double dH = 2 * kPi * u.x;
  double de = -kPi * u.y;
  const Vector3<double> G = Unit(m_grab_point.x, m_grab_point.y, m_grab_point.z);
  const Vector3<double> P = Unit(m_press_position.x, m_press_position.y, m_press_position.z);
  const Vector3<double> C = Unit(f.pos.x, f.pos.y, f.pos.z);
  const Vector3<double> up = G.normalized();
  const Vector3<double> V = P - G;
  Vector3<double> A = V.normalized() ^ up;
  // Within about 0.6 degrees of the vertical the cross product is too short to give a reliable
  // tilt axis.
  if (A.length() < 0.01) {
    // Straight above the grabbed point: tilt across the press heading.
    const Vector3<double> north =
        polar_ort_to_carthesian_dir(Vector2<double>(m_grab_point.x, m_grab_point.y), Vector2<double>(0, 0));
    A = Vector3<double>::rotate(north, up, m_press_orientation.x + dH + kHalfPi + m_press_orientation.z);
  }
  A = A.normalized();
  // Elevation of the camera seen from the grabbed point: 90 degrees straight above, 0 level with
  // it.
  const double e_press = kHalfPi - std::acos(cos_angle_between_vectors(up, V));
  const double e_now = kHalfPi - std::acos(cos_angle_between_vectors(up, C - G));
  double e = e_press + de;
  bool limited = false;
  // Close to the ground a drag may not go lower: pressed at 30 degrees, now at 10 and asking for
  // 5, de becomes -20 and the camera stays at 10.
  if (f.pos.z - f.ground < 2 * m_clearance && e_now > e) {
    e = e_now;
    de = e_now - e_press;
    limited = true;
  }
  if (e > kOrbitLimit) {
    de -= e - kOrbitLimit;
    limited = true;
  }
  // Tilt first, then turn: A belongs to the press pose and would no longer fit after the turn
  // about up. The view direction gets the same two rotations below, which keeps the grabbed point
  // at its place in the view.
  const Vector3<double> P2 = G + Vector3<double>::rotate(Vector3<double>::rotate(V, A, de), up, dH);
  const Vector3<double> D = polar_ort_to_carthesian_dir(Vector2<double>(m_press_position.x, m_press_position.y),
                                                        Vector2<double>(m_press_orientation.x, m_press_orientation.y));
  const Vector3<double> D2 = Vector3<double>::rotate(Vector3<double>::rotate(D, A, de), up, dH);
  const double heading = compute_heading(P2, D2);
  const double pitch = std::acos(cos_angle_between_vectors(-P2, D2)) - kHalfPi;
  const Vector3<double> polar = carthesian_to_polar<double>()(P2);
  const Vector3<double> position(polar.x, polar.y, (polar.z - 1.0) * kR);
  const Vector3<double> orientation(heading, pitch, m_press_orientation.z);
  SetPosition(position);
  SetWorldOrientation(orientation, false);
  if (limited) {
    // Go on from the limit: the next frame starts here, without a jump back.
    m_press_pixel = Vector2<int>(int(m_pointer.x), int(m_pointer.y));
    m_press_position = position;
    m_press_orientation = orientation;
  }
}

void CompassController::StepPanner(const Frame& f) {
  if (!Set(m_panner_grab.x) || !Set(m_panner_offset.x)) return;
  const Vector2<double> place(f.pos.x, f.pos.y);
  // A point whose distance from the centre is the altitude: a displacement d
  // turns the camera by about d / altitude. At least 1 m, so the east
  // direction stays defined over ground at or below sea level.
  const Vector3<double> P = polar_to_carthesian<double>()(f.pos.x, f.pos.y, std::max(f.pos.z, 1.0));
  const Vector3<double> N = polar_dir_to_carthesian_projected_dir(place, 0.0);
  const Vector3<double> F = polar_dir_to_carthesian_projected_dir(place, f.ori.x);
  const Vector3<double> E = (N ^ P).normalized();
  Vector3<double> M = E * m_panner_offset.x + N * m_panner_offset.y;
  Vector3<double> P2 = P;
  if (M.length() > 1e-5) {
    M = M.normalized();
    // Speed grows with the height above the clearance, as a share of 36,000 km. At about 360 km, s
    // = 0.01 gives roughly 11,300 per second, and divided by the altitude that is about 0.03 rad a
    // second for an offset of length 1.
    const double s = std::clamp((f.pos.z - (f.ground + m_clearance)) / 36000000.0, 0.0, 1.0);
    const double speed = (44999999.9997 * std::pow(s, 1.8) + 0.0003) * std::min(m_panner_offset.length(), 3.0);
    P2 = P + M * speed * std::min(f.dt, 0.5);
  }
  const Vector3<double> polar = carthesian_to_polar<double>()(P2);
  double heading = compute_heading(P2, F);
  const bool meridian = heading_diff(f.ori.x, 0.0) < 0.01 || heading_diff(f.ori.x, kPi) < 0.01;
  const double travelled = std::acos(cos_angle_between_vectors(P, P2));
  // When looking almost due north or south, small changes from the conversion are dropped so the
  // camera stays on its meridian. A change of twice the travelled angle or more, as near a pole,
  // is taken over.
  if (meridian && heading_diff(heading, f.ori.x) < 2 * travelled) heading = f.ori.x;
  // P2 lies on a tangent and so a little higher than P; the altitude is kept from the frame
  // instead.
  SetPosition(Vector3<double>(polar.x, polar.y, f.pos.z));
  SetWorldOrientation(Vector3<double>(heading, f.ori.y, f.ori.z), false);
}

void CompassController::StepPitchSlider(const Frame& f) {
  const float p = m_pitch_slider.GetPosition();
  if (p == 0.5f) return;
  const double o = 2.0 * p - 1.0;
  // Positions from 0.45 to 0.55 do nothing. Beyond that the pitch changes by o radians a second,
  // 0.7 with a button held.
  if (std::fabs(o) <= 0.1) return;
  const float limit = 1.5550884f;
  const float pitch = std::clamp(float(f.ori.y) + float(f.dt * o), -limit, limit);
  SetWorldOrientation(Vector3<double>(f.ori.x, pitch, f.ori.z), false);
}

void CompassController::SampleMomentum(const Frame& f) {
  if ((m_momentum_active && Set(m_momentum.x)) || m_mode != "move") return;
  if (!Set(m_momentum_sample.x)) m_momentum_sample = f.pos;
  // f.pos is where the previous frame left the camera, so this is the rotation of one frame. The
  // first sample is compared with itself and gives zero.
  m_momentum = compass::computeMomentum(m_momentum_sample, f.pos) * (0.2 / f.dt);
  m_momentum_gain = 5.0;
  m_momentum_sample = f.pos;
}

// Sets the target, anchor and ground point that StepZoom then works toward; the camera itself is
// not moved here. A pointer outside the widget is ignored, and one that is not finite means
// zooming about the centre.
void CompassController::ProcessMouseWheel(double x, double y, double steps) {
  Vector3<double> pos, ori;
  if (!GetWorldPosition(pos, false) || !GetWorldOrientation(ori, false)) return;
  const AABR<int> rect = ParentRect();
  const Vector2<int> c = rect.Center();
  const bool pointer = std::isfinite(x) && std::isfinite(y);
  if (pointer && !(x >= rect.min.x && x < rect.max.x && y >= rect.min.y && y < rect.max.y)) return;
  m_press_position = pos;
  m_press_orientation = ori;
  m_zoom_last_altitude = pos.z;
  if (!Set(m_zoom_start)) m_zoom_start = pos.z;
  // A turn against the running zoom restarts from the current altitude.
  if (!Set(m_zoom_target) || (m_zoom_target - m_zoom_start) * steps > 0) m_zoom_target = pos.z;
  const double g = GroundAt(pos.x, pos.y);
  const double old = m_zoom_target;
  // The height above ground is scaled by 0.8 per step: 1200 m over ground at 200 m becomes 1000 m,
  // or 1450 m one step outward. Fractions multiply up to the same result, so the slider's pace
  // does not depend on the frame rate.
  m_zoom_target = g + (m_zoom_target - g) * std::pow(0.8, steps);
  const double delta = m_zoom_target - old;
  m_zoom_target = std::min(m_zoom_target, m_zoom_max_altitude);

  // Only zooming in aims at the pointer; zooming out keeps to the centre.
  Vector2<int> anchor = delta < 0 && pointer ? Vector2<int>(int(x), int(y)) : c;
  if (!PickGround(anchor, m_zoom_point)) m_zoom_point.x = kUnset;
  m_zoom_anchor = anchor;
  const Vector2<double> memo(m_zoom_pointer_memo.x, m_zoom_pointer_memo.y);
  // More than 12 pixels of pointer travel ends the remembered zoom toward the sky.
  if (m_zoom_pointer_memo != Vector2<int>(-1, -1) && (m_pointer - memo).length() > 12) m_zoom_pointer_memo = {-1, -1};
  const bool remembered = m_zoom_pointer_memo != Vector2<int>(-1, -1);
  if (!(m_zoom_point.x >= -kPi && m_zoom_point.x <= kPi) || remembered) {
    // After a zoom toward the sky the zoom stays centred until the pointer moves on.
    anchor = c;
    if (!PickGround(c, m_zoom_point)) {
      m_zoom_point.x = kUnset;
      if (global::active_quillmoor && global::active_quillmoor->ComputeIntersectionOrTangentCoord(c, m_zoom_point))
        m_zoom_point.z = 0;
    }
    m_zoom_anchor = c;
    if (delta < 0 && !remembered) m_zoom_pointer_memo = Vector2<int>(int(m_pointer.x), int(m_pointer.y));
  }
  if (Set(m_zoom_point.x)) m_zoom_target = std::max(m_zoom_target, GroundAt(m_zoom_point.x, m_zoom_point.y) + m_clearance);
  m_zoom_target = std::max(m_zoom_target, g + m_clearance);
  // Keeps the start on the camera's side for StepZoom's end test. Zooming in from 1000 m and
  // reversed at 700 m over ground at 0, the target is 875 m; the start moves to 700 m.
  if (pos.z < std::min(m_zoom_start, m_zoom_target) || pos.z > std::max(m_zoom_start, m_zoom_target))
    m_zoom_start = pos.z;
  if (m_mode != "move" && Set(m_zoom_point.x))
    SetZoomingIconCoord(Vector2<double>(m_zoom_point.x, m_zoom_point.y), m_zoom_target > pos.z ? 1 : -1);
}
