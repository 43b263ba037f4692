#pragma once
// The GL objects the node manager pools: 256 x 256 tile textures and terrain
// vertex buffers, made through global::gl when the pool first hands their
// entry out. Main thread, with the GL context current.
class IBufferObject;
class ITextureObject;

namespace base {

// Whether the configuration's "compress_imagery" is "true"; read on the
// first call and kept for the life of the process.
bool CompressImagery();

// One tile texture: RGB (16-bit) when imagery is compressed, else RGBA.
struct MTx {
  static const unsigned kSize = 256;
  MTx();
  ~MTx();
  MTx(const MTx&) = delete;
  MTx& operator=(const MTx&) = delete;
  ITextureObject* m_texture;
};

// One terrain vertex buffer of n x n vertices of 16 bytes, n the mesh size
// (the grid with its skirt rows).
struct MVb {
  MVb();
  ~MVb();
  MVb(const MVb&) = delete;
  MVb& operator=(const MVb&) = delete;
  IBufferObject* m_buffer;
};

}  // namespace base
