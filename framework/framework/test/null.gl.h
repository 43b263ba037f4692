/*
 * Replaces texture and buffer creation with objects that keep counts, so a test can check what the
 * code under test asked of GL. NullGL's constructor hooks up its own texture manager; each object
 * created through the manager or the device is also appended to a list, which the test reads. The
 * lists do not own their objects: once the code under test destroys one, its entry dangles.
 * Destroyed buffers are counted in NullGL itself, which must therefore outlive them.
 */
#pragma once
// A GL device double for tests that need no context: its textures and
// buffer objects only record what they were asked to do. It draws nothing.
#include <vector>

#include "framework/framework/test/null.device.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/texture.h"

namespace test {

struct NullTexture : ITextureObject {
  struct Create {
    InternalFormat format;
    int width, height, border;
  };
  std::vector<Create> creates;
  int frees = 0;

  // Only counts; the object lives on and its records stay readable.
  void Free() override { ++frees; }
  void Create2D(InternalFormat format, int width, int height, int border) override {
    creates.push_back({format, width, height, border});
  }
  // Forwards to the other overload and drops the flag, so either call adds exactly one entry to
  // creates.
  void Create2D(InternalFormat format, int width, int height, int border, bool) override {
    Create2D(format, width, height, border);
  }
  void CreateCubeMap(InternalFormat, int, int, int) override {}
  void ReLoad(const image::Image&) override {}
  int loads = 0;
  void Load(const image::Image&, int, int) override { ++loads; }
  unsigned GetTarget() const override { return 0; }
  unsigned GetName() const override { return 0; }
  void Update() override {}
  void GenerateMipmap() override {}
  void Copy(int, int, int, int, int, int, int) override {}
  bool IsNPOT() const override { return false; }
  Vector2<double> GetInternalTexcoord() const override { return Vector2<double>(1, 1); }
  Vector2<int> GetInternalSize() const override { return Vector2<int>(); }
  void GetImage(image::Image&) override {}
  bool HasAlpha() const override { return true; }
};

struct NullBuffer : IBufferObject {
  UsageType usage = 0;
  unsigned size = 0;
  int setups = 0;
  int loads = 0;
  unsigned loaded_bytes = 0;
  // Points to a counter outside the object, because a count kept inside would vanish with it.
  int* destroyed = nullptr;  // counts destructions when set

  ~NullBuffer() override {
    if (destroyed) ++*destroyed;
  }
  void Setup(UsageType u, unsigned s, const void*) override {
    usage = u;
    size = s;
    ++setups;
  }
  void Load(unsigned s, const void*) override {
    // size follows the latest call while loaded_bytes adds up: loads of 100 and then 50 bytes
    // leave size 50 and loaded_bytes 150.
    size = s;
    ++loads;
    loaded_bytes += s;
  }
  void* Map(AccessType) override { return nullptr; }
  void Unmap() override {}
  unsigned GetSize() const override { return size; }
};

struct NullTextureMgr : ITextureMgr {
  std::vector<NullTexture*> made;  // in creation order; not owned
  ITextureObject* CreateTextureObject() override;
  ITextureUnit* GetTextureUnit(int) override { return nullptr; }
  void SetPixelTransfer(Vector4<float>, Vector4<float>) override {}
  void SetPixelStoreUnpackAlignment(int) override {}
  void SetPixelStoreUnpackSkip(int, int, int) override {}
  void SetPixelStorePackAlignment(int) override {}
  void SetPixelStorePackSkip(int, int, int) override {}
  bool SupportsNPOT() const override { return false; }
  ITextureObject* GetDefault(Default) override { return nullptr; }
  int GetMaxTextureSize() override { return 2048; }
};

struct NullGL : NullDevice {
  NullTextureMgr textures;
  std::vector<NullBuffer*> buffers;  // in creation order; not owned
  int destroyed_buffers = 0;

  // Points at this object's own member, so a copied NullGL would still use the original's
  // textures.
  NullGL() { m_texture_mgr = &textures; }
  IBufferObject* CreateBufferObject() override {
    NullBuffer* b = new NullBuffer;
    b->destroyed = &destroyed_buffers;
    buffers.push_back(b);
    return b;
  }
};

}  // namespace test
