#include "framework/framework/video/video.stream.h"

#include <cstdlib>
#include <cstring>

#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"

namespace video {

void VideoMgr::Initialize() {
  if (global::videomgr) return;
  VideoMgr* mgr = mem::make<VideoMgr>();
  global::videomgr = mgr;
  if (global::rscmgr) global::rscmgr->Add("component://framework/video", mgr);
}

void VideoMgr::Shutdown() {
  if (!global::videomgr) return;
  IVideoMgr* mgr = global::videomgr;
  global::videomgr = nullptr;
  mgr->Release();
}

IResource* VideoMgr::CreateInstance(const qm::string& type) {
  return type == "videostream" ? mem::make<VideoStream>() : nullptr;
}

VideoStream::~VideoStream() { std::free(m_source.path); }

void VideoStream::Bind(const char* source) {
  // A name found inside a zip search path stays the name, which opens the
  // entry again.
  core::File found;
  found.SetPath(source ? source : "");
  const qm::string path = found.GetAbsolutePath();
  found.Close();
  if (m_open && m_source.path && path == m_source.path) return;
  if (path.empty()) return;
  // The extension follows the first "." of the file name: dots in folder
  // names (".../x.app/...", hidden folders) are not part of it.
  const size_t slash = path.rfind('/');
  const size_t name = slash == qm::string::npos ? 0 : slash + 1;
  const size_t dot = path.find('.', name);
  qm::string extension;
  size_t after = qm::string::npos;
  if (dot != qm::string::npos) {
    after = path.find('.', dot + 1);
    extension = path.substr(dot + 1, after == qm::string::npos ? qm::string::npos : after - dot - 1);
  }
  if (extension == "videostream") return;
  if (extension == "live") {
    m_source.live = true;
    // Three integers, each after one separator character.
    const char* p = after == qm::string::npos ? path.c_str() + path.size() : path.c_str() + after;
    for (uint8_t& value : m_live) {
      if (*p) ++p;
      char* end = nullptr;
      const long n = std::strtol(p, &end, 10);
      value = static_cast<uint8_t>(static_cast<unsigned long>(n) & 0xFF);
      p = end;
    }
  } else {
    m_source.live = false;
    std::memset(m_live, 0, sizeof(m_live));
  }
  std::free(m_source.path);
  m_source.path = strdup(path.c_str());
  m_open = false;
}

}  // namespace video
