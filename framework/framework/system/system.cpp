/*
 * Brings the framework up, runs its frames and takes it down again. Initialize prepares events,
 * window object and input, MakeWindow then creates the real window and the GL device, and Run
 * repeats RunOneFrame until an exit is requested, on the caller's thread or on the engine thread.
 * Each frame runs Update and Render with the API lock taken only where shared objects are touched.
 * Shutdown(int) merely requests the exit and may wait; the Shutdown without arguments does the
 * work on the thread that ran the loop.
 */
#include "framework/framework/system/system.h"

#include <cmath>
#include <cstdio>

#include "framework/core/api/api.lock.h"
#include "framework/core/debug/crash.handler.h"
#include "framework/core/debug/log.h"
#include "framework/core/debug/socket.source.h"
#include "framework/core/debug/platform.stubs.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/string/parser.h"
#include "framework/core/system/date.h"
#include "framework/core/system/main.thread.h"
#include "framework/core/system/standard.lines.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/framework/input/input.h"
#include "framework/framework/opengl/opengl.h"
#include "framework/framework/video/video.stream.h"
#include "framework/framework/window/window.linux.h"
#include "framework/generic/truncate.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/window.h"

namespace {

const double kSamplingPeriod = 0.1;
// The terrain mesh indexes its vertices with 16 bits: a grid finer than
// 2^7 + 1 per side would overflow them, so the level stops at 7.
const unsigned kMaxTerrainLod = 7;

unsigned ConfigUnsigned(const char* key) {
  qm::string text = global::rscmgr ? global::rscmgr->GetGlobal(key) : qm::string();
  return truncate_to<unsigned>(core::Parser::ToNumber(text, 0.0));
}

qm::string ConfigText(const char* key, const char* fallback) {
  return global::rscmgr ? global::rscmgr->GetGlobal(key, fallback) : qm::string(fallback);
}

}  // namespace

namespace framework {

unsigned TerrainGridSize(const char* lod_text) {
  unsigned lod = truncate_to<unsigned>(core::Parser::ToNumber(lod_text ? lod_text : "", 0.0));
  if (lod > kMaxTerrainLod) {
    debug::LogWarning("system", "terrain_grid_lod %s is above %u; using %u\n", lod_text, kMaxTerrainLod,
                      kMaxTerrainLod);
    lod = kMaxTerrainLod;
  }
  // Levels 0 and 1 both become 1, so the smallest grid is 3 per side; "5" gives 33, and "9" is
  // capped to 7 and gives 129.
  if (lod < 2) lod = 1;
  return (1u << lod) + 1;
}

}  // namespace framework

System& GetSystem() {
  // The local static makes first use from several threads build one object. It is never deleted,
  // so code running during process exit can still reach it.
  static System* sys = new System();
  return *sys;
}

System::System() : m_journal(kJournalLines), m_timer(0) {}

// Neither stops nor frees the engine thread.
System::~System() = default;

void System::Initialize() {
  if (m_initialized) return;
  debug::StartCrashHandler(ConfigText("dll_path", "").c_str(), core::FileMgr::GetFullPath(".").c_str());
  // Both events are looked up by name once and their pointers kept for use in each frame.
  m_update_event = global::event_mgr->GetEvent("Update");
  m_idle_event = global::event_mgr->GetEvent("Idle");
  perf::CpuMonitor::Initialize();
  if (!global::window) global::window = new window::Window();
  global::window->SetDisplayResolution(0, 0, 0, 0);
  video::VideoMgr::Initialize();
  Input* input = new Input();
  global::input = input;
  // There is no window handle yet; MakeWindow calls Init again with the window.
  input->Init(nullptr);
  global::terrain_grid_size = framework::TerrainGridSize(ConfigText("terrain_grid_lod", "5").c_str());
  m_timer.Start();
  m_cursor_visible = ConfigText("cursor_enabled", "true") == "true";
  m_cursor_changed = true;
  m_initialized = true;
}

