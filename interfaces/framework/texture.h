#pragma once
// GL textures and their manager, as far as the components built so far use
// them. Textures are resources: made with mem::make, given back with
// Release. Main thread.
#include "interfaces/resource.h"

class ITextureObject : public IResource {
 public:
  // 2 RGBA, 12 RGB (16-bit 5-6-5), others as the device documents them.
  typedef unsigned InternalFormat;

  // Deletes the GL texture and returns to the empty state.
  virtual void Free() = 0;
  // Allocates a width x height texture without data, rounded up to powers
  // of two when the device needs them.
  virtual void Create2D(InternalFormat format, int width, int height, int border) = 0;
  virtual void Create2D(InternalFormat format, int width, int height, int border, bool round_up) = 0;
};

class ITextureMgr {
 public:
  virtual ~ITextureMgr() = default;
  // A new empty texture (reference count 1), owned by the caller.
  virtual ITextureObject* CreateTextureObject() = 0;
};
