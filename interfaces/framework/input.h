#pragma once
// The input system: devices of each kind that answer, for any input
// primitive (an index 0 to 181, named by the input-name table), their
// current and previous value.
//
// Main thread only (the frame's update reads and advances the devices). The
// system keeps the input object in global::input and owns it; the devices
// the Get* calls return belong to it and live until its shutdown (null past
// the count).
#include <cstdint>
#include <utility>

#include "framework/generic/containers.h"
#include "interfaces/resource.h"

class IWindow;
namespace core {
class Event;
}

typedef unsigned InputPrimitiveName;
const unsigned kInputPrimitiveCount = 182;

// Pointer state as a platform's event handling fills it.
struct MouseState {
  int32_t buttons = 0;  // bit i while button i is down
  int32_t desktop_x = 0, desktop_y = 0;
  int32_t relative_x = 0, relative_y = 0, relative_z = 0;
  int32_t absolute_x = 0, absolute_y = 0, absolute_z = 0;
};

class InputDevice {
 public:
  enum Kind { kKeyboard = 0, kMouse = 1, kAccelerometer = 4 };
  typedef std::pair<double, double> Value;  // current, previous

  InputDevice(const char* name, int kind);
  virtual ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  virtual void Update() {}
  virtual const char* Read() { return nullptr; }
  virtual Value Get(unsigned /*primitive*/) { return Value(0, 0); }

  const char* GetName() const { return m_name.c_str(); }
  int GetKind() const { return m_kind; }
  // Per-primitive events, made on demand by the scripting class.
  qm::map<InputPrimitiveName, core::Event*> events;

 private:
  qm::string m_name;
  int m_kind;
};

class IInput : public IResource {
 public:
  struct Position {
    int x, y;
  };
  virtual void Init(IWindow* window) = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual Position GetDesktopPosition() = 0;
  virtual InputDevice* GetKeyboard(unsigned index) = 0;
  virtual InputDevice* GetMouse(unsigned index) = 0;
  virtual InputDevice* GetJoystick(unsigned index) = 0;
  virtual InputDevice* GetWiiRemote(unsigned index) = 0;
  virtual InputDevice* GetAccelerometer(unsigned index) = 0;
  virtual unsigned GetKeyboardCount() = 0;
  virtual unsigned GetMouseCount() = 0;
  virtual unsigned GetJoystickCount() = 0;
  virtual unsigned GetWiiRemoteCount() = 0;
  virtual unsigned GetAccelerometerCount() = 0;
};
