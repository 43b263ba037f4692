/*
 * Connects the platform code to the running engine: it steps the engine, asks for frames,
 * publishes touches, feeds in gravity, and reads out labels, layer names and network counts.
 */
#include "framework/pinwheel/platform/shell.engine.h"

#include "framework/core/api/context.methods.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/shell/app.driver.h"
#include "interfaces/localserver.h"
#include "quillmoor/client/globe.view.capi.h"

namespace platform {

// Reading empties the widget's buffer, so a label is handed over once and a call with nothing
// pending returns an empty string.
std::string ShellEngine::TakePendingLabel() {
  std::vector<uint8_t>& pending = Widget()->PendingLabel();
  std::string label(pending.begin(), pending.end());
  pending.clear();
  return label;
}

unsigned ShellEngine::NetworkCount() {
  const ILocalServer* server = global::local_server;
  return server ? server->GetIncomingCount() + server->GetRequestCount() + server->GetOutgoingCount() : 0;
}

bool ShellEngine::FrameWanted() { return Widget()->FrameWanted() || qmGlobeFrameWanted() != 0; }

void ShellEngine::RequestFrame() { m_engine->Framework()->Send("update"); }

void ShellEngine::RunOnce() {
  if (m_wait_for_tiles) shell::AwaitTilesIfOnlyThemWanted(*m_engine);
  m_engine->RunOnce();
  // Flushed after the engine's turn, so objects autoreleased during it do not pile up from one
  // turn to the next.
  QmApi& api = *m_engine->GetApi();
  api.Caller()->Call(api.Context(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, {});
}

void ShellEngine::Publish(const TouchEvent& event) {
  CallbackMap payload = event.payload;
  global::event_mgr->Publish(event.name, payload);
}

void ShellEngine::Gravity(double x, double y, double z) {
  // Due at once, and handed to the device now rather than after the next
  // frame: a script's settle that follows must already see it.
  accelerometer::UseQueue({accelerometer::Reading{-1e9, x, y, z}});
  accelerometer::PumpDue();
}

std::string ShellEngine::LayerName(int index, int group) {
  std::string name;
  m_engine->GetLayerName(group, index, name);
  return name;
}

bool ShellEngine::Shot(const std::string& path) {
  // The frame is requested and run before the PNG is written, so that the picture can show changes
  // made just before the call.
  RequestFrame();
  RunOnce();
  return qmGlobeWritePng(path.c_str()) != 0;
}

}  // namespace platform
