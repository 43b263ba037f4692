#include "framework/core/file/zip.archive.h"

#include <minizip/unzip.h>

#include <climits>

namespace zip {

namespace {
// Longer names are not produced by any tool we read archives from.
constexpr unsigned kMaxName = 1024;
}  // namespace

bool Archive::Open(const qm::string& path) {
  Close();
  m_handle = unzOpen64(path.c_str());
  return m_handle != nullptr;
}

void Archive::Close() {
  if (!m_handle) return;
  if (m_entryOpen) unzCloseCurrentFile(m_handle);
  m_entryOpen = false;
  unzClose(m_handle);
  m_handle = nullptr;
}

bool Archive::List(qm::vector<EntryInfo>& entries) {
  if (!m_handle) return false;
  int rc = unzGoToFirstFile(m_handle);
  while (rc == UNZ_OK) {
    char name[kMaxName + 1];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(m_handle, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.size_filename > kMaxName) return false;
    entries.push_back(EntryInfo{qm::string(name, info.size_filename), info.uncompressed_size});
    rc = unzGoToNextFile(m_handle);
  }
  return rc == UNZ_END_OF_LIST_OF_FILE;
}

bool Archive::Locate(const qm::string& name) {
  if (!m_handle || name.empty() || name.size() > kMaxName) return false;
  if (m_entryOpen) CloseCurrent();
  return unzLocateFile(m_handle, name.c_str(), 1) == UNZ_OK;
}

uint64_t Archive::CurrentSize() {
  unz_file_info64 info;
  if (!m_handle || unzGetCurrentFileInfo64(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  return info.uncompressed_size;
}

bool Archive::OpenCurrent() {
  if (!m_handle) return false;
  if (m_entryOpen) CloseCurrent();
  m_entryOpen = unzOpenCurrentFile(m_handle) == UNZ_OK;
  return m_entryOpen;
}

int Archive::Read(void* destination, unsigned count) {
  if (!m_entryOpen) return 0;
  if (count > INT_MAX) count = INT_MAX;
  int n = unzReadCurrentFile(m_handle, destination, count);
  return n < 0 ? -1 : n;
}

uint64_t Archive::Tell() { return m_entryOpen ? unztell64(m_handle) : 0; }

bool Archive::CloseCurrent() {
  if (!m_entryOpen) return true;
  m_entryOpen = false;
  return unzCloseCurrentFile(m_handle) == UNZ_OK;
}

}  // namespace zip
