#pragma once
// Scripting classes over the input system: qmInputManager (device counts,
// names, device objects, the primitive-name table) and qmInput (one device's
// values, changes and per-primitive events).
#include "framework/core/api/qmclass.h"

class InputDevice;
class qmAPIContext;

class qmInputManager : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmInputManager() : qmClass(classTag) {}

  bool getKeyboardCount(qmAPIContext* ctx);
  bool getMouseCount(qmAPIContext* ctx);
  bool getJoystickCount(qmAPIContext* ctx);
  bool getWiiRemoteCount(qmAPIContext* ctx);
  bool getAccelerometerCount(qmAPIContext* ctx);
  bool getKeyboardName(qmAPIContext* ctx, unsigned index);
  bool getMouseName(qmAPIContext* ctx, unsigned index);
  bool getJoystickName(qmAPIContext* ctx, unsigned index);
  bool getWiiRemoteName(qmAPIContext* ctx, unsigned index);
  bool getAccelerometerName(qmAPIContext* ctx, unsigned index);
  bool getKeyboard(qmAPIContext* ctx, unsigned index);
  bool getMouse(qmAPIContext* ctx, unsigned index);
  bool getJoystick(qmAPIContext* ctx, unsigned index);
  bool getWiiRemote(qmAPIContext* ctx, unsigned index);
  bool getAccelerometer(qmAPIContext* ctx, unsigned index);
  bool getConstantCount(qmAPIContext* ctx);
  bool getConstantName(qmAPIContext* ctx, unsigned index);
};

class qmInput : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmInput() : qmClass(classTag) {}

  bool getDeviceName(qmAPIContext* ctx);
  bool isOn(qmAPIContext* ctx, unsigned primitive);
  bool isOff(qmAPIContext* ctx, unsigned primitive);
  bool changedToOn(qmAPIContext* ctx, unsigned primitive);
  bool changedToOff(qmAPIContext* ctx, unsigned primitive);
  bool changed(qmAPIContext* ctx, unsigned primitive);
  bool value(qmAPIContext* ctx, unsigned primitive, double dead_zone);
  bool read(qmAPIContext* ctx);
  bool subscribe(qmAPIContext* ctx, unsigned primitive, unsigned priority, unsigned function, unsigned user_value);

  InputDevice* device = nullptr;  // not owned; devices live to the process end
};

// The dead-zone rule of "value": within the zone 0, outside it stretched so
// that 1 still reads 1; the result lies in [-1, 1].
double InputDeadZone(double value, double dead_zone);

// Allocates global::mouse_pos and registers both classes.
void input_api_init();
