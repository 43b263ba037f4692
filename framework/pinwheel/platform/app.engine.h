#pragma once
// What the application delegate needs of the engine and its globe
// controller, so that the delegate's rules can be driven without a GL
// context. The shell's engine implements it for the program. Main thread
// only; the delegate does not own it.
#include <string>

#include "framework/pinwheel/platform/touch.payload.h"
#include "framework/pinwheel/platform/view.change.h"

namespace platform {

class AppEngine {
 public:
  virtual ~AppEngine() = default;

  // The controller's pending label (the opened label's bytes and a NUL),
  // taken: the controller's copy is emptied.
  virtual std::string TakePendingLabel() = 0;
  virtual bool CanChangeCameraMode() = 0;
  virtual int GetCameraMode() = 0;
  virtual void FlyToCurrLoc() = 0;
  virtual void ToggleCameraMode() = 0;
  // A location fix: longitude, latitude (degrees); the altitude is given as
  // +infinity (not known to the controller).
  virtual void SetCurrLoc(double lon, double lat, double alt) = 0;
  // Ends every touch in progress.
  virtual void OnLostInput() = 0;
  // The local server's incoming, requested and outgoing counts, summed.
  virtual unsigned NetworkCount() = 0;
  // Whether the client or the controller wants a frame.
  virtual bool FrameWanted() = 0;
  // Asks the framework for a frame at the next run ("update").
  virtual void RequestFrame() = 0;
  // One framework run ("runOnce"), then one flush of the main thread's pool.
  virtual void RunOnce() = 0;
  // Publishes a touch event through the event manager.
  virtual void Publish(const TouchEvent& event) = 0;
  // A gravity reading for the framework's accelerometer (g units).
  virtual void Gravity(double x, double y, double z) = 0;
  // The engine's layer container; null while there is none.
  virtual LayerControl* Layers() = 0;
};

}  // namespace platform
