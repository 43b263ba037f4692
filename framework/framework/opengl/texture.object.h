#pragma once
// One GL texture: empty until created (directly, or by the first Load), set
// up from a path when made as a "framework/opengl.texture://" resource.
#include <cstdint>

#include "framework/core/system/event.h"
#include "interfaces/framework/texture.h"

class IVideoStream;

namespace opengl {

class TextureObject : public ITextureObject {
 public:
  TextureObject() = default;
  ~TextureObject() override;

  void Setup(const qm::string& path) override;
  void Free() override;
  void Create2D(InternalFormat format, int width, int height, int border) override;
  void Create2D(InternalFormat format, int width, int height, int border, bool round_up) override;
  void CreateCubeMap(InternalFormat, int, int, int) override {}
  void ReLoad(const image::Image& image) override;
  void Load(const image::Image& image, int x, int y) override;
  unsigned GetTarget() const override { return m_target; }
  unsigned GetName() const override { return m_name; }
  bool Loading() const override { return m_loading; }
  void Update() override;
  void GenerateMipmap() override {}
  void Copy(int level, int x_offset, int y_offset, int x, int y, int width, int height) override;
  bool IsNPOT() const override;
  Vector2<double> GetInternalTexcoord() const override;
  Vector2<int> GetInternalSize() const override { return Vector2<int>(m_content_width, m_content_height); }
  void GetImage(image::Image&) override {}
  bool HasAlpha() const override { return m_has_alpha; }

  // Completion of an asynchronous load through the local tile server.
  void OnLoaded(handle::Handle user, CallbackMap& payload);
  void OnLoaded(const image::Image& image);

  IVideoStream* GetVideo() const { return m_video; }

 private:
  void LoadPixels(const image::Image& image, int x, int y);
  void PadBesideContent(unsigned pixel_format);

  unsigned m_target = 0xFFFFFFFFu;
  int m_width = 0;
  int m_height = 0;
  unsigned m_internal_format = 0;
  unsigned m_name = 0;
  int m_content_width = 0;
  int m_content_height = 0;
  int m_video_frame = -1;
  IVideoStream* m_video = nullptr;
  bool m_has_alpha = true;
  bool m_loading = false;
};

// True when the path names a video (".avi", ".live", ... anywhere in it).
bool IsVideoName(const qm::string& path);

}  // namespace opengl
