#pragma once
// The root widget's controller: turns touches into motion of the globe's
// scene camera. Touch handlers, the delegate's buttons and the per-frame
// OnUpdate all run on the main thread and never overlap; OnUpdate runs with
// the API lock released. Owns its input device proxies; the avatar, the
// stack manager and the labeler belong to the engine and the planet.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/filter.h"
#include "framework/pinwheel/shell/avatar.h"
#include "framework/pinwheel/shell/stack.manager.h"
#include "framework/pinwheel/shell/widget.proxy.h"

class IPointLabeler;

// One touch event's record: position, pinch and drags, the pressed flag
// (1 began/moved, 0 ended) and six words of zero.
struct _tag_QmMouseData {
  int32_t x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = 0, dx2 = 0, dy2 = 0;
  int32_t pressed = 0;
  int32_t unused[6] = {};
};

class QuillmoorWidget : public QmWidget {
 public:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  // The shell's frame tick: what the first frame after an idle pause counts.
  static constexpr double kTickSeconds = 0.04;

  // `window`: the widget's rectangle in pixels.
  QuillmoorWidget(QmApi* api, QmInputManager* input, const AABR<int>& window);
  ~QuillmoorWidget() override;

  void TouchesBegan(int n, const _tag_QmMouseData& touch);
  void TouchesMoved(int n, const _tag_QmMouseData& touch);
  void TouchesEnded(int n, const _tag_QmMouseData& touch);
  // Ends every touch (a window that lost its button release).
  void OnLostInput();
  void OnDoubleTap(int x, int y, int prevX, int prevY);
  void OnTapAndHold() {}
  void OnTwoFingerTap() {}

  void FlyToCurrLoc();
  bool ToggleCameraMode();
  bool CanChangeCameraMode();
  int GetCameraMode() const { return m_camera_mode; }
  // (longitude, latitude, altitude); +infinity components are not given.
  void SetCurrLoc(const Vector3<double>& fix) { m_curr_loc = fix; }

  void SetAvatar(IAvatar* avatar) { m_avatar = avatar; }
  void SetStackManager(QmStackManager* stacks) { m_stack_manager = stacks; }
  // The planet's point labeler: its pointer follows the finger.
  void SetLabeler(IPointLabeler* labeler) { m_labeler = labeler; }

  // The view's top-down y as a bottom-up y.
  Vector2<int> MapTouchCoords(Vector2<int> p) const;
  // (longitude, latitude, altitude) and (heading, pitch, roll); false when
  // the camera could not be read.
  bool GetCurrentPos(Vector3<double>& position);
  bool GetCurrentOrt(Vector3<double>& orientation);
  bool GetCurrentFov(double& fov);
  bool SetFov(double fov);
  // Starts a turn to (heading, pitch) and field of view.
  void SetTargetOrtAndFov(const Vector2<double>& ort, double fov);
  bool OpenLabelUnderCursor();

  void OnUpdate(int lap) override;
  // Whether the next tick must run a frame for this controller.
  bool FrameWanted();

  // The label the delegate turns into a page request; it empties it.
  std::vector<uint8_t>& PendingLabel() { return m_pending_label; }

  // What the frame update works from; read by tests and the driver.
  struct Flight {
    Vector3<double> last, start, target;
    double progress = kInf, apex = kInf, rate = 0;
  };
  struct Turn {
    Vector2<double> start, target;
    double start_fov = 0, target_fov = 0, progress = kInf;
  };
  struct Intro {
    Vector3<double> from{0, 0, 20000000}, to{-105.275, 40.005, 15000000}, last{kInf, kInf, kInf};
    double progress = 0;
    bool started = false;
  };
  const Flight& GetFlight() const { return m_fly; }
  const Turn& GetTurn() const { return m_turn; }
  const Intro& GetIntro() const { return m_intro; }
  const _tag_QmMouseData& GetTouch() const { return m_touch; }
  int TouchesInGame() const { return m_touches_in_game; }
  bool TwoFingerMode() const { return m_two_finger_mode_set; }
  double ScreenAngle() const { return m_screen_angle; }
  double FrameTime() const { return m_frame_time; }
  // Frames that could not read the camera and so wrote nothing.
  unsigned SkippedFrames() const { return m_skipped_frames; }

 private:
  void ParkPointer();
  void SetPointer(Vector2<int> p);
  double FrameDt(double now);
  void SmoothGravity();
  void SnapScreenAngle();
  void StartFlight(Vector3<double>& pos);
  void StepFlight(Vector3<double>& pos, float horizontal, float vertical);
  void StepIntro(Vector3<double>& pos);
  void MoveOrbit(Vector3<double>& pos, const Vector3<double>& s, double ground);
  void MoveNearGround(Vector3<double>& pos, Vector2<double>& ort, double F, double& NF, const Vector3<double>& s,
                      const Vector3<double>& s2, double ground);
  double Width() const { return m_window.max.x - m_window.min.x; }
  double Height() const { return m_window.max.y - m_window.min.y; }

  AABR<int> m_window;
  QmStackManager* m_stack_manager = nullptr;
  IAvatar* m_avatar = nullptr;
  IPointLabeler* m_labeler = nullptr;
  std::unique_ptr<QmMouse> m_mouse;
  std::unique_ptr<QmKeyboard> m_keyboard;
  std::unique_ptr<QmAccel> m_accel;

  _tag_QmMouseData m_touch, m_prev_touch;
  // The application has one controller, so what the touch handlers and the
  // frame step keep from call to call lives here.
  int m_touches_in_game = 0;
  bool m_two_finger_mode_set = false;
  int m_prev_touches_in_game = -1;  // -1: no move seen yet

  Vector3<double> m_curr_loc{kInf, kInf, kInf};
  Vector3<double> m_accel_dir_f0{0, 0, 0}, m_accel_dir_f1{kInf, kInf, kInf};
  double m_screen_angle = 0;
  Vector2<double> m_touch_down_pos{0, 0};
  double m_touch_down_time = kInf;
  std::vector<uint8_t> m_pending_label;

  Flight m_fly;
  Turn m_turn;
  Intro m_intro;
  int m_prev_camera_mode = 0, m_camera_mode = 0;

  // Frame time and the touch movement not yet applied.
  bool m_first_frame_done = false;
  double m_prev_time = 0;
  Averager<double> m_dt{5, 1.0 / 15.0};
  double m_frame_time = 0;
  Vector3<double> m_dmouse_accum{0, 0, 0};
  Vector2<double> m_dmouse2_accum{0, 0};

  // What FrameWanted answers from.
  bool m_touched = false;        // a touch arrived since the last frame
  bool m_pose_changed = true;    // the last frame wrote a new pose
  bool m_wanted_at_end = true;   // the last frame left work for the next
  bool m_read_failure_logged = false;
  unsigned m_skipped_frames = 0;
};
