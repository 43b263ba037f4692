#pragma once
// Process-wide values shared by the components. Each pointer is null until
// the component or the shell that owns the object sets it.
#include <cstdint>

class IResourceMgr;
class IWindow;
class IOpenGL;
class IInput;
class IVideoMgr;
class ILocalServer;
class ILayerMgr;
class ISceneGraph;
class Planet;
class Quillmoor;
class CompassController;
struct MouseState;
namespace base {
class Node;
}
namespace core {
class EventMgr;
}

namespace global {

extern IResourceMgr* rscmgr;  // set by the resource manager
extern core::EventMgr* event_mgr;

// Samples along one side of a terrain tile's grid; the framework sets it from
// its configuration.
extern uint32_t terrain_grid_size;
// The grid with one skirt row on each side.
inline uint32_t terrain_mesh_size() { return terrain_grid_size + 2; }

extern IWindow* window;
extern IOpenGL* gl;
extern IInput* input;
// The pointer state a mouse copies each frame; made by the input scripting
// classes' start-up, freed by the system's shutdown.
extern MouseState* mouse_pos;
extern IVideoMgr* videomgr;
extern ILocalServer* local_server;
extern ILayerMgr* layer_mgr;
extern ISceneGraph* scenegraph;
extern base::Node* root_node;
extern Planet* active_planet;
extern Quillmoor* active_quillmoor;
extern CompassController* compass_controller;

// Published by the application shell.
extern void* opengl_context;
extern int opengl_surf_size[2];  // drawable width, height in pixels
extern void* cocoa_view[2];      // the OpenGL view, then the navigation controller's view
extern void* cocoa_window;

}  // namespace global
