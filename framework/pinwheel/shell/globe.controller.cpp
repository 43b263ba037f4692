/*
 * Turns touches, gravity readings and running animations into one camera pose per frame. The touch
 * handlers gather movement and may open the label under the finger; OnUpdate reads the camera,
 * spends part of that movement, lets a turn, the intro and a flight adjust the pose in that order,
 * and writes it back. An infinite value marks an idle animation, an unknown coordinate or no
 * pending press. FrameWanted uses the state OnUpdate leaves behind to tell whether another frame
 * is needed. The camera's angles are in degrees and become radians only for trigonometry.
 */
#include "framework/pinwheel/shell/globe.controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/assert.h"
#include "framework/core/system/timer.h"
#include "framework/generic/math/polar.h"
#include "framework/pinwheel/shell/angles.h"
#include "framework/pinwheel/shell/feature.layer.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/feature.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadians = kPi / 180.0;
constexpr double kEarthRadius = 6372795.0;
constexpr double kMaxAltitude = 25000000.0;
constexpr double kHoldSeconds = 1.0;
constexpr double kReleaseSeconds = 0.15;
const Vector2<int> kParked(10000, 10000);

// Eases a progress of 0 to 1 with a flat start and end: 0.25 gives 0.15625 and 0.5 stays 0.5.
// Callers clamp the input first.
double Smoothstep(double x) { return 3 * x * x - 2 * x * x * x; }
// One finite component is enough. A flight target with known longitude and latitude but altitude
// kInf passes, and StartFlight then picks the altitude; only a target with no coordinates at all
// fails.
bool Finite(const Vector3<double>& v) { return std::isfinite(v.x) || std::isfinite(v.y) || std::isfinite(v.z); }
Vector3<double> Lerp(const Vector3<double>& a, const Vector3<double>& b, double t) { return a + (b - a) * t; }
bool SameInFloat(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

// Adds the movement only; the position in `into` stays that of the newer event.
void Accumulate(_tag_QmMouseData& into, const _tag_QmMouseData& before) {
  into.dx += before.dx;
  into.dy += before.dy;
  into.dz += before.dz;
  into.dx2 += before.dx2;
  into.dy2 += before.dy2;
}

}  // namespace

// Without an input manager the three devices stay null, which is why m_accel is tested before each
// use.
QuillmoorWidget::QuillmoorWidget(QmApi* api, QmInputManager* input, const AABR<int>& window)
    : QmWidget(api, input, "client"), m_window(window) {
  if (input) {
    m_mouse.reset(input->GetMouse(0));
    m_keyboard.reset(input->GetKeyboard(0));
    m_accel.reset(input->GetAccelerometer(0));
  }
}

QuillmoorWidget::~QuillmoorWidget() {
  m_keyboard.reset();
  m_mouse.reset();
  m_accel.reset();
}

// Flips y, since touches count from the top and the pointer from the bottom: in a window 480 high,
// y 100 becomes 380.
Vector2<int> QuillmoorWidget::MapTouchCoords(Vector2<int> p) const {
  return Vector2<int>(p.x, static_cast<int>(Height()) - p.y);
}

void QuillmoorWidget::SetPointer(Vector2<int> p) {
  if (m_labeler) m_labeler->SetPointer(p);
}

void QuillmoorWidget::ParkPointer() { SetPointer(kParked); }

// ---- touches ----

void QuillmoorWidget::TouchesBegan(int n, const _tag_QmMouseData& touch) {
  m_touched = true;
  m_touches_in_game += n;
  if (m_touches_in_game == 3) m_two_finger_mode_set = false;
  m_prev_touch = m_touch;
  m_touch = touch;
  // A batch of one touch starts a press, even when other fingers are already down; the position
  // and time kept here decide later whether it opens a label.
  if (n == 1) {
    const Vector2<int> p = MapTouchCoords(Vector2<int>(touch.x, touch.y));
    m_touch_down_pos = Vector2<double>(p.x, p.y);
    SetPointer(p);
    m_touch_down_time = core::Timer::Time();
  }
}

