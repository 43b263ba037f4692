/*
 * Looks up the configured stack names on the tile server and activates each stack it finds in its
 * slot.
 */
#include "framework/pinwheel/shell/stack.manager.h"

#include "framework/core/global.h"
#include "interfaces/resource.h"
#include "framework/pinwheel/shell/proxy.calls.h"

QmStackManager::QmStackManager(QmComplexObject* server) : m_server(server) {
  for (unsigned slot = 0; slot < 4; ++slot) {
    const std::string name = global::rscmgr->GetGlobal("iphone.stack" + std::to_string(slot)).c_str();
    if (!name.empty()) m_stacks[slot] = GetStack(name);
  }
  // Imagery and terrain first.
  for (unsigned slot : {0u, 3u, 1u, 2u})
    if (m_stacks[slot]) SetActiveImagery(slot, *m_stacks[slot]);
}

std::unique_ptr<QmComplexObject> QmStackManager::GetStack(const std::string& name) {
  if (!m_server) return nullptr;
  return shell::CallForObject(*m_server, "getStack", {QmSimpleObject(name)});
}

// m_server must not be null here; the constructor keeps to this because GetStack yields no stack
// without a server.
void QmStackManager::SetActiveImagery(unsigned slot, QmComplexObject& stack) {
  m_server->Send("setActiveImagery", {QmSimpleObject(slot), QmSimpleObject(stack.GetObjectID())});
}
