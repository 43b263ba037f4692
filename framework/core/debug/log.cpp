#include "framework/core/debug/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/system/assert.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"

namespace debug {

const char* const severity_string[9] = {"DEBUG", "INFO",  "NOTICE",    "WARNING", "ERROR",
                                        "CRITICAL", "ALERT", "EMERGENCY", "RAW"};

namespace {

core::Event* LogEvent() {
  static core::Event* event = global::event_mgr ? global::event_mgr->GetEvent("Debug.Log") : nullptr;
  return event;
}

// A "Debug.Log" handler that logs would re-enter the event's non-recursive
// lock on the same thread; such nested messages are dropped instead.
thread_local bool t_publishing = false;

std::string FormatVa(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  vsnprintf(&out[0], out.size() + 1, format, args);
  return out;
}

}  // namespace

void DoLogVa(int severity, const char* source, const char* format, va_list args) {
  core::Event* event = LogEvent();
  if (!event || t_publishing || !event->HasHandlers()) return;
  CallbackMap payload;
  payload["msg"] = CallbackData(FormatVa(format, args).c_str());
  payload["src"] = CallbackData(source ? source : "");
  payload["sev"] = CallbackData(static_cast<double>(severity));
  payload["thread"] = CallbackData(core::Thread::GetThreadName(core::Thread::GetCurrentThread()).c_str());
  t_publishing = true;
  event->Publish(payload);
  t_publishing = false;
}

void LogDebug(const char*, const char*, ...) {}

#define QM_DEFINE_LOG(name, severity)                        \
  void name(const char* source, const char* format, ...) {   \
    va_list args;                                            \
    va_start(args, format);                                  \
    DoLogVa(severity, source, format, args);                 \
    va_end(args);                                            \
  }
QM_DEFINE_LOG(LogInfo, kInfo)
QM_DEFINE_LOG(LogNotice, kNotice)
QM_DEFINE_LOG(LogWarning, kWarning)
QM_DEFINE_LOG(LogError, kError)
QM_DEFINE_LOG(LogCritical, kCritical)
QM_DEFINE_LOG(LogAlert, kAlert)
QM_DEFINE_LOG(LogEmergency, kEmergency)
#undef QM_DEFINE_LOG

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DoLogVa(kRaw, "", format, args);
  va_end(args);
}

void FatalAssert(const char* expression, const char* source, int line) {
  LogEmergency(source, "Assertion failed: %s (line %d)\n", expression, line);
  fprintf(stderr, "%s:%d: fatal assertion \"%s\"\n", source, line, expression);
  abort();
}

}  // namespace debug