void QuillmoorWidget::TouchesMoved(int n, const _tag_QmMouseData& touch) {
  m_touched = true;
  m_prev_touch = m_touch;
  m_touch = touch;
  // Several moves can arrive before a frame spends them, so the deltas add up: 3 and then 4 leave
  // 7. OnUpdate sets them back to zero.
  Accumulate(m_touch, m_prev_touch);
  if (m_prev_touches_in_game < 0) m_prev_touches_in_game = m_touches_in_game;
  // The mode starts when a move finds two touches down and the move before it found another
  // number. It then lasts until the last touch ends or a third one lands.
  if (!m_two_finger_mode_set && m_touches_in_game == 2 && m_prev_touches_in_game != 2) m_two_finger_mode_set = true;
  m_prev_touches_in_game = m_touches_in_game;
  if (m_two_finger_mode_set && n == 1) {
    // A finger left after a two-finger gesture goes on moving as two did.
    m_touch.dx2 += m_touch.dx;
    m_touch.dy2 += m_touch.dy;
    m_touch.dx = m_touch.dy = 0;
  }
  const Vector2<int> p = MapTouchCoords(Vector2<int>(touch.x, touch.y));
  const double away = (Vector2<double>(p.x, p.y) - m_touch_down_pos).length();
  // Beyond 20 pixels the press is a drag. The infinite time stops both the release and the hold
  // from opening a label, even if the finger comes back to where it started.
  if (away > 20) {
    ParkPointer();
    m_touch_down_time = kInf;
  } else {
    SetPointer(p);
  }
}

void QuillmoorWidget::TouchesEnded(int n, const _tag_QmMouseData& touch) {
  m_touched = true;
  // Unmatched ends (a window that lost a release) must not drive the count
  // below zero: two-finger mode could then never start again.
  m_touches_in_game = std::max(0, m_touches_in_game - n);
  if (m_touches_in_game == 0) m_two_finger_mode_set = false;
  m_prev_touch = m_touch;
  m_touch = touch;
  // A flick carries on: the last movement counts half as much again.
  m_touch.dx = static_cast<int32_t>(std::trunc(touch.dx * 1.5)) + m_prev_touch.dx;
  m_touch.dy = static_cast<int32_t>(std::trunc(touch.dy * 1.5)) + m_prev_touch.dy;
  m_touch.dz += m_prev_touch.dz;
  m_touch.dx2 += m_prev_touch.dx2;
  m_touch.dy2 += m_prev_touch.dy2;
  // A press already opened by the hold, or turned into a drag, has an infinite start time; the
  // difference is then minus infinity and the test fails. The label is looked up before the
  // pointer is parked.
  if (core::Timer::Time() - m_touch_down_time > kReleaseSeconds) OpenLabelUnderCursor();
  m_touch_down_time = kInf;
  ParkPointer();
}

// Losing the input counts as every touch lifting at once without movement, so the count returns to
// zero and two-finger mode ends.
void QuillmoorWidget::OnLostInput() { TouchesEnded(m_touches_in_game, _tag_QmMouseData()); }

// Tries once per press: whether or not a label opens, the time is cleared and the pointer parked,
// so a release after a successful hold does nothing more.
bool QuillmoorWidget::OpenLabelUnderCursor() {
  if (!std::isfinite(m_touch_down_time)) return false;
  bool opened = false;
  const PointLabel* label = m_labeler ? m_labeler->GetLabel(Vector2<int>(0, 0)) : nullptr;
  if (label && label->feature) {
    // A feature whose layer is gone has no data set: nothing opens.
    const std::string url = shell::FeatureLayerUrl(label->feature);
    if (url == "layer_550.points" || url == "ppl") {
      const core::static_buffer& bytes = label->feature->GetLabel();
      // The bytes are copied, so the pending label does not depend on the feature's buffer staying
      // alive.
      m_pending_label.assign(bytes.length, 0);
      if (bytes.data && bytes.length) std::memcpy(m_pending_label.data(), bytes.data, bytes.length);
      opened = true;
    }
  }
  m_touch_down_time = kInf;
  ParkPointer();
  return opened;
}

// ---- camera ----

bool QuillmoorWidget::GetCurrentPos(Vector3<double>& position) {
  _tag_QmPos p;
  if (!m_avatar || !m_avatar->GetPosition(p)) return false;
  position = Vector3<double>(p.longitude, p.latitude, p.altitude);
  return true;
}

