#pragma once
// One GL texture unit: the bound texture, its filtering and wrapping, the
// texture matrix and the unit's combiner. The unit caches the bound texture
// with its GL name and the 2D enable state to skip redundant GL calls.
#include "interfaces/framework/texture.h"

namespace opengl {

class TextureUnit : public ITextureUnit {
 public:
  TextureUnit();
  ~TextureUnit() override;

  void Bind(ITextureObject* texture) override;
  void SetAnisotropicFilter(double) override {}
  void SetMinFilter(TextureFilter filter) override;
  void SetMagFilter(TextureFilter filter) override;
  void SetSWrap(TextureWrap wrap) override;
  void SetTWrap(TextureWrap wrap) override;
  void SetBorderColor(Vector4<float>) override {}
  void SetMipmapGeneration(bool on) override;
  void LoadMatrix(const Matrix44<float>& matrix) override;
  void LoadIdentity() override;
  void Activate() override;
  void Enable2D() override;
  void Disable2D() override;
  void SetCombineMode(CombineComponent component, CombineMode mode) override;
  void SetCombineSource(CombineComponent component, unsigned n, CombineSource source, OperandRepr operand) override;
  void SetCombineConstantColor(const Vector4<float>& colour) override;
  void EnablePointSprites() override {}
  void DisablePointSprites() override {}
  void Setup(TextureFilter filter, TextureWrap wrap, double anisotropy, Vector4<float> border) override;
  void Setup(TextureFilter min, TextureFilter mag, TextureWrap s, TextureWrap t, double anisotropy,
             Vector4<float> border) override;

  void SetIndex(int index) { m_index = index; }
  int GetIndex() const { return m_index; }
  ITextureObject* GetTexture() const { return m_texture; }
  void SetupMatrix();

  // A texture that binds itself in GL (creation, upload, deletion) changes
  // the active unit's binding behind its cache: the cache is dropped so the
  // next Bind issues glBindTexture again.
  static void ForgetActiveBinding();
  // A texture going away: every unit still caching it drops it, so no
  // later Bind reads the freed object (units hold no reference on what they
  // bind). Main thread, from the texture's destructor.
  static void ForgetTexture(const ITextureObject* texture);

 private:
  void SetParameter(unsigned parameter, unsigned value);

  int m_index = 0;
  ITextureObject* m_texture = nullptr;
  unsigned m_bound_name = 0;  // GL name of m_texture when it was bound
  bool m_enabled_2d = false;
  Matrix44<float> m_matrix;
  Matrix44<float> m_scale;
  Matrix44<float> m_loaded;
};

}  // namespace opengl
