/*
 * Exposes the input devices to scripts through two classes. The manager looks devices up by index
 * in global::input and answers with counts, names or a new qmInput object over one device. That
 * object reads the device's values for a numbered primitive, or ties a script function to the
 * primitive's event. Failures go back through the context's setError, except for getConstantName,
 * which just returns false. input_api_init registers both classes.
 */
#include "framework/framework/input/input.api.h"

#include <cmath>

#include "framework/core/api/api.lock.h"
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "framework/framework/api.helpers.h"
#include "framework/framework/input/input.names.h"
#include "interfaces/framework/input.h"

unsigned qmInputManager::classTag = 0;
// Device creates its qmInput objects by this tag.
unsigned qmInput::classTag = 0;

namespace {

const char kInvalidDevice[] = "Invalid device number";
const char kNoDevice[] = "Device has not been initialized.";
const char kInvalidPrimitive[] = "Invalid input primitive";

qmClass* qmInputManager_alloc() { return mem::pool_new<qmInputManager>(); }
qmClass* qmInput_alloc() { return mem::pool_new<qmInput>(); }

// Takes the IInput getter as a member pointer, so one null check on global::input serves all five
// device kinds; without an input object the count is 0.
unsigned Count(unsigned (IInput::*count)()) { return global::input ? (global::input->*count)() : 0; }

// Unlike Device, a missing device is an error here, because there is no name to return.
bool Name(qmAPIContext* ctx, InputDevice* (IInput::*get)(unsigned), unsigned index) {
  InputDevice* device = global::input ? (global::input->*get)(index) : nullptr;
  if (!device) return ctx->setError(kInvalidDevice);
  return ctx->setStringResult(device->GetName());
}

// A new qmInput over the device (null when there is none; not an error).
bool Device(qmAPIContext* ctx, InputDevice* (IInput::*get)(unsigned), unsigned index) {
  qmInput* object = static_cast<qmInput*>(qmAPIinstantiateClass(qmInput::classTag));
  if (!object) return ctx->setError("Out of memory");
  // A null device is stored as it is; every method of the object then answers with kNoDevice, so a
  // script learns of the missing device on first use.
  object->device = global::input ? (global::input->*get)(index) : nullptr;
  return ctx->setObjectResult(object, true);
}

// The event "Input.<device>.<primitive>", made once per device and primitive.
core::Event* PrimitiveEvent(InputDevice* device, unsigned primitive) {
  // The cache sits on the device itself, so repeated subscriptions skip building the name and
  // asking the event manager.
  auto found = device->events.find(primitive);
  if (found != device->events.end()) return found->second;
  // primitive indexes the name table unchecked here; subscribe has already refused values of
  // kInputPrimitiveCount and above.
  qm::string name =
      core::FormattedString::Build("Input.%s.%s", device->GetName(), InputPrimitiveStringNames[primitive]);
  core::Event* event = global::event_mgr->GetEvent(name.c_str());
  device->events[primitive] = event;
  return event;
}

}  // namespace

// Cuts out the range within d of zero and stretches the rest so that full deflection stays 1. With
// d = 0.2 the scale is 1.25: 0.6 becomes 1.25 * 0.4 = 0.5, -0.6 becomes -0.5, and 0.1 becomes
// -0.125, which the sign checks turn into 0.
double InputDeadZone(double v, double d) {
  double r;
  if (d >= 0 && d < 1) {
    double s = 1 / (1 - d);
    r = v > 0 ? s * (v - d) : s * (v + d);
  } else {
    // A dead zone outside [0, 1) only shifts the value, since the scale would divide by zero at 1
    // and be negative above it.
    r = v > 0 ? v - d : v + d;
  }
  // A result that crossed zero lay inside the dead zone and becomes 0. The tests are negated so
  // that a NaN result, as from a NaN dead zone, also ends as 0.
  if (v > 0 && !(r >= 0)) r = 0;
  if (v <= 0 && !(r < 0)) r = 0;
  // Values beyond full deflection are cut to the range -1 to 1: 3 with a dead zone of 0.2 gives
  // 3.5, then 1.
  return std::fmin(std::fmax(r, -1.0), 1.0);
}

