#pragma once
// GL textures, texture units and their manager. Textures are resources:
// made with mem::make (or by the manager / the device's "texture" instances),
// given back with Release. Main thread only.
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "interfaces/resource.h"

namespace image {
class Image;
}

class ITextureObject : public IResource {
 public:
  // 0 alpha, 1 luminance-alpha, 2 RGBA, 3-6 float (not on this device),
  // 7-9 DXT1/3/5, 10-11 PVRTC 2/4 bpp, 12 RGB 5-6-5, 13 none.
  typedef unsigned InternalFormat;

  // Deletes the GL texture and returns to the empty state.
  virtual void Free() = 0;
  // Allocates a width x height texture without data, rounded up to powers
  // of two when the device cannot use other sizes.
  virtual void Create2D(InternalFormat format, int width, int height, int border) = 0;
  virtual void Create2D(InternalFormat format, int width, int height, int border, bool round_up) = 0;
  virtual void CreateCubeMap(InternalFormat format, int width, int height, int border) = 0;
  // Load, re-creating the texture first when the image's size differs.
  virtual void ReLoad(const image::Image& image) = 0;
  // Uploads the image at (x, y), creating the texture at the image's size
  // when it has none yet.
  virtual void Load(const image::Image& image, int x, int y) = 0;
  virtual unsigned GetTarget() const = 0;
  virtual unsigned GetName() const = 0;
  // True from a Setup whose image is still on its way (loaded asynchronously
  // by the tile server) until that load ends; a texture without a name is
  // then not yet missing.
  virtual bool Loading() const = 0;
  virtual void Update() = 0;
  virtual void GenerateMipmap() = 0;
  virtual void Copy(int level, int x_offset, int y_offset, int x, int y, int width, int height) = 0;
  virtual bool IsNPOT() const = 0;
  // The share of the allocation the image covers (1, 1 unless padded).
  virtual Vector2<double> GetInternalTexcoord() const = 0;
  // The image's size in pixels.
  virtual Vector2<int> GetInternalSize() const = 0;
  virtual void GetImage(image::Image& image) = 0;
  virtual bool HasAlpha() const = 0;
};

class ITextureUnit {
 public:
  // 0 nearest, 1 linear, 2-5 the mipmap filters.
  typedef unsigned TextureFilter;
  // 0 clamp, 1 repeat, 2 and 3 clamp.
  typedef unsigned TextureWrap;
  // 0 colour, 1 alpha, 2 both.
  typedef unsigned CombineComponent;
  // 0 replace, 1 modulate, 2 add, 3 add signed, 4 subtract, 5 interpolate.
  typedef unsigned CombineMode;
  // 0 primary colour, 1 texture, 2 constant, 3 previous.
  typedef unsigned CombineSource;
  // 0 colour, 1 1-colour, 2 alpha, 3 1-alpha, 4 own value, 5 1-own value.
  typedef unsigned OperandRepr;

  virtual ~ITextureUnit() = default;
  virtual void Bind(ITextureObject* texture) = 0;
  virtual void SetAnisotropicFilter(double value) = 0;
  virtual void SetMinFilter(TextureFilter filter) = 0;
  virtual void SetMagFilter(TextureFilter filter) = 0;
  virtual void SetSWrap(TextureWrap wrap) = 0;
  virtual void SetTWrap(TextureWrap wrap) = 0;
  virtual void SetBorderColor(Vector4<float> colour) = 0;
  virtual void SetMipmapGeneration(bool on) = 0;
  virtual void LoadMatrix(const Matrix44<float>& matrix) = 0;
  virtual void LoadIdentity() = 0;
  virtual void Activate() = 0;
  virtual void Enable2D() = 0;
  virtual void Disable2D() = 0;
  virtual void SetCombineMode(CombineComponent component, CombineMode mode) = 0;
  virtual void SetCombineSource(CombineComponent component, unsigned n, CombineSource source,
                                OperandRepr operand) = 0;
  virtual void SetCombineConstantColor(const Vector4<float>& colour) = 0;
  virtual void EnablePointSprites() = 0;
  virtual void DisablePointSprites() = 0;
  virtual void Setup(TextureFilter filter, TextureWrap wrap, double anisotropy, Vector4<float> border) = 0;
  virtual void Setup(TextureFilter min, TextureFilter mag, TextureWrap s, TextureWrap t, double anisotropy,
                     Vector4<float> border) = 0;
};

class ITextureMgr {
 public:
  // The built-in textures, each also a resource named
  // "framework/opengl.texture://builtin.<name>".
  enum Default {
    kWhite = 0,
    kBlack = 1,
    kPink = 2,
    kCheckerboard = 3,
    kTerrain = 4,
    kFailed = 5,
    kFailedTerrain = 6,
    kBlackCubemap = 7,
    kNormalizeCubemap = 8,
    kGreyAlpha = 9,
    kDefaultCount = 10,
  };

  virtual ~ITextureMgr() = default;
  // Unit i, or null past the last.
  virtual ITextureUnit* GetTextureUnit(int i) = 0;
  // A new empty texture (reference count 1), owned by the caller.
  virtual ITextureObject* CreateTextureObject() = 0;
  virtual void SetPixelTransfer(Vector4<float> scale, Vector4<float> bias) = 0;
  virtual void SetPixelStoreUnpackAlignment(int alignment) = 0;
  virtual void SetPixelStoreUnpackSkip(int rows, int pixels, int images) = 0;
  virtual void SetPixelStorePackAlignment(int alignment) = 0;
  virtual void SetPixelStorePackSkip(int rows, int pixels, int images) = 0;
  virtual bool SupportsNPOT() const = 0;
  virtual ITextureObject* GetDefault(Default which) = 0;
  virtual int GetMaxTextureSize() = 0;
};
