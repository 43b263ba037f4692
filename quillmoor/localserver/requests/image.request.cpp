// The local image request's steps.
#include "quillmoor/localserver/requests/image.request.h"

#include <cstdint>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/localserver/localserver.h"

namespace server {

namespace {

// Callers of an image request supply a priority but no processor, so a plain one is made to hold
// it. The request owns it and destroys it in Finish or Terminate.
IPostProcessor* PriorityCarrier(unsigned priority) {
  IPostProcessor* p = mem::make<IPostProcessor>();
  p->m_priority = priority;
  return p;
}

}  // namespace

// The format is settled here, which lets Start refuse a missing or unknown picture before anything
// is queued.
LocalImageRequest::LocalImageRequest(const qm::string& path, Callback callback, unsigned priority)
    : ILocalServerRequest("Image Load Request: " + path, qm::string(), PriorityCarrier(priority)),
      m_path(path),
      m_callback(callback) {
  m_format = image::Image::FindImageFile(m_path);
}

// The bytes are borrowed, not copied. m_owns_data stays false, so FreeData leaves them alone, and
// the caller must keep them alive until the callback, also across a restart.
LocalImageRequest::LocalImageRequest(const void* data, unsigned size, image::Image::FileFmt format, Callback callback,
                                     unsigned priority)
    : ILocalServerRequest("Image Load Request: (from buffer)", qm::string(), PriorityCarrier(priority)),
      m_callback(callback),
      m_data(static_cast<const unsigned char*>(data)),
      m_size(size),
      m_format(format) {}

LocalImageRequest::~LocalImageRequest() = default;

bool LocalImageRequest::Start() {
  if (m_format == image::Image::kUnknown) {
    debug::LogError("localserver", "%s was not found or is an unknown format!\n", m_path.c_str());
    return false;
  }
  LocalServer* s = g_local_server;
  s->Enqueue(this);
  return true;
}

// True when the whole file is in m_data.
bool LocalImageRequest::ReadFile() {
  core::File file;
  file.SetPath(m_path);
  uint64_t size = file.GetFileSize();
  if (file.IsZipEntry()) return ReadZipEntry(file);
  // The size is kept in 32 bits: larger files are refused, not truncated.
  if (size == 0 || size >= UINT32_MAX) return false;
  m_size = static_cast<uint32_t>(size);
  m_data = static_cast<const unsigned char*>(mem::allocv(1, m_size));
  // Ownership is noted before the read is tried, so the block is still freed by FreeData when the
  // file can't be opened or comes up short.
  m_owns_data = true;
  bool ok = file.OpenReadOnly(false) && file.Read(m_size, const_cast<unsigned char*>(m_data)) == m_size;
  file.Close();
  return ok;
}

// The size a zip entry declares is only a claim: nothing is allocated at it.
// The copy grows with the bytes really inflated and must match that size and
// the checksum.
bool LocalImageRequest::ReadZipEntry(core::File& entry) {
  qm::vector<unsigned char> bytes;
  bool whole = entry.OpenReadOnly(false) && entry.CopyZipEntry(bytes);
  entry.Close();
  if (!whole || bytes.empty() || bytes.size() >= UINT32_MAX) return false;
  m_size = static_cast<uint32_t>(bytes.size());
  // The bytes move from the vector into an allocv block because FreeData releases m_data with
  // freev, whichever way the file was read.
  unsigned char* copy = static_cast<unsigned char*>(mem::allocv(1, m_size));
  std::memcpy(copy, bytes.data(), m_size);
  m_data = copy;
  m_owns_data = true;
  return true;
}

// A failed read ends the request with m_done still false, so Finish reports success 0 without a
// decode. A picture in memory has an empty path and skips the read.
bool LocalImageRequest::Update() {
  if (m_phase == 0) {
    if (!m_path.empty() && !ReadFile()) {
      debug::LogError("localserver", "Failed to read %s!\n", m_path.c_str());
      return true;
    }
    m_phase = 1;
    g_local_server->PostProcessRequest(this);
    return false;
  }
  // The flag also clears when the request was dropped unprocessed, so m_done alone does not prove
  // a decode; Finish asks for m_decoded as well.
  if (!post_pending()) {
    m_done = true;
    return true;
  }
  return false;
}

void LocalImageRequest::PostProcess() { m_decoded = m_image.Load(m_data, m_size, m_format); }

// Borrowed bytes keep their pointer and size, since only owned ones are freed and forgotten. A
// second call finds m_owns_data false and changes nothing.
void LocalImageRequest::FreeData() {
  if (m_owns_data && m_data) mem::freev(const_cast<unsigned char*>(m_data));
  if (m_owns_data) {
    m_data = nullptr;
    m_size = 0;
  }
  m_owns_data = false;
}

void LocalImageRequest::Finish() {
  DestroyProcessor();
  CallbackMap payload;
  // Callers take "success" as "decoded": a picture the decoder refused is a
  // failure, not an empty success.
  payload["success"] = CallbackData(m_done && m_decoded ? 1.0 : 0.0);
  payload["image"] = CallbackData::Pointer(&m_image);
  m_callback.Call(payload);
  FreeData();
  // The payload carries a pointer to m_image and not a copy, so clearing has to wait until the
  // callback has returned.
  m_image.Clear();
}

// The order matters: the priority is read before the processor is destroyed, and the copy makes a
// carrier of its own from it. A borrowed buffer is handed on as it is, while a file is read afresh
// by the copy. The callback is left to the copy.
void LocalImageRequest::Terminate() {
  debug::LogWarning("localserver", "Image Load request \"%s\" was terminated and will be restarted.\n",
                    m_path.empty() ? "Memory Block" : m_path.c_str());
  unsigned priority = m_processor ? m_processor->m_priority : 0;
  LocalImageRequest* copy = m_path.empty()
                                ? mem::pool_new<LocalImageRequest>(m_data, m_size, m_format, m_callback, priority)
                                : mem::pool_new<LocalImageRequest>(m_path, m_callback, priority);
  g_local_server->m_restart_list.push_back(copy);
  DestroyProcessor();
  FreeData();
  m_image.Reset();
}

}  // namespace server
