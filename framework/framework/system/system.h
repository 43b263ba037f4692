#pragma once
// The framework's one system object: it brings the framework up (window,
// input, device), runs the frame loop one frame at a time, keeps a journal
// of the last 1024 log lines and shuts the framework down.
#include <atomic>

#include "framework/core/string/text.buffer.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"
#include "framework/core/system/timer.h"
#include "framework/generic/handle.h"

class System {
 public:
  static const int kJournalLines = 1024;

  System();
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  void Initialize();
  void MakeWindow(unsigned handle, const char* title, const char* name2);
  // One frame. Gives the API lock up for the frame when the caller holds it.
  void RunOneFrame();
  int Run();
  void RunInThread(core::Thread::Priority priority);
  // Requests exit with `code`; with the engine thread running (and called
  // from another thread), waits for its shutdown with the API lock free.
  void Shutdown(int code);
  int Shutdown();
  void ShowCursor(bool show);
  // The "Debug.Log" handler: one journal entry, echoed to standard output
  // (its queue while the program's loop runs: standard.lines.h) unless it
  // is a socket's error (debug::LogSocketError). Any thread.
  void DebugLog(handle::Handle handle, CallbackMap& payload);

  // Set by the scripting class once the device is bound to the window;
  // frames render only after that.
  void SetDeviceBound(bool bound) { m_device_bound = bound; }

  core::TextBuffer m_journal;
  core::Timer m_timer;
  std::atomic<double> m_wait_time{0.0};
  double m_fps = 0;
  unsigned m_vertex_count = 0;
  int m_exit_code = 0;

  bool m_initialized = false;
  bool m_window_made = false;
  std::atomic<bool> m_thread_running{false};
  bool m_continuous = true;
  bool m_cursor_visible = true;
  bool m_process_messages = true;
  std::atomic<bool> m_loop_running{false};

  bool m_update_requested = false;
  bool m_cursor_changed = false;
  bool m_sample_tick = false;
  std::atomic<bool> m_exit_requested{false};

 private:
  void RunOnEngineThread();
  void Update();
  void Render();

  core::Thread* m_engine_thread = nullptr;
  unsigned m_engine_thread_id = 0;
  core::EventSync m_shutdown_done;
  core::Event* m_update_event = nullptr;
  core::Event* m_idle_event = nullptr;
  bool m_device_bound = false;
};

// The system object, made on first use (after the core is up) and kept to
// the process end.
System& GetSystem();

namespace framework {
// The grid size 2^lod + 1 for a "terrain_grid_lod" text; logs once when the
// level is capped.
unsigned TerrainGridSize(const char* lod_text);
}  // namespace framework
