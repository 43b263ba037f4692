/*
 * Reaches input devices through calls by name on one manager object. A getter first asks the
 * manager for its device count and builds a proxy only if there is one; the proxy's constructor
 * then fetches the device by index. Readings are fetched from the device on every call, with
 * nothing cached here.
 */
#include "framework/pinwheel/shell/input.proxies.h"

#include "framework/pinwheel/shell/proxy.calls.h"

QmInputDevice::QmInputDevice(QmComplexObject& manager, const char* getter, unsigned index)
    : m_device(shell::CallForObject(manager, getter, {QmSimpleObject(index)})) {}

double QmAccel::GetValue(unsigned primitive, double deadZone) {
  double value = 0;
  if (!m_device || !shell::CallForNumber(*m_device, "value", {QmSimpleObject(primitive), QmSimpleObject(deadZone)}, value))
    return 0;
  // A failed read and a true zero look the same to the caller.
  return value;
}

bool QmAccel::Changed() {
  for (unsigned primitive : {167u, 168u, 169u}) {
    double changed = 0;
    // A failed call counts as unchanged, and the first changed axis ends the loop.
    if (m_device && shell::CallForNumber(*m_device, "changed", {QmSimpleObject(primitive)}, changed) && changed != 0)
      return true;
  }
  return false;
}

QmAccelValue QmAccel::Read() { return {GetValue(167, 0), GetValue(168, 0), GetValue(169, 0)}; }

QmInputManager::QmInputManager(QmApi* api) : m_manager(api->NewObject("qmInputManager")) {}

bool QmInputManager::HasDevice(const char* counter) {
  double count = 0;
  // A count that cannot be read is treated as no device.
  return m_manager && shell::CallForNumber(*m_manager, counter, {}, count) && count >= 1;
}

QmAccel* QmInputManager::GetAccelerometer(unsigned index) {
  return HasDevice("getAccelerometerCount") ? new QmAccel(*m_manager, index) : nullptr;
}

QmMouse* QmInputManager::GetMouse(unsigned index) {
  return HasDevice("getMouseCount") ? new QmMouse(*m_manager, index) : nullptr;
}

QmKeyboard* QmInputManager::GetKeyboard(unsigned index) {
  return HasDevice("getKeyboardCount") ? new QmKeyboard(*m_manager, index) : nullptr;
}
