#include "framework/image/image.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/system/memory.h"

namespace image {

const char* const fmt_exts[5][2] = {
    {".bmp", nullptr}, {".dds", nullptr}, {".png", nullptr}, {".jpg", ".jpeg"}, {".tif", ".tiff"},
};

Image::Image(const ImageInfo& info) { Create(info); }

Image::Image(const ImageInfo& info, void* data)
    : m_info(info), m_data(static_cast<unsigned char*>(data)), m_owns_data(false) {}

Image::~Image() { Reset(); }

void Image::Reset() {
  if (m_owns_data && m_block) mem::free(m_block);
  m_data = m_block = nullptr;
  m_info = ImageInfo();
}

bool Image::Create(const ImageInfo& info) {
  if (m_owns_data && m_data && m_info == info) return true;
  return Allocate(info, 0);
}

bool Image::CreateOffBoundary(const ImageInfo& info) {
  if (m_owns_data && m_data && m_info == info && (reinterpret_cast<uintptr_t>(m_data) & 15) == 8) return true;
  return Allocate(info, 8);
}

bool Image::Allocate(const ImageInfo& info, size_t lead) {
  Reset();
  m_info = info;
  uint64_t size = m_info.GetDataSize();
  if (size == 0) return true;
  m_owns_data = true;
  // Not mem::alloc, which ends the process when the heap refuses: a refused
  // image is an error its caller can handle.
  m_block = size <= SIZE_MAX - lead ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + lead))
                                    : nullptr;
  if (!m_block) {
    debug::LogError("image", "Failed to allocate memory for image data!\n");
    return false;
  }
  // The heap's blocks start on a 16-byte boundary (8 under some checkers):
  // the lead moves the pixels 8 bytes past one.
  m_data = m_block + (lead && (reinterpret_cast<uintptr_t>(m_block) & 15) == 8 ? 0 : lead);
  return true;
}

void Image::Create(const ImageInfo& info, void* data, bool owns) {
  Reset();
  m_info = info;
  m_data = static_cast<unsigned char*>(data);
  m_block = owns ? m_data : nullptr;
  m_owns_data = owns;
}

void Image::Clear() {
  if (m_data) std::memset(m_data, 0, static_cast<size_t>(m_info.GetDataSize()));
}

unsigned char* Image::Map(unsigned row) { return m_data + m_info.GetRowSizeAligned() * row; }
const unsigned char* Image::Map(unsigned row) const { return m_data + m_info.GetRowSizeAligned() * row; }

Image::FileFmt Image::GetImageFmt(qm::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int f = 0; f < 5; ++f) {
    for (const char* ext : fmt_exts[f]) {
      if (ext && name.find(ext) != qm::string::npos) return static_cast<FileFmt>(f + 1);
    }
  }
  return kUnknown;
}

namespace {
// The path under which a found file opens again. A name found inside a zip
// search path stays a name (opening it finds the entry again); the archive's
// path joined with it would name no file.
qm::string FoundPath(const core::File& file, const qm::string& name) {
  return file.IsZipEntry() ? name : core::FileMgr::GetAbsolutePath(name, nullptr);
}

bool ReadWhole(core::File& file, uint64_t size, qm::vector<unsigned char>& bytes) {
  bytes.resize(static_cast<size_t>(size));
  return size == 0 || file.Read(size, bytes.data()) == size;
}
}  // namespace

Image::FileFmt Image::FindImageFile(qm::string& path) {
  core::File file;
  file.SetPath(path);
  // The file may lie in a search path: its path is where it was found.
  if (file.Exists()) {
    path = FoundPath(file, path);
    return GetImageFmt(path);
  }
  for (int f = 0; f < 5; ++f) {
    for (const char* ext : fmt_exts[f]) {
      if (!ext) continue;
      file.SetPath(path + ext);
      if (file.Exists()) {
        path = FoundPath(file, path + ext);
        return static_cast<FileFmt>(f + 1);
      }
    }
  }
  return kUnknown;
}

bool Image::Load(qm::string path) {
  if (path.empty()) return false;
  FileFmt format = FindImageFile(path);
  if (format == kUnknown) {
    debug::LogError("image", "%s was not found or is an unknown format!\n", path.c_str());
    return false;
  }
  core::File file;
  file.SetPath(path);
  if (!file.OpenReadOnly()) return false;
  uint64_t size = file.GetFileSize();
  if (size > 0xFFFFFFFFu) {
    debug::LogError("image", "%s: expected at most 4 GiB, found %llu bytes\n", path.c_str(),
                    static_cast<unsigned long long>(size));
    return false;
  }
  // A zip entry's size is only what its archive declares: its copy grows with
  // the bytes really inflated and must match that size and the checksum.
  qm::vector<unsigned char> bytes;
  bool whole = file.IsZipEntry() ? file.CopyZipEntry(bytes) : ReadWhole(file, size, bytes);
  if (!whole) {
    debug::LogError("image", "%s: could not read its %llu bytes\n", path.c_str(),
                    static_cast<unsigned long long>(size));
    return false;
  }
  file.Close();
  return Load(bytes.data(), static_cast<unsigned>(bytes.size()), format);
}

bool Image::Load(const void* data, unsigned size, FileFmt format) {
  switch (format) {
    case kBMP: return LoadBMP(data, size);
    case kDDS: return LoadDDS(data, size);
    case kJPEG: return LoadJPG(data, size);
    default: return false;
  }
}

bool Image::LoadPNG(const void*, unsigned) { return false; }

bool Image::Save(const qm::string& path, bool top_down) const {
  FileFmt format = GetImageFmt(path);
  if (format == kUnknown) {
    debug::LogError("image", "Unable to determine file format to save %s as.", path.c_str());
    return false;
  }
  // Neither PNG nor TIFF has a writer, and DDS writes nothing: no file at all.
  if (format != kBMP && format != kJPEG) {
    debug::LogError("image", "%s: no writer for this format; nothing saved\n", path.c_str());
    return false;
  }
  core::AtomicFile out(path);
  if (!out.Open()) return false;
  bool ok = format == kBMP ? SaveBMP(out.GetFile(), top_down) : SaveJPG(out.GetFile());
  if (!ok) {
    out.Discard();
    return false;
  }
  return out.Commit();
}

bool Image::CompressTile() { return Compress(ImageInfo::kR5G6B5, 0); }

}  // namespace image
