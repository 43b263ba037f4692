// The capability probe behind the program's "glcaps" mode: binds a device to
// the current context and reports what it logs and which extensions it found.
#include <string>

#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/system/memory.h"
#include "framework/framework/framework.capi.h"
#include "framework/framework/opengl/opengl.h"

namespace {

struct Listener {
  void (*each)(const char*, void*) = nullptr;
  void* user = nullptr;
};
Listener g_listener;

void Forward(handle::Handle, CallbackMap& payload) {
  if (!g_listener.each || std::string(payload["src"].text()) != "opengl") return;
  std::string line = payload["msg"].text();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  g_listener.each(line.c_str(), g_listener.user);
}

}  // namespace

extern "C" int qmProbeOpenGL(void (*each)(const char* line, void* user), void* user) {
  if (!global::opengl_context || !each) return 0;
  g_listener = {each, user};
  global::event_mgr->Subscribe("Debug.Log", Callback(&Forward, handle::Handle()), 0);
  opengl::OpenGL* device = mem::make<opengl::OpenGL>();
  global::gl = device;
  // Until the window lands the probe stands in for it: binding only tests
  // the window for null on this platform.
  static char stand_in_window;
  device->Bind(reinterpret_cast<IWindow*>(&stand_in_window));
  g_listener = Listener();
  const opengl::DeviceCaps& caps = *static_cast<opengl::DeviceCaps*>(device->GetDeviceCaps());
  for (const qm::string& extension : caps.m_extensions) each(("extension: " + extension).c_str(), user);
  return 1;
}
