#pragma once
// The GL device as the components reach it (global::gl): so far only what
// the globe data model's pools use. Main thread, with the context current.
#include "interfaces/resource.h"

class IBufferObject;
class ITextureMgr;

class IOpenGL : public IResource {
 public:
  // The texture manager, owned by the device.
  ITextureMgr* m_texture_mgr = nullptr;

  // A new buffer object, owned by the caller (destroy it with delete).
  virtual IBufferObject* CreateBufferObject() = 0;
};
