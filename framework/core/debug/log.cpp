/*
 * Turns log calls into events: the printf-style functions all end in DoLogVa, which formats the
 * text and publishes it to the subscribers of "Debug.Log". Nothing is stored, so a message without
 * a subscriber is lost. A flag for each thread keeps a subscriber that logs from entering the
 * event again. System and socket errors are put into words here and take the same path, and a
 * failed assertion also writes to stderr before it aborts.
 */
#include "framework/core/debug/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "framework/core/debug/socket.source.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/assert.h"
#include "framework/core/system/event.h"
#include "framework/core/system/thread.h"

namespace debug {

// Indexed by the Severity values, so the order must follow the enum: kWarning = 3 gives "WARNING",
// kRaw = 8 gives "RAW".
const char* const severity_string[9] = {"DEBUG", "INFO",  "NOTICE",    "WARNING", "ERROR",
                                        "CRITICAL", "ALERT", "EMERGENCY", "RAW"};

namespace {

core::Event* LogEvent() {
  // Thread-safe one-time lookup; the manager is constant-initialised, so this
  // works during static initialisation too.
  static core::Event* event = global::event_mgr->GetEvent("Debug.Log");
  return event;
}

// A "Debug.Log" handler that logs (directly, or through CheckForErrors or a
// failing write) would re-enter the event's non-recursive lock on the same
// thread; such nested messages are dropped instead.
thread_local bool t_publishing = false;

}  // namespace

void DoLogVa(int severity, const char* source, const char* format, va_list args) {
  core::Event* event = LogEvent();
  // Checked before any formatting, so a message nobody listens to costs little.
  if (!event || t_publishing || !event->HasHandlers()) return;
  CallbackMap payload;
  payload["msg"] = CallbackData(core::FormattedString::BuildVa(format, args).c_str());
  payload["src"] = CallbackData(source ? source : "");
  payload["sev"] = CallbackData(static_cast<double>(severity));
  payload["thread"] = CallbackData(core::Thread::GetThreadName(core::Thread::GetCurrentThread()).c_str());
  // Set only around Publish, and only for this thread; other threads can still log meanwhile.
  t_publishing = true;
  event->Publish(payload);
  t_publishing = false;
}

// Drops the message before it is formatted, though the caller's arguments are still evaluated.
void LogDebug(const char*, const char*, ...) {}

// A variadic function cannot pass its "..." on, so each generated function opens a va_list and
// hands that to DoLogVa with its fixed severity.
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

int CheckForErrors(const char* source) {
  // Copied first, because formatting and the subscribers may change errno; it is put back below so
  // the caller can still test it. With errno 0 nothing is logged.
  int error = errno;
  if (error != 0) {
    char text[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(error, text, sizeof text);
    LogError(source ? source : "debug", "%s\n", message);
    errno = error;
  }
  return error;
}

// Takes positive errno values. The results are string literals, so they stay valid and must not be
// freed.
const char* SocketErrorName(int error) {
  switch (error) {
    case EINTR: return "Interrupted";
    case EACCES: return "Access Failed";
    case EFAULT: return "Fault";
    case EINVAL: return "Invalid Parameter";
    case EMFILE: return "Out of Socket Descriptors!";
    case EWOULDBLOCK: return "Would block (not an error)";  // EAGAIN is the same number here
    case EINPROGRESS: return "In Progress";
    case ENOTSOCK: return "Not a Socket";
    case EDESTADDRREQ: return "Destination Address Rerquired";
    case EMSGSIZE: return "Message Size Too Large";
    case EPROTOTYPE: return "Bad Protocol Type";
    case EPROTONOSUPPORT: return "No Support for Protocol";
    case ESOCKTNOSUPPORT: return "Socket Not Supported By Family Type";
    case EAFNOSUPPORT: return "Network Family Not Supported";
    case EADDRINUSE: return "Address In Use";
    case EADDRNOTAVAIL: return "Address Not Available";
    case ENETDOWN: return "Network Down";
    case ENETUNREACH: return "Network Unreachable";
    case ENETRESET: return "Network Reset";
    case ECONNABORTED: return "Connection Aborted";
    case ECONNRESET: return "Connection Reset";
    case ENOBUFS: return "No Buffers";
    case EISCONN: return "Is Connected";
    case ENOTCONN: return "Not Connected";
    case ESHUTDOWN: return "Socket Shutdown";
    case ETIMEDOUT: return "Timed Out";
    case ECONNREFUSED: return "Connection Refused";
    case EHOSTUNREACH: return "Host Unreachable";
    case EOPNOTSUPP: return "Operation Not Supported";  // ENOTSUP is the same number here
    default: return "Unspecified Error";
  }
}

namespace {
// Log has no source and the named functions have no severity 8; this one takes both. The format
// attribute sits on a separate declaration because GCC does not accept it in this place on a
// definition.
void LogFrom(int severity, const char* source, const char* format, ...) QM_PRINTF(3, 4);
void LogFrom(int severity, const char* source, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DoLogVa(severity, source, format, args);
  va_end(args);
}
}  // namespace

// The event's "src" is kSocketSource, while the caller's `source` goes into the text: ECONNREFUSED
// (111 on Linux) from "http" reads Sock Error #111: "http", "Connection Refused".
void LogSocketError(int error, const char* source) {
  LogFrom(kRaw, kSocketSource, "Sock Error #%i: \"%s\", \"%s\"\n", error, source ? source : "",
          SocketErrorName(error));
}

// Does not return. The line on stderr is needed as well, since the log entry is dropped when
// nobody subscribes or when the assertion fails inside a log handler.
void FatalAssert(const char* expression, const char* source, int line) {
  LogEmergency(source, "Assertion failed: %s (line %d)\n", expression, line);
  fprintf(stderr, "%s:%d: fatal assertion \"%s\"\n", source, line, expression);
  abort();
}

}  // namespace debug
