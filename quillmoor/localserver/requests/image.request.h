#pragma once
// Decodes a local image file or an encoded picture in memory off the main
// thread: the loading side reads the file, the post-processing side decodes
// it (by its processor's priority), and the main thread calls back with
// {"success", "image"}. The image is valid only during the callback.
#include <cstdint>

#include "framework/core/system/event.h"
#include "framework/image/image.h"
#include "quillmoor/localserver/requests/request.h"

namespace core {
class File;
}

namespace server {

class LocalImageRequest : public ILocalServerRequest {
 public:
  LocalImageRequest(const qm::string& path, Callback callback, unsigned priority);
  LocalImageRequest(const void* data, unsigned size, image::Image::FileFmt format, Callback callback,
                    unsigned priority);
  ~LocalImageRequest() override;

  bool Start() override;
  bool Update() override;
  void PostProcess() override;
  void Finish() override;
  void Terminate() override;

  qm::string m_path;
  Callback m_callback;
  image::Image m_image;
  const unsigned char* m_data = nullptr;
  uint32_t m_size = 0;
  image::Image::FileFmt m_format = image::Image::kUnknown;
  uint32_t m_phase = 0;  // 0 not read, 1 handed to post-processing
  bool m_owns_data = false;
  bool m_done = false;     // post-processing ran
  bool m_decoded = false;  // and the decoder succeeded

 private:
  bool ReadFile();
  bool ReadZipEntry(core::File& entry);
  void FreeData();
};

}  // namespace server
