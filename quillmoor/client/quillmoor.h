#pragma once
// The globe client object: the controller of the root widget. It owns the
// planet, sets each frame's camera up from the scene graph, clears the frame
// and converts between pixels and places on the globe. Main thread only.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/handle.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/window.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/client/frame.watch.h"

class IScreenQuery;
class IScreenQueryManager;

class Quillmoor : public IWidgetController {
 public:
  // Receives an asynchronous pick: the caller's handle and (longitude and
  // latitude in degrees, altitude in metres); +infinity when the pixel shows sky.
  typedef void (*PickCallback)(handle::Handle handle, const Vector3<double>& result);
  // Frees what a pick's handle holds when the pick is dropped unanswered.
  typedef void (*PickDiscard)(handle::Handle handle);

  // One queued asynchronous pick.
  struct tScrToWldAsync {
    Matrix44<double> matrix;  // inverse view x inverse projection when issued
    handle::Handle handle;
    Vector2<int> pixel;
    PickCallback callback = nullptr;
    PickDiscard discard = nullptr;
    IScreenQuery* query = nullptr;  // null until issued
    uint32_t depth = 0;             // the read-back word
    // Set when the pick is issued in a render: without depth read-back the
    // next update completes it by a ray cast with the matrix taken then.
    bool issued = false;
  };

  Quillmoor();
  ~Quillmoor() override;

  // IWidgetController
  bool Init(IWidget* widget) override;
  bool Update(bool inside, Vector2<int> pointer) override;
  void Render() override;

  // The rectangle every geometry service maps pixels with: the widget's, or
  // m_rect while there is no widget.
  AABR<int> GetRect() const;
  // Whether a rectangle has no area (the services then answer false).
  static bool IsEmpty(const AABR<int>& rect);

  // ---- geometry services (client.geometry.cpp) ----
  // The place seen at a pixel for a read-back depth: (longitude, latitude
  // in degrees, altitude in metres).
  Vector3<double> Pick(double depth, Vector2<int> pixel, const Matrix44<double>& m) const;
  // The ground under a pixel by a ray through the loaded terrain, m being
  // the inverse view-projection; +infinity in every component on a miss.
  Vector3<double> Pick(Vector2<int> pixel, const Matrix44<double>& m) const;
  // out = (longitude, latitude) in degrees where the pixel's ray meets the
  // sphere `altitude` metres above sea level.
  bool ScreenToWorld(Vector2<int> pixel, Vector2<double>& out, double altitude) const;
  // The callback runs once, after a later frame; a pick still pending when
  // the client goes is given to `discard` instead.
  void ScreenToWorldAsync(PickCallback callback, handle::Handle handle, const Vector2<int>& pixel,
                          PickDiscard discard = nullptr);
  // p = (longitude, latitude in radians, radius in earth units); false,
  // out untouched, outside the view.
  bool WorldToScreen(const Vector3<double>& p, Vector2<double>& out) const;
  bool WorldToScreen(const Vector3<double>& p, Vector2<int>& out) const;
  // The camera pose that keeps the grabbed point under the pixel.
  bool ComputeNewCoords(const Vector3<double>& position, const Vector3<double>& orientation,
                        const Vector2<double>& first_pixel, const Vector2<double>& pixel,
                        const Vector3<double>& grabbed, double wanted_heading, double search_width,
                        Vector3<double>& new_position, Vector3<double>& new_orientation);
  // The ground point under a pixel, or the horizon point in its direction.
  bool ComputeIntersectionOrTangentCoord(const Vector2<int>& pixel, Vector3<double>& out) const;
  // Issues the queued picks (the planet's render calls it after the surface).
  void ProcessScreenToWorld(const base::Camera& camera);
  // Completes the issued picks in queue order (Update calls it).
  void CompleteAsyncPicks();
  // Whether another frame would show something new, and why (frame.watch.cpp).
  bool FrameWanted() const;
  FrameWatch::Need FrameNeed() const;

  IWidget* m_widget = nullptr;
  base::Camera m_camera;
  Vector2<double> m_sun_position;   // degrees
  double m_ground_elevation = 0.0;  // metres, under the camera at the last render
  double m_frame_dt = 0.0;          // seconds
  AABR<int> m_rect;                 // all zero
  IScreenQueryManager* m_screen_query_mgr = nullptr;
  qm::deque<tScrToWldAsync> m_async_picks;
  FrameWatch m_frame_watch;
};
