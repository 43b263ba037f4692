#pragma once
// The framework's input devices as the shell sees them. Main thread only.
// Every proxy owns its object's proxy; the getters hand out new proxies the
// caller owns, or null when the framework has no such device.
#include <memory>

#include "framework/pinwheel/shell/qm.api.h"

class QmInputDevice {
 public:
  virtual ~QmInputDevice() = default;
  QmComplexObject* Object() { return m_device.get(); }

 protected:
  QmInputDevice(QmComplexObject& manager, const char* getter, unsigned index);
  std::unique_ptr<QmComplexObject> m_device;
};

class QmKeyboard : public QmInputDevice {
 public:
  QmKeyboard(QmComplexObject& manager, unsigned index) : QmInputDevice(manager, "getKeyboard", index) {}
};

class QmMouse : public QmInputDevice {
 public:
  QmMouse(QmComplexObject& manager, unsigned index) : QmInputDevice(manager, "getMouse", index) {}
};

struct QmAccelValue {
  double x, y, z;
};

class QmAccel : public QmInputDevice {
 public:
  QmAccel(QmComplexObject& manager, unsigned index) : QmInputDevice(manager, "getAccelerometer", index) {}
  // One input primitive's value; 0 when the device gives none.
  double GetValue(unsigned primitive, double deadZone);
  // The three axes (the primitives 167, 168 and 169), without a dead zone.
  QmAccelValue Read();
  // Whether a new reading arrived since the device's last frame.
  bool Changed();
};

class QmInputManager {
 public:
  explicit QmInputManager(QmApi* api);
  QmAccel* GetAccelerometer(unsigned index);
  QmMouse* GetMouse(unsigned index);
  QmKeyboard* GetKeyboard(unsigned index);
  QmComplexObject* Object() { return m_manager.get(); }

 private:
  bool HasDevice(const char* counter);
  std::unique_ptr<QmComplexObject> m_manager;
};
