#pragma once
// The globe client component's start-up: the client object, registered as
// the widget controller module "client".
namespace client {

// Creates the client object into global::active_quillmoor and registers it
// as "client://", then the navigation overlay's controller into
// global::compass_controller, registered as "compass://". True the first time; later calls do nothing and answer false.
bool Initialize();
// Nothing: the client object lives until the process ends.
void Shutdown();

}  // namespace client