void System::MakeWindow(unsigned handle, const char* title, const char* name2) {
  if (!global::window || global::window->GetHandle().u64 != 0) return;
  unsigned width = ConfigUnsigned("window_width");
  unsigned height = ConfigUnsigned("window_height");
  bool fullscreen = ConfigText("fullscreen", "false") == "true";
  unsigned depth = global::window->GetDisplayResolution().z;
  unsigned colour = 0, alpha = 0;
  if (depth == 16 || depth == 24) {
    colour = depth;
  } else if (depth == 32) {
    colour = 32;
    alpha = 8;
  }
  // The desktop depth picks the format: 24 asks for 24 colour bits and no alpha, 32 for 32 and 8.
  // Any other depth leaves colour at 0, and Create is skipped.
  if (colour) {
    global::window->Create(title, name2, width, height, colour, alpha, 24, 8, fullscreen,
                           handle::Handle::FromInt(handle));
  }
  global::window->Show();
  if (global::input) global::input->Init(global::window);
  if (!global::gl) global::gl = mem::make<opengl::OpenGL>();
  font::FontMgr::Initialize();
  m_window_made = true;
  // Published last, so that handlers find the window, the GL device and the fonts already set up.
  global::event_mgr->Publish("Startup");
}

void System::RunOneFrame() {
  // The caller's hold (every scripting call has one) is given up for the
  // frame; a loop on the engine thread holds none, so there is none to give.
  bool held = HoldsApiLock();
  if (held) UnlockAPI();
  // Idle goes out on each pass, even while updates are held back, and without the caller's API
  // lock.
  if (m_idle_event) m_idle_event->Publish();
  debug::PingWatchThread();
  core::Timer::StartNewFrame();
  // A lap is taken on skipped passes too, so the first update after a wait gets the time of one
  // pass as "dt", not the whole wait.
  m_timer.NewLap();
  if (m_wait_time.load() == 0.0 && (m_continuous || m_update_requested)) {
    // Cleared before Update, so a request made by a handler during this frame still brings about
    // another one when the loop is not continuous.
    m_update_requested = false;
    Update();
    Render();
    perf::CpuMonitor::Update();
  } else {
    core::Thread::Sleep(0);
  }
  if (m_process_messages && global::window && !global::window->ProcessMessages(true)) m_exit_requested = true;
  // The caller gets back the hold it came with; any new return path above must restore it as well.
  if (held) LockAPI();
}

void System::Update() {
  AutoApiLock lock;
  perf::CpuWatch watch(0, true);
  static core::Timer round(kSamplingPeriod);
  static CallbackMap update_params;
  const core::Lap& lap = m_timer.GetLap();
  m_sample_tick = round.NewLap(lap.total);
  // A lap of 0.02 gives 50. A lap of zero gives 0 instead of a division by zero.
  if (m_sample_tick) m_fps = lap.lap > 0 ? 1.0 / lap.lap : 0.0;
  if (global::input) global::input->BeginFrame();
  port::g_PortMgr.Update();
  m_cursor_changed = false;
  if (global::window) global::window->Update(lap);
  // The map is static and handlers can receive it by reference, so entries left from the last
  // frame are dropped first.
  update_params.clear();
  update_params["dt"] = CallbackData(lap.lap);
  if (m_update_event) m_update_event->Publish(update_params);
  if (global::input) global::input->EndFrame();
}

void System::Render() {
  if (!global::gl || !global::window || global::window->IsMinimized()) return;
  // Drawing needs the device bound to the window ("initOpenGL").
  if (!m_device_bound) return;
  {
    // The lock ends with this block, before SwapBuffers, which can block until the display's
    // refresh; other threads can use the API meanwhile. The block also ends counter 1, so the swap
    // is timed under counter 2 alone.
    AutoApiLock lock;
    perf::CpuWatch watch(1, true);
    global::window->Render();
    if (m_sample_tick) m_vertex_count = global::gl->GetVertexCount();
  }
  perf::CpuWatch watch(2, true);
  global::gl->SwapBuffers();
}

int System::Run() {
  m_loop_running = true;
  while (!m_exit_requested) RunOneFrame();
  m_loop_running = false;
  return Shutdown();
}