bool QuillmoorWidget::GetCurrentOrt(Vector3<double>& orientation) {
  _tag_QmOrientation o;
  if (!m_avatar || !m_avatar->GetOrientation(o)) return false;
  orientation = Vector3<double>(o.heading, o.pitch, o.roll);
  return true;
}

bool QuillmoorWidget::GetCurrentFov(double& fov) { return m_avatar && m_avatar->GetFov(fov); }

bool QuillmoorWidget::SetFov(double fov) { return m_avatar && m_avatar->SetFov(fov); }

// Only records the turn; OnUpdate plays it from progress 0. If the view angle cannot be read, the
// turn starts at the target angle and the view does not zoom.
void QuillmoorWidget::SetTargetOrtAndFov(const Vector2<double>& ort, double fov) {
  m_turn.progress = 0;
  double startFov = fov;
  GetCurrentFov(startFov);
  m_turn.start_fov = startFov;
  m_turn.target_fov = fov;
  Vector3<double> o(0, 0, 0);
  GetCurrentOrt(o);
  const auto headings = shell::interpolateable_angles({o.x, ort.x}, true);
  m_turn.start = Vector2<double>(headings.first, o.y);
  m_turn.target = Vector2<double>(headings.second, ort.y);
}

void QuillmoorWidget::OnDoubleTap(int x, int y, int, int) {
  if (!m_avatar) return;
  m_touched = true;
  const double w = Width(), h = Height(), aspect = w / h;
  const Vector2<int> m = MapTouchCoords(Vector2<int>(x, y));
  if (m_camera_mode == 0) {
    // The target starts out infinite so that a tap that hits no ground is recognised by
    // StartFlight. The altitude found is dropped on purpose in the next lines: StartFlight chooses
    // one from the distance and the current height.
    _tag_QmPos target{kInf, kInf, kInf};
    m_avatar->GetGroundTarget(Vector2<double>(m.x, m.y), 150, 0.001, target);
    m_fly.target = Vector3<double>(target.longitude, target.latitude, kInf);
    m_fly.progress = 0;
    return;
  }
  // Near ground: turn so the tapped pixel comes to the centre, and narrow the view.
  Vector3<double> pos, ort;
  double f = 53;
  if (!GetCurrentPos(pos) || !GetCurrentOrt(ort) || !GetCurrentFov(f)) return;
  const double lon = pos.x * kRadians, lat = pos.y * kRadians;
  // Maps the tap to -1..1 on both axes, with 0 at the centre, where the ray below is simply the
  // view direction d.
  const double nx = 2.0 * m.x / w - 1, ny = 2.0 * m.y / h - 1;
  const Vector3<double> d =
      polar_ort_to_carthesian_dir(Vector2<double>(lon, lat), Vector2<double>(ort.x * kRadians, ort.y * kRadians))
          .normalized();
  // The globe has radius 1 here, so an altitude equal to kEarthRadius puts the eye at distance 2.
  const Vector3<double> eye = polar_to_carthesian<double>()(lon, lat, 1 + pos.z / kEarthRadius);
  // Half the view's height at distance 1; the aspect ratio widens it for the horizontal axis. R
  // and U thus reach exactly to the window's edges at nx = 1 and ny = 1.
  const double t = std::tan(f * kRadians / 2);
  const Vector3<double> up = eye.normalized();
  const Vector3<double> right = Vector3<double>::rotate((d ^ up).normalized(), -d, ort.z * kRadians).normalized();
  const Vector3<double> R = right * (t * aspect);
  // Up in the view: R x (-d) would point down, turning the camera away from
  // a tap above the centre.
  const Vector3<double> U = (R ^ d).normalized() * t;
  const Vector3<double> ray = d + R * nx + U * ny;
  const Vector2<double> turned = carthesian_dir_to_polar_ort(eye, ray);
  // Each double tap narrows the view 2.5 times: 53, 21.2, 8.48, then 3.392, where it stays.
  const double fov = std::clamp(f / 2.5, 3.392, 53.0);
  SetTargetOrtAndFov(Vector2<double>(turned.x / kRadians, turned.y / kRadians), fov);
}

