/*
 * Keeps a current and a previous state for the keyboard, mouse and accelerometer and answers reads
 * by primitive number. Input::Init creates the devices and fills the lists that the index getters
 * read. Each Get maps its own range of primitives onto stored state and gives (0, 0) for a number
 * it does not serve.
 */
#include "framework/framework/input/input.h"

#include "framework/core/global.h"

InputAbstractionLayer _input_layer;

// A null name becomes an empty string, since building a string from null is undefined.
InputDevice::InputDevice(const char* name, int kind) : m_name(name ? name : ""), m_kind(kind) {}
InputDevice::~InputDevice() = default;

// ---- keyboard ----

Keyboard::Keyboard(const char* name) : InputDevice(name, kKeyboard), m_current(8192, 0), m_previous(8192, 0) {}

InputDevice::Value Keyboard::Get(unsigned p) {
  // This test must come before the subtraction, because an unsigned p below 16 would wrap to a
  // huge bit number.
  if (p < kFirst || p > kLast) return Value(0, 0);
  unsigned bit = p - kFirst;
  // Primitive 29 is bit 13, so it reads bit 5 of byte 1.
  auto read = [bit](const qm::vector<uint8_t>& set) { return (set[bit / 8] >> (bit % 8)) & 1 ? 1.0 : 0.0; };
  return Value(read(m_current), read(m_previous));
}

void Keyboard::SetKey(unsigned bit, bool down, bool previous) {
  qm::vector<uint8_t>& set = previous ? m_previous : m_current;
  // The sets hold bits 0 to 65535; a higher bit is ignored rather than written past the end.
  if (bit / 8 >= set.size()) return;
  if (down) {
    set[bit / 8] |= uint8_t(1u << (bit % 8));
  } else {
    set[bit / 8] &= uint8_t(~(1u << (bit % 8)));
  }
}

// ---- mouse ----

Mouse::Mouse(const char* name) : InputDevice(name, kMouse) {}

void Mouse::Update() {
  // The old state has to be saved before the new one is copied in, or a button press would never
  // show as a change. With no mouse_pos both states end up equal.
  previous = current;
  if (global::mouse_pos) current = *global::mouse_pos;
}

InputDevice::Value Mouse::Get(unsigned p) {
  switch (p) {
    case 2:
      // Axes put the same value in both halves, so an axis never shows a change between previous
      // and current.
      return Value(current.absolute_x, current.absolute_x);
    case 3:
      return Value(current.absolute_y, current.absolute_y);
    case 4:
      return Value(current.absolute_z, current.absolute_z);
    case 5:
      return Value(current.relative_x, current.relative_x);
    case 6:
      return Value(current.relative_y, current.relative_y);
    case 7:
      return Value(current.relative_z, current.relative_z);
    default:
      break;
  }
  // Buttons 0 to 6; mouse_7 (15) reads nothing.
  if (p >= 8 && p <= 14) {
    unsigned bit = p - 8;
    return Value((current.buttons >> bit) & 1 ? 1.0 : 0.0, (previous.buttons >> bit) & 1 ? 1.0 : 0.0);
  }
  return Value(0, 0);
}

// ---- accelerometer ----

Accelerometer::Accelerometer(const char* name) : InputDevice(name, kAccelerometer) { accelerometer::Connect(this); }

// Undoes the constructor's Connect, so the object is disconnected before its storage goes.
Accelerometer::~Accelerometer() { accelerometer::Disconnect(this); }

InputDevice::Value Accelerometer::Get(unsigned p) {
  switch (p) {
    case kX:
      return Value(m_current.x, m_previous.x);
    case kY:
      return Value(m_current.y, m_previous.y);
    case kZ:
      return Value(m_current.z, m_previous.z);
    default:
      return Value(0, 0);
  }
}

void Accelerometer::OnReading(double x, double y, double z) {
  // The shift happens per reading, not per frame.
  m_previous = m_current;
  m_current = Vector3<float>(float(x), float(y), float(z));
}

// ---- input system ----

Input::~Input() {
  // The lists own the devices. m_keyboard and m_mouse point at entries of these lists and must not
  // be deleted as well.
  for (InputDevice* d : m_keyboards) delete d;
  for (InputDevice* d : m_mice) delete d;
  for (InputDevice* d : m_accelerometers) delete d;
}

void Input::Init(IWindow* window) {
  m_window = window;
  // Without a window no device is made, so the counts stay 0 and the getters give null. Each call
  // with a window adds another set of devices.
  if (!window) return;
  m_mouse = new Mouse("default");
  m_keyboard = new Keyboard("default");
  m_mice.push_back(m_mouse);
  m_keyboards.push_back(m_keyboard);
  m_accelerometers.push_back(new Accelerometer("default"));
}

void Input::BeginFrame() {
  // No joysticks exist on this platform, so there is nothing to combine.
  for (InputDevice* j : m_joysticks) j->Update();
  // A copy taken once here keeps GetDesktopPosition steady until the next BeginFrame.
  m_desktop_pos = Position{_input_layer.mouse.desktop_x, _input_layer.mouse.desktop_y};
}

void Input::EndFrame() {
  for (InputDevice* k : m_keyboards) k->Update();
}
