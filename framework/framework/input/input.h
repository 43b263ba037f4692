#pragma once
// The input system of this platform: one keyboard, one mouse and one
// accelerometer, all named "default". Only the accelerometer receives data
// (from an AccelerometerSource); keyboard and mouse read the input layer,
// which nothing fills here.
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/generic/math/vector.h"
#include "interfaces/framework/input.h"

// The platform-neutral state a platform's event handling fills.
struct InputAbstractionLayer {
  static const unsigned kKeys = 65536;
  uint8_t keys[kKeys] = {};
  MouseState mouse;
};
extern InputAbstractionLayer _input_layer;

class Keyboard : public InputDevice {
 public:
  static const unsigned kFirst = 16, kLast = 118;
  explicit Keyboard(const char* name);
  Value Get(unsigned primitive) override;
  // Bit i stands for primitive 16 + i.
  void SetKey(unsigned bit, bool down, bool previous);

 private:
  qm::vector<uint8_t> m_current, m_previous;  // 65536 bits each
};

class Mouse : public InputDevice {
 public:
  explicit Mouse(const char* name);
  void Update() override;
  Value Get(unsigned primitive) override;
  MouseState current, previous;
};

class Accelerometer : public InputDevice, public AccelerometerSink {
 public:
  static const unsigned kX = 167, kY = 168, kZ = 169;
  explicit Accelerometer(const char* name);
  ~Accelerometer() override;
  Value Get(unsigned primitive) override;
  // A reading in units of gravity: previous = current, current = reading.
  void OnReading(double x, double y, double z) override;

 private:
  Vector3<float> m_current, m_previous;
};

class Input : public IInput {
 public:
  Input() = default;
  ~Input() override;

  void Init(IWindow* window) override;
  void BeginFrame() override;
  void EndFrame() override;
  Position GetDesktopPosition() override { return m_desktop_pos; }
  InputDevice* GetKeyboard(unsigned index) override { return At(m_keyboards, index); }
  InputDevice* GetMouse(unsigned index) override { return At(m_mice, index); }
  InputDevice* GetJoystick(unsigned index) override { return At(m_joysticks, index); }
  InputDevice* GetWiiRemote(unsigned) override { return nullptr; }
  InputDevice* GetAccelerometer(unsigned index) override { return At(m_accelerometers, index); }
  unsigned GetKeyboardCount() override { return unsigned(m_keyboards.size()); }
  unsigned GetMouseCount() override { return unsigned(m_mice.size()); }
  unsigned GetJoystickCount() override { return unsigned(m_joysticks.size()); }
  unsigned GetWiiRemoteCount() override { return 0; }
  unsigned GetAccelerometerCount() override { return unsigned(m_accelerometers.size()); }

 private:
  static InputDevice* At(const qm::vector<InputDevice*>& list, unsigned index) {
    return index < list.size() ? list[index] : nullptr;
  }
  Keyboard* m_keyboard = nullptr;
  Mouse* m_mouse = nullptr;
  IWindow* m_window = nullptr;
  qm::vector<InputDevice*> m_keyboards, m_mice, m_joysticks, m_accelerometers;
  Position m_desktop_pos{0, 0};
};
