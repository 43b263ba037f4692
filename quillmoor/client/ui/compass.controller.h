#pragma once
// The navigation overlay: a compass rose drawn as a tilted disc with a
// draggable panner inside, a zoom slider and a pitch slider, and a zooming
// icon over the globe while the wheel zooms. It is a widget controller
// ("compass://") fed only through HandleEvent; it turns pointer events into
// motion of the scene graph's current camera (compass.motion.cpp): drags
// move, turn or orbit, the ring turns the heading, a quarter click turns to
// a compass point, the panner drives over the ground, the sliders zoom and
// pitch, a flick keeps the globe turning, and a slow fly-in runs at start.
//
// One per process (global::compass_controller, made by client::Initialize).
// Main thread only, inside the frame (which holds the API lock). It owns its
// textures, its call context and its "qmScenegraph" object; the camera is
// looked up through the scene graph's scriptable classes at every use and
// never kept (compass.camera.cpp). Without a current scene camera, or
// before the scene graph's classes are registered, the camera work of an
// event or a frame is skipped.
#include <limits>

#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/window.h"
#include "quillmoor/client/ui/slider.h"
#include "quillmoor/client/ui/ui.texture.h"

class qmAPIContext;
class qmClass;
union qmArg;

class CompassController : public IWidgetController {
 public:
  static constexpr double kUnset = std::numeric_limits<double>::infinity();
  // The scene-graph methods the overlay calls, looked up by name.
  enum CameraMethod {
    kCurrentCamera,
    kGetPosition,
    kGetOrientation,
    kSetPosition,
    kSetOrientation,
    kConstrain,
    kRotate,
    kAspectRatio,
    kFieldOfView,
    kCameraMethodCount
  };

  CompassController();
  ~CompassController() override;

  // IWidgetController
  bool Init(IWidget* widget) override;
  bool Update(bool inside, Vector2<int> pointer) override;
  void Render() override;

  // The only input path: "setenabled", "size", "mousedown", "mouseup",
  // "mousemove", "mousewheel", "mouseclick", "onkeypress"; pixels in the
  // coordinates of the widget's parent. Other names change nothing.
  void HandleEvent(const char* name, int a, int b, int c);
  // Whether a later frame would move the camera or change the overlay.
  bool Animating() const;

  // The current scene camera (radians, or degrees when asked; altitude in
  // metres); false, out untouched, without one. A value that is not a
  // number is refused and leaves the camera as it was.
  bool GetWorldPosition(Vector3<double>& out, bool degrees) const;
  bool GetWorldOrientation(Vector3<double>& out, bool degrees) const;
  void SetWorldPosition(const Vector3<double>& p, bool degrees);
  void SetWorldOrientation(const Vector3<double>& o, bool degrees);

  // ---- layout and picking ----
  void SetLayout(int width, int height);
  // The widget's relative rectangle (m_rect without a widget).
  AABR<int> WidgetRect() const;
  // The rectangle of the widget's parent: where event pixels live.
  AABR<int> ParentRect() const;
  Vector2<int> ToLocalCoords(Vector2<int> p) const;
  bool BelongsToMe(Vector2<int> p) const;
  // The rose's plane point under a position normalised in the compass area.
  Vector3<double> toCompassLocal(const Vector2<double>& n) const;
  Vector3<double> CastToDisc(const Vector2<double>& n, const Matrix44<double>& view_inverse) const;
  double computeNewHeading(const Vector2<double>& n) const;
  bool CompassAreaUsable() const;

  // ---- pointer ----
  void OnMouseDown(int x, int y, unsigned button);
  void OnMouseMove(int x, int y);
  void OnMouseUp(int x, int y, unsigned button);
  void OnMouseClick(int x, int y, unsigned button);

  // ---- motion (compass.motion.cpp) ----
  void UpdateCameraPosition(float dt);
  // steps > 0 zoom in; +infinity for x or y: no pointer (the zoom slider).
  void ProcessMouseWheel(double x, double y, double steps);
  void SetZoomingIconCoord(const Vector2<double>& coord, int direction);

  // Objects and layout.
  IWidget* m_widget = nullptr;
  AABR<int> m_rect;  // stands for the widget's rectangle while there is none
  Vector2<int> m_widget_size{0, 0};
  AABR<int> m_compass_rect;
  bool m_layout_usable = false;
  int m_slider_size = 25;
  float m_slider_alpha = 0.0f;
  Slider m_zoom_slider;
  Slider m_pitch_slider;
  UiTexture m_compass_textures[6];
  int m_current_compass = 5;
  UiTexture m_panner_textures[2];
  int m_current_panner = 0;
  UiTexture m_zooming_icon;

  // Compass geometry.
  double m_eye_distance = 2.25;
  double m_fov;
  double m_aspect = 1.0;
  Vector2<double> m_camera_view;
  Matrix44<double> m_projection, m_view, m_heading_inverse, m_grab_view_inverse;