bool QuillmoorWidget::CanChangeCameraMode() {
  Vector3<double> pos;
  return m_avatar && GetCurrentPos(pos) && pos.z <= 2000000.0;
}

// Changes only the number. OnUpdate notices that it differs from m_prev_camera_mode and starts the
// turn to the new mode's pitch.
bool QuillmoorWidget::ToggleCameraMode() {
  if (!CanChangeCameraMode()) return false;
  m_camera_mode = m_camera_mode == 0 ? 1 : 0;
  return true;
}

void QuillmoorWidget::FlyToCurrLoc() {
  // An infinite longitude means the current location is not known yet.
  if (!std::isfinite(m_curr_loc.x)) return;
  m_fly.target = m_curr_loc;
  Vector3<double> pos(0, 0, 0);
  GetCurrentPos(pos);
  // From above 8000 m the flight comes down to 4000; from lower, or when the camera cannot be
  // read, StartFlight chooses the altitude.
  m_fly.target.z = pos.z > 8000.0 ? 4000.0 : kInf;
  m_fly.progress = 0;
  if (m_camera_mode == 1) m_camera_mode = 0;
}

// ---- the frame ----

double QuillmoorWidget::FrameDt(double now) {
  double dt;
  if (!m_first_frame_done) dt = 0;
  // Frames resume after an idle pause: the pause is not motion time.
  else if (!m_wanted_at_end) dt = kTickSeconds;
  else dt = std::min(now - m_prev_time, 0.5);
  m_first_frame_done = true;
  m_prev_time = now;
  m_dt.insert(dt);
  return m_dt.average();
}

// Filters the reading in two stages, m_accel_dir_f0 following it and m_accel_dir_f1 following f0.
// Needs m_accel. The raw reading is kept as well, because FrameWanted compares it with the next
// one.
void QuillmoorWidget::SmoothGravity() {
  const QmAccelValue r = m_accel->Read();
  Vector3<double> a(r.x, r.y, r.z);
  m_smoothed_reading = a;
  const Vector3<double> before = m_accel_dir_f1;
  // A reading too short to have a direction counts as gravity pointing straight down the screen.
  const Vector3<double> n = a.length() > 0.001 ? a.normalized() : Vector3<double>(0, -1, 0);
  // A reading straight opposite the filtered direction only shortens it and
  // never turns it (the device turned half round would be ignored for good):
  // lean it a little to one side so the filter swings round.
  if (m_accel_dir_f0.length() > 0.001 && m_accel_dir_f0.normalized().dot(n) < -0.999) {
    const Vector3<double> side = std::fabs(n.x) + std::fabs(n.y) > 0.001 ? Vector3<double>(-n.y, n.x, 0)
                                                                           : Vector3<double>(1, 0, 0);
    m_accel_dir_f0 += side.normalized() * 0.1;
  }
  // For f0 at (0, -1, 0) and a reading along x, the sum (0.4, -1, 0) has turned about 22 degrees;
  // setting the length back to 1 keeps later readings equally strong.
  m_accel_dir_f0 += n * static_cast<double>(0.4f);
  if (m_accel_dir_f0.length() > 0.001) m_accel_dir_f0.setlength(1.0);
  // The first reading is taken over whole, so the filter does not swing in from an arbitrary
  // direction.
  if (!std::isfinite(m_accel_dir_f1.x)) m_accel_dir_f1 = m_accel_dir_f0;
  m_accel_dir_f1 = (m_accel_dir_f1 + m_accel_dir_f0 * static_cast<double>(0.3f)).normalized();
  // The two filters approach the reading geometrically; once a frame moves
  // the direction by less than a micro-radian nothing seen changes any more.
  m_gravity_moving = !std::isfinite(before.x) || (m_accel_dir_f1 - before).length() > 1e-6;
}

void QuillmoorWidget::SnapScreenAngle() { m_screen_angle = shell::snapped_screen_angle(m_accel_dir_f1, m_screen_angle); }

