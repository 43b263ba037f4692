#pragma once
namespace debug {
// Reads "revision.txt" from `folder` (or the search paths when null or empty)
// into the global "revision". No crash handler is installed on this platform.
void StartCrashHandler(const char* folder, const char* programFolder);
}  // namespace debug
