#pragma once
// Start-up and shutdown of the core component. It is started first among the
// components and shut down last.
namespace core {

// Starts the clock and registers the core's classes: qmUUID (9), qmDate (10)
// and the port classes (11-15), after the built-ins (0-8). Runs once; later
// calls do nothing and return false. The flag is not used.
bool Initialize(unsigned flag = 0);
// Empties every object pool; no pooled object may be used afterwards.
void Shutdown();

extern const char* const kVersion;  // "1.0.0000 Beta"

}  // namespace core
