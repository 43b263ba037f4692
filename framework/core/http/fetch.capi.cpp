// One GET through the HTTP manager for programs that only have the C header.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "framework/core/api/qmapi.h"
#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/http/http.manager.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"
#include "framework/core/system/timer.h"

namespace {

// A program that listens to no log (the fetch command) would never hear why
// a fetch went wrong or what it dropped: while its fetch runs, the warnings
// and errors of the fetching thread go to standard error (standard output
// may be the body).
thread_local bool t_echo_log = false;

void EchoToStandardError(handle::Handle, CallbackMap& payload) {
  if (!t_echo_log) return;
  const auto sev = payload.find("sev");
  const auto msg = payload.find("msg");
  if (sev == payload.end() || msg == payload.end() || sev->second.number() < debug::kWarning) return;
  const unsigned severity = static_cast<unsigned>(sev->second.number());
  std::fprintf(stderr, "%s: %s", severity < 9 ? debug::severity_string[severity] : "", msg->second.text());
}

// True when this fetch's log lines are echoed: nobody else listens.
bool EchoLogOfThisFetch() {
  static std::once_flag once;
  static std::atomic<bool> ours{false};
  core::Event* log = global::event_mgr->GetEvent("Debug.Log");
  if (log->HandlerCount() > (ours.load() ? 1u : 0u)) return false;
  std::call_once(once, [log] {
    log->Subscribe(Callback(&EchoToStandardError, handle::Handle()), 0);
    ours = true;
  });
  return true;
}

// Steps the manager until the request is final. The manager's own time-outs
// end it; this only guards against a request that makes no progress at all.
void Run(http::HttpManager& manager, http::Request* request, unsigned timeoutSeconds) {
  const double patience = (timeoutSeconds ? timeoutSeconds : http::HttpManager::DEFAULT_TIMEOUT) * 3.0 + 1.0;
  double last_progress = core::Timer::Time();
  uint64_t last_seen = 0;
  unsigned last_state = request->GetState();
  while (!http::IsFinal(request->GetState())) {
    manager.Update();
    const unsigned state = request->GetState();
    if (http::IsFinal(state)) break;
    const uint64_t seen = request->bytes_written + (request->buffer ? request->buffer->size() : 0);
    const double now = core::Timer::Time();
    if (seen != last_seen || state != last_state) {
      last_seen = seen;
      last_state = state;
      last_progress = now;
    } else if (now - last_progress > patience) {
      break;
    }
    core::Thread::Sleep(1);
  }
}

}  // namespace

extern "C" int qmFetchUrl(const char* url, const char* outputPath, unsigned timeoutSeconds) {
  if (!url || !*url) return 0;
  // A named output receives the body as it arrives, under a temporary name
  // that becomes the output's only once the whole body is there: memory stays
  // flat whatever the size, and a failure leaves no partial file behind.
  core::AtomicFile target(outputPath ? outputPath : "");
  if (outputPath && !target.Open()) return -1;
  // Standard output receives the body as it arrives too.
  core::File out;
  out.SetPath("standard output");
  if (!outputPath && (std::fflush(stdout) != 0 || !out.OpenDescriptor(STDOUT_FILENO))) return -1;
  core::File* sink = outputPath ? &target.GetFile() : &out;
  t_echo_log = EchoLogOfThisFetch();
  http::HttpManager manager;
  manager.Initialize(http::HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
  http::Request* request = nullptr;
  int result = 0;
  if (manager.Get(request, url, timeoutSeconds, nullptr, nullptr, sink, http::no_range, core::Date::invalid) ==
      http::HttpManager::kQueued) {
    Run(manager, request, timeoutSeconds);
    const unsigned state = request->GetState();
    if (state == http::kComplete) {
      result = request->status ? request->status : 200;
    } else if (state == http::kFailed && request->write_failed) {
      result = -1;  // the body arrived but could not be stored
    } else if (state == http::kFailed && request->status >= 400) {
      result = request->status;  // an error answer: a response, but no body to keep
    }
    manager.Release(request);
  }
  manager.Shutdown();
  t_echo_log = false;
  // Only a successful body replaces the output; anything else is discarded.
  if (outputPath && result >= 200 && result < 300 && !target.Commit()) result = -1;
  return result;
}