// ---- qmInputManager ----

bool qmInputManager::getKeyboardCount(qmAPIContext* ctx) {
  return ctx->setIntegerResult(Count(&IInput::GetKeyboardCount));
}
bool qmInputManager::getMouseCount(qmAPIContext* ctx) { return ctx->setIntegerResult(Count(&IInput::GetMouseCount)); }
bool qmInputManager::getJoystickCount(qmAPIContext* ctx) {
  return ctx->setIntegerResult(Count(&IInput::GetJoystickCount));
}
bool qmInputManager::getWiiRemoteCount(qmAPIContext* ctx) {
  return ctx->setIntegerResult(Count(&IInput::GetWiiRemoteCount));
}
bool qmInputManager::getAccelerometerCount(qmAPIContext* ctx) {
  return ctx->setIntegerResult(Count(&IInput::GetAccelerometerCount));
}
bool qmInputManager::getKeyboardName(qmAPIContext* ctx, unsigned i) { return Name(ctx, &IInput::GetKeyboard, i); }
bool qmInputManager::getMouseName(qmAPIContext* ctx, unsigned i) { return Name(ctx, &IInput::GetMouse, i); }
bool qmInputManager::getJoystickName(qmAPIContext* ctx, unsigned i) { return Name(ctx, &IInput::GetJoystick, i); }
bool qmInputManager::getWiiRemoteName(qmAPIContext* ctx, unsigned i) { return Name(ctx, &IInput::GetWiiRemote, i); }
bool qmInputManager::getAccelerometerName(qmAPIContext* ctx, unsigned i) {
  return Name(ctx, &IInput::GetAccelerometer, i);
}
bool qmInputManager::getKeyboard(qmAPIContext* ctx, unsigned i) { return Device(ctx, &IInput::GetKeyboard, i); }
bool qmInputManager::getMouse(qmAPIContext* ctx, unsigned i) { return Device(ctx, &IInput::GetMouse, i); }
bool qmInputManager::getJoystick(qmAPIContext* ctx, unsigned i) { return Device(ctx, &IInput::GetJoystick, i); }
bool qmInputManager::getWiiRemote(qmAPIContext* ctx, unsigned i) { return Device(ctx, &IInput::GetWiiRemote, i); }
bool qmInputManager::getAccelerometer(qmAPIContext* ctx, unsigned i) {
  return Device(ctx, &IInput::GetAccelerometer, i);
}
bool qmInputManager::getConstantCount(qmAPIContext* ctx) { return ctx->setIntegerResult(kInputPrimitiveCount); }
bool qmInputManager::getConstantName(qmAPIContext* ctx, unsigned index) {
  if (index >= kInputPrimitiveCount) return false;  // no message, as callers expect
  return ctx->setStringResult(InputPrimitiveStringNames[index]);
}

// ---- qmInput ----

#define QM_INPUT_DEVICE() \
  if (!device) return ctx->setError(kNoDevice)
// Indices past the name table are refused before any device or table reads them.
#define QM_INPUT_PRIMITIVE(p) \
  if ((p) >= kInputPrimitiveCount) return ctx->setError(kInvalidPrimitive)

bool qmInput::getDeviceName(qmAPIContext* ctx) {
  // The macros hide a return. This one has to come before any use of device, which is null when
  // the lookup found nothing.
  QM_INPUT_DEVICE();
  return ctx->setStringResult(device->GetName());
}

// Any value other than exactly 0 counts as on, negative ones included; isOff is the exact
// opposite.
bool qmInput::isOn(qmAPIContext* ctx, unsigned p) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  return ctx->setIntegerResult(device->Get(p).first != 0.0 ? 1 : 0);
}

bool qmInput::isOff(qmAPIContext* ctx, unsigned p) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  return ctx->setIntegerResult(device->Get(p).first == 0.0 ? 1 : 0);
}

