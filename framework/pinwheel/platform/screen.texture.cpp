/*
 * Turns RGBA bytes or a PNG file into a texture of the framework's device. LoadPng decodes the
 * file and goes through Upload, which makes the texture object at the first upload and reloads
 * that same object afterwards.
 */
#include "framework/pinwheel/platform/screen.texture.h"

#include <cstdlib>

#include "framework/core/global.h"
#include "framework/image/image.h"
#include "framework/image/png.file.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace platform {

ScreenTexture::~ScreenTexture() {
  if (m_texture) m_texture->Release();
}

bool ScreenTexture::Upload(const unsigned char* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0 || !global::gl || !global::gl->m_texture_mgr) return false;
  if (!m_texture) m_texture = global::gl->m_texture_mgr->CreateTextureObject();
  if (!m_texture) return false;
  // The image only borrows the pixels for the upload.
  image::Image pixels(image::ImageInfo(uint32_t(width), uint32_t(height), 1, 4, 4, image::ImageInfo::kU8,
                                       image::ImageInfo::kRgb),
                      const_cast<unsigned char*>(rgba));
  m_texture->ReLoad(pixels);
  // Every refusal returns before this point, so a failed upload leaves the former picture and its
  // size as they were.
  m_width = width;
  m_height = height;
  return true;
}

bool ScreenTexture::LoadPng(const std::string& path, std::string* error) {
  int width = 0, height = 0;
  unsigned char* rgba = nullptr;
  char reason[256] = "";
  if (!qmReadPng(path.c_str(), &width, &height, &rgba, reason, sizeof reason)) {
    *error = path + ": " + reason;
    return false;
  }
  const bool uploaded = Upload(rgba, width, height);
  // The decoded pixels are freed here whether or not the upload succeeded.
  std::free(rgba);
  if (!uploaded) *error = path + ": no texture could be made";
  return uploaded;
}


}  // namespace platform
