#pragma once
// The globe data model's component start-up: registers its scripting
// classes with the object model.
namespace base {

// Registers qmBase, qmAutoElevation, qmNMEA, qmViewCalibrator, then
// qmVertexArray. True the
// first time; later calls do nothing and answer false.
bool Initialize();
// Nothing to undo: the data model's long-lived objects belong to the
// components that make them.
void Shutdown();

}  // namespace base
