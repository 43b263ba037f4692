/*
 * Reads zip archives through one minizip handle that has a single current entry. List walks the
 * central directory and records positions, Locate makes one of them current again, and
 * OpenCurrent, Read and CloseCurrent then unpack it. Because List moves the current entry as it
 * walks, a Locate belongs between it and OpenCurrent. m_entryOpen tracks whether an entry is being
 * decompressed, and the other methods rely on it to close that entry before moving on.
 */
#include "framework/core/file/zip.archive.h"

#include <minizip/unzip.h>

#include <climits>
#include <cstring>
#include <unordered_set>

#include "framework/core/debug/log.h"

namespace zip {

bool Archive::Open(const qm::string& path) {
  Close();
  m_handle = unzOpen64(path.c_str());
  return m_handle != nullptr;
}

void Archive::Close() {
  if (!m_handle) return;
  // The checksum result is dropped here; a caller that needs it calls CloseCurrent first.
  if (m_entryOpen) unzCloseCurrentFile(m_handle);
  m_entryOpen = false;
  unzClose(m_handle);
  m_handle = nullptr;
}

// Appends to `entries` without clearing it, while the skip count starts again at 0.
bool Archive::List(qm::vector<EntryInfo>& entries, const qm::string& label) {
  if (!m_handle) return false;
  std::unordered_set<qm::string> seen;
  m_skipped = 0;
  int rc = unzGoToFirstFile(m_handle);
  while (rc == UNZ_OK) {
    char name[kMaxName + 1];
    unz_file_info64 info;
    unz64_file_pos pos;
    // A longer name comes back cut to the buffer; its true length is in info.
    if (unzGetCurrentFileInfo64(m_handle, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(m_handle, &pos) != UNZ_OK) {
      return false;
    }
    size_t length = info.size_filename;
    const char* why = nullptr;
    // The length test must come first: the tests after it read `length` bytes from `name`, which
    // holds only 256.
    if (length > kMaxName) {
      why = "a name longer than 255 bytes";
    } else if (std::memchr(name, 0, length)) {
      why = "a NUL in its name";
    } else if (!seen.insert(qm::string(name, length)).second) {
      why = "the name of an earlier entry";
    }
    if (why) {
      ++m_skipped;
      debug::LogWarning("file", "%s: zip entry %llu \"%.*s\" has %s; skipped\n", label.c_str(),
                        static_cast<unsigned long long>(pos.num_of_file),
                        static_cast<int>(length < kMaxName ? length : kMaxName), name, why);
    } else {
      entries.push_back(EntryInfo{qm::string(name, length), info.uncompressed_size,
                                  EntryPos{pos.pos_in_zip_directory, pos.num_of_file}});
    }
    rc = unzGoToNextFile(m_handle);
  }
  // Any code other than the end of the list means the walk broke off early.
  return rc == UNZ_END_OF_LIST_OF_FILE;
}

bool Archive::Locate(const EntryPos& at) {
  if (!m_handle) return false;
  if (m_entryOpen) CloseCurrent();
  unz64_file_pos pos;
  pos.pos_in_zip_directory = at.directoryOffset;
  pos.num_of_file = at.number;
  return unzGoToFilePos64(m_handle, &pos) == UNZ_OK;
}

// Gives 0 on failure too, so 0 alone does not prove an empty entry.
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
  // The count read comes back as an int, so a request is capped at what an int can hold.
  if (count > INT_MAX) count = INT_MAX;
  int n = unzReadCurrentFile(m_handle, destination, count);
  return n < 0 ? -1 : n;
}

uint64_t Archive::Tell() { return m_entryOpen ? unztell64(m_handle) : 0; }

bool Archive::CloseCurrent() {
  if (!m_entryOpen) return true;
  // Cleared before the close, so a failed close is not tried again.
  m_entryOpen = false;
  return unzCloseCurrentFile(m_handle) == UNZ_OK;
}

}  // namespace zip
