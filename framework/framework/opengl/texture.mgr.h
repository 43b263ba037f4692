#pragma once
// The texture units, whether textures must be padded to powers of two, the
// largest texture size, and the ten built-in textures. Owned by the device
// object and set up once when it is bound.
#include "framework/core/system/event.h"
#include "framework/framework/opengl/texture.object.h"
#include "framework/framework/opengl/texture.unit.h"
#include "interfaces/framework/texture.h"

namespace opengl {

class TextureMgr : public ITextureMgr {
 public:
  TextureMgr() = default;
  ~TextureMgr() override;
  TextureMgr(const TextureMgr&) = delete;
  TextureMgr& operator=(const TextureMgr&) = delete;

  ITextureUnit* GetTextureUnit(int i) override;
  ITextureObject* CreateTextureObject() override;
  void SetPixelTransfer(Vector4<float>, Vector4<float>) override {}
  void SetPixelStoreUnpackAlignment(int alignment) override;
  void SetPixelStoreUnpackSkip(int, int, int) override {}
  void SetPixelStorePackAlignment(int alignment) override;
  void SetPixelStorePackSkip(int, int, int) override {}
  bool SupportsNPOT() const override { return m_npot; }
  ITextureObject* GetDefault(Default which) override;
  int GetMaxTextureSize() override { return m_max_texture_size; }

  // Probes the device, makes the units and the built-in textures.
  void Setup();
  void LoadDefaultTextures(handle::Handle user, CallbackMap& payload);

  // Overrides the probe's answer ("force_pot_textures", and tests that
  // need the other answer than this device gives).
  void SetNPOT(bool npot) { m_npot = npot; }

 private:
  void MakeBuiltIns();

  int m_max_texture_size = 0;
  int m_unit_count = 0;
  TextureUnit* m_units = nullptr;
  bool m_npot = false;
  TextureObject m_defaults[kDefaultCount];
};

// The resource name of a built-in texture.
const char* BuiltInName(ITextureMgr::Default which);

}  // namespace opengl