void System::RunInThread(core::Thread::Priority priority) {
  if (m_engine_thread) return;  // one engine thread per process
  m_engine_thread = new core::Thread();
  // Set before the thread exists, so that a Shutdown(int) arriving before its first frame still
  // waits for it.
  m_thread_running = true;
  m_engine_thread->Create(core::Thread::Proc(this, &System::RunOnEngineThread), priority, true, "Engine Thread");
  m_engine_thread->Step();
}

void System::RunOnEngineThread() {
  // Recorded before the loop starts, because Shutdown(int) compares against it to recognise a call
  // made from a frame.
  m_engine_thread_id = core::Thread::GetCurrentThread();
  // The frames, and with them the device and the widget tree, are this
  // thread's from now on.
  core::SetMainThread();
  Run();
}

void System::Shutdown(int code) {
  // The code is stored before the atomic flag, so a loop that sees the request also sees its code.
  m_exit_code = code;
  m_exit_requested = true;
  // On the engine thread a wait would never end, since that same thread has to finish the loop and
  // set m_shutdown_done. Without a running engine thread there is nothing to wait for.
  if (!m_thread_running || core::Thread::GetCurrentThread() == m_engine_thread_id) return;
  // The engine thread needs the API lock to finish its frame: wait without it.
  bool held = HoldsApiLock();
  if (held) UnlockAPI();
  m_shutdown_done.Wait();
  if (held) LockAPI();
}

int System::Shutdown() {
  debug::LogInfo("system", "Shutting down...\n");
  CallbackMap payload;
  // The cast through uint32_t makes negative codes arrive as large positive numbers: -1 is
  // published as 4294967295.
  payload["code"] = CallbackData(static_cast<double>(static_cast<uint32_t>(m_exit_code)));
  global::event_mgr->Publish("System.Shutdown", payload);
  if (global::window) global::window->ResetDefaultDisplayResolution();
  delete global::mouse_pos;
  global::mouse_pos = nullptr;
  video::VideoMgr::Shutdown();
  port::g_PortMgr.Shutdown();
  port::PortManager::ShutdownWinsock();
  debug::LogInfo("system", "Shutdown complete.\n");
  // Cleared before the waiters are woken, so a later Shutdown(int) returns at once.
  m_thread_running = false;
  m_shutdown_done.Set();
  return m_exit_requested ? m_exit_code : -1;
}

void System::ShowCursor(bool show) {
  if (show == m_cursor_visible) return;
  m_cursor_visible = show;
  m_cursor_changed = true;
}

void System::DebugLog(handle::Handle, CallbackMap& payload) {
  auto text = [&payload](const char* key) {
    auto it = payload.find(key);
    return it == payload.end() ? qm::string() : qm::string(it->second.text());
  };
  qm::string msg = text("msg"), src = text("src"), thread = text("thread");
  auto sev_it = payload.find("sev");
  unsigned sev = sev_it == payload.end() ? 0 : truncate_to<unsigned>(sev_it->second.number());
  qm::string entry;
  // Severity 8 is stored as the bare message. Others get a UTC time, as in "07:05:09:0042" for 42
  // milliseconds, and values above 8 get an empty severity name, which keeps the array index in
  // range.
  if (sev == 8) {
    entry = msg;
  } else {
    core::Date date = core::Date::GetUniversalTime();
    qm::string from = src.empty() ? qm::string() : core::FormattedString::Build(" from \"%s\"", src.c_str());
    qm::string on = thread.empty() ? qm::string() : core::FormattedString::Build(" (%s)", thread.c_str());
    entry = core::FormattedString::Build(
        "%.2u:%.2u:%.2u:%.4u : %s%s%s : %s", unsigned(date.hour), unsigned(date.minute), unsigned(date.second),
        unsigned(date.millisecond), sev < 8 ? debug::severity_string[sev] : "", from.c_str(), on.c_str(), msg.c_str());
  }
  m_journal(entry);
  // A socket's error stays in the journal: whoever used the socket says
  // what failed, and a refused port is tried again on every update.
  // Through the standard output's queue: a terminal nobody reads never
  // holds the frame loop (or a tile server's thread) in its write.
  if (src != debug::kSocketSource) core::StandardLines::Out().Line(std::string_view(entry.data(), entry.size()));
}