// Get returns a pair: first is the current value, second the one it is compared with. Only a
// difference and a non-zero current value are asked for, so going from 0.5 to 1 reports 1 just as
// going from 0 to 1 does.
bool qmInput::changedToOn(qmAPIContext* ctx, unsigned p) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  InputDevice::Value v = device->Get(p);
  return ctx->setIntegerResult(v.first - v.second != 0.0 && v.first != 0.0 ? 1 : 0);
}

// Here the current value must be exactly 0, so an axis falling from 1 to 0.1 does not count as
// switched off.
bool qmInput::changedToOff(qmAPIContext* ctx, unsigned p) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  InputDevice::Value v = device->Get(p);
  return ctx->setIntegerResult(v.first - v.second != 0.0 && v.first == 0.0 ? 1 : 0);
}

bool qmInput::changed(qmAPIContext* ctx, unsigned p) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  InputDevice::Value v = device->Get(p);
  // Compared without tolerance: the smallest movement of an analogue value counts as a change.
  return ctx->setIntegerResult(v.first - v.second != 0.0 ? 1 : 0);
}

bool qmInput::value(qmAPIContext* ctx, unsigned p, double dead_zone) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  double current = device->Get(p).first;
  // A zero dead zone bypasses InputDeadZone and with it the clamp, so a raw value of 3 comes back
  // as 3.
  return ctx->setFloatingResult(dead_zone == 0.0 ? current : InputDeadZone(current, dead_zone));
}

bool qmInput::read(qmAPIContext* ctx) {
  QM_INPUT_DEVICE();
  const char* text = device->Read();
  // A null from the device becomes an empty string, so the script sees no error when there is
  // nothing to read.
  return ctx->setStringResult(text ? text : "");
}

// Wraps the script function, context and user value in a callback object and subscribes it to the
// primitive's event; CallScriptCallback receives that object through the handle. Both index checks
// come first, as PrimitiveEvent relies on them.
bool qmInput::subscribe(qmAPIContext* ctx, unsigned p, unsigned priority, unsigned function, unsigned user_value) {
  QM_INPUT_DEVICE();
  QM_INPUT_PRIMITIVE(p);
  core::Event* event = PrimitiveEvent(device, p);
  // The function word is a pointer token; the callback lives to the process
  // end, so the token is never dropped.
  qmCallback* callback = mem::pool_new<qmCallback>();
  callback->setInfo(reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(function)), ctx, user_value);
  // The handle below carries the callback as a plain pointer; this reference, which nothing here
  // gives back, keeps it valid whenever the event fires.
  callback->retain();
  handle::Handle user;
  user.ptr = callback;
  AutoApiUnlock unlock;  // never wait for an event's lock while holding the API lock
  // Each call makes a new callback, so subscribing the same function twice passes two separate
  // callbacks to the event.
  event->Subscribe(Callback(&framework::CallScriptCallback, user), static_cast<int>(priority));
  // Joysticks (none on this platform) would also subscribe on the combined one.
  return true;
}

// Each script method defined above has its line here; a new one needs its own as well.
void qmInputManager::InitializeClass() {
  QM_METHOD(qmInputManager, getKeyboardCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getMouseCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getJoystickCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getWiiRemoteCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getAccelerometerCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getKeyboardName, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getMouseName, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getJoystickName, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getWiiRemoteName, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getAccelerometerName, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getKeyboard, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getMouse, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getJoystick, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getWiiRemote, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getAccelerometer, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getConstantCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmInputManager, getConstantName, qmReturnNone, nullptr, "");
}

void qmInput::InitializeClass() {
  QM_METHOD(qmInput, getDeviceName, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, isOn, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, isOff, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, changedToOn, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, changedToOff, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, changed, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, value, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, read, qmReturnNone, nullptr, "");
  QM_METHOD(qmInput, subscribe, qmReturnNone, nullptr, "");
}

void input_api_init() {
  // An existing mouse state is kept, so anything already holding the pointer goes on seeing the
  // same object.
  if (!global::mouse_pos) global::mouse_pos = new MouseState();
  // Class ids follow the order of registration, so swapping these two lines would swap the ids of
  // the classes.
  qmRegisterClass<qmInputManager>("qmInputManager", &qmInputManager_alloc);
  qmRegisterClass<qmInput>("qmInput", &qmInput_alloc);
}