void QuillmoorWidget::MoveOrbit(Vector3<double>& pos, const Vector3<double>& s, double ground) {
  const double h = pos.z - ground;
  // Degrees per unit of movement, growing with the height: 1,000 km up gives 0.02. Longitude is
  // stretched towards the poles, where its degrees are shorter; the 0.1 in the divisor keeps the
  // factor bounded there.
  const double k = h * 2e-08;
  const double kx = k * 1.2 * (1.1 / (std::cos(pos.y * kRadians) + 0.1)) * 0.9;
  pos.x -= s.x * kx;
  pos.y = std::clamp(pos.y + s.y * k, -89.1, 89.1);
  // One unit of zoom takes 1% of the height plus 50: at 950 m above ground, 10 units go down 100
  // m. The altitude stays between 50 m above ground and kMaxAltitude.
  const double a = pos.z - s.z * (h + 50) * 0.01;
  pos.z = a < ground + 50 ? ground + 50 : (a > kMaxAltitude ? kMaxAltitude : a);
}

// One-finger movement turns the view, two-finger movement carries the camera over the ground, and
// zoom narrows the view angle instead of changing the altitude.
void QuillmoorWidget::MoveNearGround(Vector3<double>& pos, Vector2<double>& ort, double F, double& NF,
                                     const Vector3<double>& step, const Vector3<double>& s2, double ground) {
  Vector3<double> s = step;
  const double h = pos.z - ground;
  const double k = h * 2e-08;
  const double kx = k * 1.2 * (1.1 / (std::cos(pos.y * kRadians) + 0.1)) * 0.9;
  double hm = 1, vm = 1;
  if (F >= 39.75) {
    // A wide view turns faster, along one axis at a time.
    hm = 3.0;
    vm = 1.5;
    // A step of (10, 2) becomes purely horizontal, while (10, 5) keeps both parts.
    if (std::fabs(s.x) > 3 * std::fabs(s.y)) s.y = 0;
    if (std::fabs(s.y) > 3 * std::fabs(s.x)) s.x = 0;
  }
  const double perPixel = F / Height();
  ort.x += s.x * perPixel * hm;
  ort.y = std::clamp(ort.y + s.y * perPixel * vm, -89.999, 89.999);
  NF = std::clamp(F - s.z * F / 100, 3.392, 53.0);
  // Looking straight down gives factor 1, a pitch of -20 about 6.5, so the ground moves faster as
  // the view rises towards the horizon. The cap at 80 degrees keeps the tangent from running away.
  const double tilt = std::clamp(ort.y + 90, 0.0, 80.0);
  const double factor = 2 * std::tan(tilt * kRadians) + 1;
  // Uses the heading already turned above, so the camera moves relative to where it now looks.
  const Vector3<double> t2 = Vector3<double>::rotate(Vector3<double>(s2.x, s2.y, 0), Vector3<double>(0, 0, -1),
                                                     ort.x * kRadians);
  pos.x -= kx * factor * (F / 53) * t2.x;
  pos.y = std::clamp(pos.y + k * factor * (F / 53) * t2.y, -89.1, 89.1);
  if (!(pos.z > ground + 50)) pos.z = ground + 50;
}

void QuillmoorWidget::StepIntro(Vector3<double>& pos) {
  if (!std::isfinite(m_intro.from.x)) return;
  const Vector3<double>& last = m_intro.last;
  if (std::isfinite(last.x)) {
    // Altitude is scaled so that 10 m weigh as much as 0.001 degrees, the tolerance. OnUpdate has
    // already applied the touches to pos, so a user's drag shows up here.
    const double dz = 0.0001 * (last.z - pos.z);
    if (std::sqrt((last.x - pos.x) * (last.x - pos.x) + (last.y - pos.y) * (last.y - pos.y) + dz * dz) > 0.001) {
      // Moved away from where the flight put it: the user has taken over.
      m_intro.from = m_intro.last = Vector3<double>(kInf, kInf, kInf);
      return;
    }
  }
  // The first call only puts the camera at the start and fixes the destination; a location that
  // becomes known later no longer changes it.
  if (!m_intro.started) {
    pos = m_intro.from;
    m_intro.started = true;
    if (std::isfinite(m_curr_loc.x)) {
      m_intro.to.x = m_curr_loc.x;
      m_intro.to.y = m_curr_loc.y;
    }
    return;
  }
  // At 0.4 per second the flight lasts about 2.5 s. The square root makes it leave quickly: half
  // the progress covers about 71% of the way.
  const double p = std::clamp(m_intro.progress + 0.4 * m_frame_time, 0.0, 1.0);
  m_intro.progress = p;
  pos = Lerp(m_intro.from, m_intro.to, std::pow(Smoothstep(p), 0.5));
  if (p == 1) m_intro.from = Vector3<double>(kInf, kInf, kInf);
  m_intro.last = pos;
}

