#pragma once
// Whether another frame would show something the last one did not. The
// driver of the framework's non-continuous run mode asks before each frame,
// so a settled globe renders nothing and asks the tile server for nothing.
// Main thread only.
#include <cstdint>

#include "framework/generic/math/vector.h"

class Planet;

class FrameWatch {
 public:
  // Around the planet's update (the server's finished loads complete there):
  // the free load slots before and after.
  void AfterUpdate(unsigned free_before, unsigned free_after);
  // Around the planet's render: the pose (radians, earth radii) and the sun
  // (degrees) drawn, and the free load slots before and after the frame's
  // requests.
  void AfterRender(const Vector3<double>& lla, const Vector3<double>& hpr, const Vector2<double>& sun,
                   unsigned free_before, unsigned free_after);
  // Why the next frame is wanted. A frame that would only wait for tiles in
  // flight shows something new when one of them arrives; anything else
  // changes with every tick.
  enum Need { kSettled = 0, kTiles = 1, kChange = 2 };
  // A frame is wanted while the camera or the sun moved since the last
  // frame, a drawn node's imagery or a label is still fading, a pick waits
  // or the layer manager has a load to queue (kChange), or the stacks are
  // not yet current, loads are in flight or completed in the last frame
  // (kTiles). (Quillmoor::FrameNeed also asks the navigation overlay.)
  Need Why(const Planet* planet, const Vector3<double>* lla, const Vector3<double>* hpr, const Vector2<double>& sun,
           bool picks_queued) const;
  bool Wanted(const Planet* planet, const Vector3<double>* lla, const Vector3<double>* hpr,
              const Vector2<double>& sun, bool picks_queued) const {
    return Why(planet, lla, hpr, sun, picks_queued) != kSettled;
  }

  // The scene graph's change count as a frame began to draw it.
  void SceneDrawn(uint64_t changes) { m_scene_changes = changes; }
  // The scene changed since its last frame, or a pick waits for one.
  bool SceneWanted(uint64_t changes, bool pick_pending) const {
    return pick_pending || changes != m_scene_changes;
  }

  unsigned m_frames = 0;    // frames the planet was rendered in
  unsigned m_requests = 0;  // load slots taken by those frames' requests

 private:
  bool m_drawn = false;
  bool m_completed = false;  // loads completed in the last update
  Vector3<double> m_lla{0, 0, 0}, m_hpr{0, 0, 0};
  Vector2<double> m_sun{0, 0};
  uint64_t m_scene_changes = 0;
};
