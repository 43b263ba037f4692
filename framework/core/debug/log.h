#pragma once
// The diagnostic log. Each message is formatted and published as the event
// "Debug.Log" with the fields "msg", "src", "sev" and "thread"; whoever
// subscribes decides where it goes. Debug-level messages are dropped.
#include <cstdarg>

namespace debug {

enum Severity {
  kDebug = 0,
  kInfo = 1,
  kNotice = 2,
  kWarning = 3,
  kError = 4,
  kCritical = 5,
  kAlert = 6,
  kEmergency = 7,
  kRaw = 8,
};

extern const char* const severity_string[9];

#define QM_PRINTF(f, a) __attribute__((format(printf, f, a)))

void LogDebug(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogInfo(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogNotice(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogWarning(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogError(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogCritical(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogAlert(const char* source, const char* format, ...) QM_PRINTF(2, 3);
void LogEmergency(const char* source, const char* format, ...) QM_PRINTF(2, 3);
// Severity 8 ("RAW"), no source.
void Log(const char* format, ...) QM_PRINTF(1, 2);

void DoLogVa(int severity, const char* source, const char* format, va_list args);

// Logs the text of the thread's pending system error (errno) as an error,
// source "debug" when none is given. Returns the error number; errno stays.
int CheckForErrors(const char* source = nullptr);
// "Sock Error #%i: \"%s\", \"%s\"\n" with the number, `source` and the error's name, at severity 8.
void LogSocketError(int error, const char* source);
// The name of a socket error number, "Unspecified Error" for any other.
const char* SocketErrorName(int error);

}  // namespace debug
