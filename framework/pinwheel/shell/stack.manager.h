#pragma once
// Makes the imagery stacks the configuration names ("iphone.stack0" to
// "iphone.stack3") the tile server's active ones. Main thread, when the
// coverage map has arrived. Owns the stack arrays' proxies; the server's
// proxy belongs to the engine.
#include <memory>
#include <string>

#include "framework/pinwheel/shell/qm.complex.object.h"

class QmStackManager {
 public:
  explicit QmStackManager(QmComplexObject* server);
  // The stack array's proxy, or null for a name the server does not know.
  std::unique_ptr<QmComplexObject> GetStack(const std::string& name);
  void SetActiveImagery(unsigned slot, QmComplexObject& stack);
  // A per-frame hook with the camera's altitude; nothing depends on it yet.
  void UpdateAltitude(double) {}
  // The stack active in a slot (null when the slot was left unset).
  QmComplexObject* Stack(unsigned slot) { return slot < 4 ? m_stacks[slot].get() : nullptr; }

 private:
  QmComplexObject* m_server;
  std::unique_ptr<QmComplexObject> m_stacks[4];
};