// Fixes the rate, the missing altitude and the apex of the flight. StepFlight calls it while
// progress is 0, after which `last` equals the current pose and the takeover check passes.
void QuillmoorWidget::StartFlight(Vector3<double>& pos) {
  Flight& f = m_fly;
  f.last = f.start = pos;
  if (Finite(f.target)) {
    double groundT = 0;
    m_avatar->GetGroundElevation(Vector2<double>(f.target.x, f.target.y), groundT);
    const Vector3<double> p0 = polar_to_carthesian<double>()(pos.x * kRadians, pos.y * kRadians, 1.0);
    const Vector3<double> p1 = polar_to_carthesian<double>()(f.target.x * kRadians, f.target.y * kRadians, 1.0);
    const double ang = std::acos(cos_angle_between_vectors(p0, p1));
    // Longer ways take longer: a neighbouring point gives 0.25 per second, or 4 s, and a quarter
    // of the globe 0.175.
    f.rate = (1 - ang / kPi) * 0.15 + 0.1;
    if (!std::isfinite(f.target.z)) {
      Vector2<double> screen(kInf, kInf);
      bool visible = false;
      m_avatar->WorldToScreen(Vector3<double>(f.target.x, f.target.y, groundT), screen, visible);
      const double q = Vector2<double>(screen.x / Width(), screen.y / Height()).length();
      const bool near = ang < 1.7453292519943295;
      // A visible target within 100 degrees is approached to a quarter of the height, never below
      // 50 m above its ground. One off the screen but less than six window sizes from the origin
      // keeps the altitude.
      if (near && visible) f.target.z = groundT + std::max(50.0, 0.25 * (pos.z - groundT));
      else if (near && q < 6.0) f.target.z = pos.z;
      else f.target.z = 4000;
    }
    const double peak = std::max(f.start.z, f.target.z);
    // The arc grows with the distance: 9 degrees is a tenth of a quarter turn and asks for an apex
    // of about 1,250 km. When either end is already that high, the flight goes straight instead.
    const double e = std::min(std::pow(ang / (kPi / 2), 1.3), 1.0);
    const double H = e * kMaxAltitude;
    if (peak < H) {
      f.apex = H;
      f.rate *= 0.35;
    } else {
      f.apex = kInf;
      if (f.start.z != 0) {
        const double ratio = f.target.z / f.start.z;
        // Slows only very deep descents: from 20,000 km to 8 km the ratio is 0.0004 and the rate
        // is halved.
        if (ratio < 0.1) f.rate *= std::clamp(25 * std::sqrt(ratio), 0.2, 1.0);
      }
    }
  } else {
    // The sky was tapped: rise over the point below the camera. The ground
    // is asked there, never at a target that has no coordinates.
    double ground = 0;
    m_avatar->GetGroundElevation(Vector2<double>(pos.x, pos.y), ground);
    f.target = Vector3<double>(pos.x, pos.y, std::min(ground + 4 * (pos.z - ground), kMaxAltitude));
    f.apex = kInf;
    f.rate = 0.7;
  }
  const auto lons = shell::interpolateable_angles({f.start.x, f.target.x}, true);
  f.start.x = lons.first;
  f.target.x = lons.second;
}

