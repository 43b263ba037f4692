/*
 * Gives storage to process-wide pointers and settings. The initializers are constants, so they are
 * in place before static constructors in other files run.
 */
#include "framework/core/global.h"

namespace global {

IResourceMgr* rscmgr = nullptr;
// With this default, terrain_mesh_size() gives 33 + 2 = 35.
uint32_t terrain_grid_size = 33;

IWindow* window = nullptr;
IOpenGL* gl = nullptr;
IInput* input = nullptr;
MouseState* mouse_pos = nullptr;
IVideoMgr* videomgr = nullptr;
ILocalServer* local_server = nullptr;
ILayerMgr* layer_mgr = nullptr;
ISceneGraph* scenegraph = nullptr;
base::Node* root_node = nullptr;
Planet* active_planet = nullptr;
Quillmoor* active_quillmoor = nullptr;
CompassController* compass_controller = nullptr;

void* opengl_context = nullptr;
int opengl_surf_size[2] = {0, 0};
void* cocoa_view[2] = {nullptr, nullptr};
void* cocoa_window = nullptr;

}  // namespace global