  // Pointer and gestures.
  bool m_enabled = false;
  qm::string m_mode;
  double m_ring_grab_heading = kUnset;
  Vector3<double> m_panner_grab{kUnset, 0, 0};
  Vector3<double> m_panner_offset{kUnset, 0, 0};
  Vector2<double> m_press_view{kUnset, 0};
  double m_new_heading = kUnset;
  double m_desired_heading = 0.0;
  double m_heading_target = kUnset;
  Vector2<double> m_pointer{0, 0};
  Vector2<double> m_smoothed_pointer{kUnset, 0};
  Vector2<double> m_previous_pointer{kUnset, 0};
  Vector2<double> m_previous_smoothed{kUnset, 0};
  Vector2<double> m_pointer_velocity{0, 0};
  double m_pointer_speed = 0.0;
  double m_smoothed_speed = 0.0;
  double m_pointer_acceleration = 0.0;
  double m_steady_time = 0.0;
  Vector2<int> m_press_pixel{0, 0};
  Vector3<double> m_press_position{0, 0, 0};
  Vector3<double> m_press_orientation{0, 0, 0};
  Vector3<double> m_grab_point{kUnset, 0, 0};

  // Frame time: milliseconds of the settable clock.
  double m_last_time_ms = kUnset;
  double m_frame_ring[5] = {1, 1, 1, 1, 1};
  int m_frame_ring_next = 0;
  float m_last_dt = 0.0f;  // the smoothed frame time of the last Update

  // Zooming icon.
  Vector2<double> m_icon_coord{kUnset, 0};
  int m_icon_direction = 0;
  double m_icon_start_time = kUnset;
  double m_icon_start_altitude = kUnset;
  double m_icon_period = 0.5;

  // Motion model.
  double m_clearance = 15.0;
  double m_drag_heading_width = 0.17453292519943295;
  Vector3<double> m_fly_from{0, 0, 20000000.0};
  Vector3<double> m_fly_to{-1.8373953700370305, 0.6982189672603316, 10000000.0};
  Vector3<double> m_fly_last{kUnset, 0, 0};
  bool m_fly_started = false;
  double m_heading_anim_target = kUnset;
  double m_heading_anim_last = kUnset;
  Vector3<double> m_momentum{kUnset, 0, 0};
  bool m_momentum_active = false;
  Vector3<double> m_momentum_last{kUnset, 0, 0};
  double m_momentum_gain = 1.0;
  Vector3<double> m_momentum_sample{kUnset, 0, 0};
  double m_zoom_last_altitude = kUnset;
  double m_zoom_start = kUnset;
  double m_zoom_target = kUnset;
  Vector2<int> m_zoom_anchor{0, 0};
  double m_zoom_max_altitude = 36000000.0;
  Vector2<int> m_zoom_pointer_memo{-1, -1};
  Vector3<double> m_zoom_point{kUnset, 0, 0};
  bool m_frame_wanted = false;  // an event came since the last frame
  bool m_installed = false;     // Init ran: a widget draws it
  double m_last_search_width = 0.0;  // the heading search width of the last "move" step

  // Camera access (compass.camera.cpp), made on first use.
  mutable qmAPIContext* m_context = nullptr;
  mutable qmClass* m_scenegraph = nullptr;
  mutable unsigned m_camera_methods[kCameraMethodCount] = {};

 private:
  void SetPosition(const Vector3<double>& p) { SetWorldPosition(p, false); }
  // Camera access (compass.camera.cpp): false when the scene graph's classes
  // are not registered, there is no current camera or the call failed.
  bool ResolveCameraMethods() const;
  void ReleaseCameraAccess();
  bool Send(qmClass* object, CameraMethod method, const char* signature, qmArg* args) const;
  qmClass* CurrentCamera() const;
  bool CallCamera(CameraMethod method, const char* signature, qmArg* args) const;
  bool CallCameraWith(CameraMethod method, const Vector3<double>& v) const;
  bool ReadCameraVector(CameraMethod method, Vector3<double>& out) const;
  // The lens: field of view in degrees and aspect ratio.
  bool ReadLens(double& fov_degrees, double& aspect) const;
  // Keeps the camera upright (roll 0), then turns it by heading and pitch.
  void TurnUpright(const Vector3<double>& hpr_radians);
  void UpdateFrameTime(float& smoothed, double& dt);
  void TrackPointer(double dt);
  void UpdateView();
  void UpdateTextures(bool inside, Vector2<int> pointer);
  void RenderZoomingIcon();
  void DrawDisc(const Vector2<float>* quad, UiTexture& texture, const Matrix44<float>& mvp, float alpha);
  // Motion steps (compass.motion.cpp); each reads the frame's camera values.
  struct Frame;
  void StepFlyIn(const Frame& f);
  void StepMomentum(const Frame& f);
  void StepHeading(const Frame& f);
  double StepZoom(const Frame& f, bool& zoomed);
  void StepMove(const Frame& f, bool zoomed, double altitude);
  void StepTurn(const Frame& f);
  void StepOrbit(const Frame& f);
  void StepPanner(const Frame& f);
  void StepPitchSlider(const Frame& f);
  void SampleMomentum(const Frame& f);
  // The ground under a pixel of the parent (longitude, latitude in radians,
  // altitude in metres); false for sky.
  bool PickGround(Vector2<int> pixel, Vector3<double>& out) const;
  double GroundAt(double longitude, double latitude) const;
};