void QuillmoorWidget::StepFlight(Vector3<double>& pos, float horizontal, float vertical) {
  Flight& f = m_fly;
  if (f.progress == 0) StartFlight(pos);
  // The camera reads back in single precision: so is the last pose compared.
  const double lastLon = static_cast<float>(f.last.x), lastLat = static_cast<float>(f.last.y),
               lastAlt = static_cast<float>(f.last.z);
  const double readLon = static_cast<float>(pos.x), readLat = static_cast<float>(pos.y),
               readAlt = static_cast<float>(pos.z);
  double dlon = lastLon - readLon;
  // Brings the difference into -180..180, so crossing the date line is not taken for a jump: 359.9
  // becomes -0.1.
  dlon = shell::float_mod(dlon, 360.0);
  if (dlon > 180) dlon -= 360;
  if (dlon < -180) dlon += 360;
  const double moved = std::sqrt(dlon * dlon + (lastLat - readLat) * (lastLat - readLat));
  // Something else moved the camera, usually a drag, so the flight ends and leaves pos as it is.
  if (moved > horizontal || std::fabs(lastAlt - readAlt) > vertical) {
    f.progress = kInf;
    return;
  }
  const double p = std::clamp(f.progress + f.rate * m_frame_time, 0.0, 1.0);
  f.progress = p;
  // The horizontal way is mostly covered early, about 99% at half the progress.
  const double v = 1 - std::pow(1 - p, 4);
  pos = Lerp(f.start, f.target, Smoothstep(v));
  if (std::isfinite(f.apex)) {
    // The altitude has its own curve, climbing until about p = 0.27 and coming down over the rest.
    const double g = std::pow(Smoothstep(p), 0.4);
    pos.z = g < 0.5 ? f.start.z + Smoothstep(2 * g) * (f.apex - f.start.z)
                    : f.apex + Smoothstep(2 * g - 1) * (f.target.z - f.apex);
  }
  if (p == 1) f.progress = kInf;
  f.last = pos;
}

