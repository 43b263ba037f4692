#pragma once
// The vector-layer component's start-up: makes the shared label-slot pool
// and registers the component's classes. Main thread.
namespace VectorLayer {

// True the first time; later calls do nothing and answer false.
bool Initialize();
// Nothing to undo: the pool and the classes live as long as the process.
void Shutdown();

}  // namespace VectorLayer
