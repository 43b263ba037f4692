#pragma once
// A loaded model as the scene graph holds it: a counted resource that its
// model node owns (one reference, given back when the node goes). Main
// thread only.
#include <cstdint>

#include "interfaces/resource.h"

class IObject3D : public IResource {
 public:
  // Gives up the model's own meshes; copies placed in the graph keep
  // theirs, with their own references to textures and buffers.
  virtual void ClearMeshes() = 0;
  // True when the model holds at least one mesh.
  virtual bool IsLoaded() = 0;
  // Places the model under `parent` in the global scene graph: a model node
  // holding one reference to this model, with a relative child per mesh.
  // Answers the model node's id (~0u when the parent names no node).
  virtual uint32_t SendToSceneGraph(unsigned int parent, bool relative) = 0;
};