// The order matters: touches move the pose first, so that the intro and the flight can see the
// movement and give way, and the pose is written once at the end.
void QuillmoorWidget::OnUpdate(int) {
  if (!m_avatar) return;
  QM_FATAL_ASSERT_AT(m_labeler, "shell");
  const double now = core::Timer::Time();
  m_frame_time = FrameDt(now);
  const double DT = m_frame_time;
  m_touched = false;

  Vector3<double> pos, ort;
  double F = 0;
  if (!GetCurrentPos(pos) || !GetCurrentOrt(ort) || !GetCurrentFov(F)) {
    // Nothing read, nothing written: a made-up pose would throw the camera.
    if (!m_read_failure_logged) debug::LogWarning("shell", "The camera could not be read; the frame moves nothing");
    m_read_failure_logged = true;
    ++m_skipped_frames;
    m_pose_changed = false;
    // Makes FrameDt count the next frame as one tick, not as the time that passed meanwhile.
    m_wanted_at_end = false;
    return;
  }
  const Vector3<double> readPos = pos, readOrt = ort;
  if (m_stack_manager) m_stack_manager->UpdateAltitude(pos.z);

  if (m_accel) {
    SmoothGravity();
    SnapScreenAngle();
  }
  const auto rolls = shell::interpolateable_angles({ort.z * kRadians, m_screen_angle}, false);
  // The roll covers half the remaining angle each frame: towards 90 degrees from 0 it goes 45,
  // 67.5 and so on.
  const double R = (rolls.first + 0.5 * (rolls.second - rolls.first)) / kRadians;

  // Touch inertia: each frame takes 0.3 of what is left.
  m_dmouse_accum += Vector3<double>(m_touch.dx, m_touch.dy, m_touch.dz);
  m_dmouse2_accum += Vector2<double>(m_touch.dx2, m_touch.dy2);
  m_touch.dx = m_touch.dy = m_touch.dz = m_touch.dx2 = m_touch.dy2 = 0;
  const double Z = std::fabs(m_dmouse_accum.z), L = m_dmouse2_accum.length();
  Vector3<double> s = m_dmouse_accum * 0.3;
  Vector2<double> s2v = m_dmouse2_accum * 0.3;
  m_dmouse_accum -= s;
  m_dmouse2_accum -= s2v;
  // Zoom and two-finger panning exclude each other and the larger one wins; the loser's movement
  // still decays.
  if (Z > L) s2v = Vector2<double>(0, 0);
  else s.z = 0;
  const Vector3<double> down(0, 0, -1);
  // Turns the movement by the roll, so a drag follows the screen as it is being held.
  s = Vector3<double>::rotate(s, down, R * kRadians);
  const Vector3<double> s2 = Vector3<double>::rotate(Vector3<double>(s2v.x, s2v.y, 0), down, R * kRadians);

  if (m_camera_mode != m_prev_camera_mode) {
    SetTargetOrtAndFov(m_camera_mode == 1 ? Vector2<double>(0, -20) : Vector2<double>(0, -89.99), 53);
    m_prev_camera_mode = m_camera_mode;
  }

  Vector2<double> heading_pitch(ort.x, ort.y);
  double NF = F;
  if (std::isfinite(m_turn.progress)) {
    const Vector2<double> delta = m_turn.target - m_turn.start;
    const double dist = delta.length();
    const bool fast = F < dist;
    // A turn wider than the view runs at 70 degrees per second, so 140 degrees take 2 s; a smaller
    // one takes 1 s. In a fast turn the view angle arrives halfway through the eased progress.
    const double rate = fast ? 70 / dist : 1;
    const double p = std::min(m_turn.progress + rate * DT, 1.0);
    m_turn.progress = p;
    const double u = Smoothstep(p);
    heading_pitch = m_turn.start + delta * u;
    const double w = std::clamp(fast ? 2 * u : u, 0.0, 1.0);
    NF = m_turn.start_fov + w * (m_turn.target_fov - m_turn.start_fov);
    if (p == 1) m_turn.progress = kInf;
  } else if (!(s == Vector3<double>(0, 0, 0) && s2 == Vector3<double>(0, 0, 0))) {
    double ground = 0;
    m_avatar->GetGroundElevation(Vector2<double>(pos.x, pos.y), ground);
    if (m_camera_mode == 0) {
      MoveOrbit(pos, s, ground);
      NF = 53;
    } else {
      MoveNearGround(pos, heading_pitch, F, NF, s, s2, ground);
    }
  }

  StepIntro(pos);
  if (std::isfinite(m_fly.progress)) {
    // The takeover tolerance grows with the altitude read: at 1,000 km it is 0.08 degrees and 100
    // km of height.
    const float horizontal = static_cast<float>(2 * readPos.z / kMaxAltitude);
    const float vertical = static_cast<float>(0.1 * readPos.z);
    StepFlight(pos, horizontal, vertical);
  }

  // The struct takes latitude first, the reverse of pos.
  const _tag_QmPos written{pos.y, pos.x, pos.z};
  m_avatar->SetPosition(written);
  m_avatar->SetSunPosition(written);
  m_avatar->SetOrientation({heading_pitch.x, heading_pitch.y, R});
  if (NF != F) SetFov(NF);
  m_labeler->SetAngle(-R * kRadians);

  // The pose as the camera will read it back decides whether it moved.
  m_pose_changed = !SameInFloat(pos.x, readPos.x) || !SameInFloat(pos.y, readPos.y) ||
                   !SameInFloat(pos.z, readPos.z) || !SameInFloat(heading_pitch.x, readOrt.x) ||
                   !SameInFloat(heading_pitch.y, readOrt.y) || !SameInFloat(R, readOrt.z) || !SameInFloat(NF, F);

  // Opens the label after a second even while the finger stays down.
  if (std::isfinite(m_touch_down_time) && core::Timer::Time() - m_touch_down_time >= kHoldSeconds)
    OpenLabelUnderCursor();
  m_wanted_at_end = m_pose_changed || std::isfinite(m_turn.progress) || std::isfinite(m_fly.progress) ||
                    std::isfinite(m_intro.from.x) || m_camera_mode != m_prev_camera_mode || m_touches_in_game > 0;
}

// Must be asked after the touches are handled: m_touched stays set until the next OnUpdate, so a
// tap that began and ended between two frames still gets one.
bool QuillmoorWidget::FrameWanted() {
  if (!m_first_frame_done || m_touched || m_touches_in_game > 0 || m_pose_changed) return true;
  if (std::isfinite(m_turn.progress) || std::isfinite(m_fly.progress) || std::isfinite(m_intro.from.x)) return true;
  if (m_camera_mode != m_prev_camera_mode) return true;
  // The roll still on its way to the screen's orientation is covered by the
  // pose check. Gravity wants frames while its smoothing still moves and when
  // a reading differs from the one last smoothed in; the device's own change
  // flag stays set until the next reading, so it cannot tell.
  if (!m_accel) return false;
  if (m_gravity_moving) return true;
  const QmAccelValue r = m_accel->Read();
  return Vector3<double>(r.x, r.y, r.z) != m_smoothed_reading;
}
