#pragma once
// A texture of the screens' own: RGBA pixels (top row first) uploaded into
// one texture object of the framework's device, which this object owns and
// gives back when it goes. Main thread only, with the GL view's context
// current and the device bound.
#include <string>

class ITextureObject;

namespace platform {

class ScreenTexture {
 public:
  ScreenTexture() = default;
  ~ScreenTexture();
  ScreenTexture(const ScreenTexture&) = delete;
  ScreenTexture& operator=(const ScreenTexture&) = delete;

  // Uploads width x height x 4 bytes; the texture is made again when the
  // size changed. False without a device or for an empty image.
  bool Upload(const unsigned char* rgba, int width, int height);
  // Reads a PNG file of any colour type; false (and the reason in `error`)
  // when it cannot be read or uploaded.
  bool LoadPng(const std::string& path, std::string* error);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // The texture drawn, null before the first upload.
  ITextureObject* Texture() const { return m_texture; }

 private:
  ITextureObject* m_texture = nullptr;
  int m_width = 0, m_height = 0;
};

}  // namespace platform
