#pragma once
// Start-up and shutdown of the framework component, started right after the
// core. Its C entries are in framework.capi.h.
namespace framework {

// Registers the framework's scripting classes (after the core's) and logs
// that the component is loaded. Runs once; later calls do nothing and return
// false.
bool Initialize();
// Nothing: the teardown belongs to the system object.
void Shutdown();

}  // namespace framework
