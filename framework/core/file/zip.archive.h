#pragma once
// The one place that talks to minizip. Each Archive owns a private handle, so
// two readers of one archive never share a current entry.
#include <cstdint>

#include "framework/core/system/containers.h"

namespace zip {

struct EntryInfo {
  qm::string name;
  uint64_t size = 0;  // uncompressed
};

class Archive {
 public:
  Archive() = default;
  ~Archive() { Close(); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool Open(const qm::string& path);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }

  // Every entry in archive order. False (with `entries` holding what was read)
  // when the central directory is damaged.
  bool List(qm::vector<EntryInfo>& entries);
  // Makes the entry with exactly this name the current one.
  bool Locate(const qm::string& name);
  uint64_t CurrentSize();

  bool OpenCurrent();
  // Decompressed bytes, -1 on damaged data.
  int Read(void* destination, unsigned count);
  uint64_t Tell();  // decompressed offset in the current entry
  // False when the entry was read to its end and its checksum does not match.
  bool CloseCurrent();

 private:
  void* m_handle = nullptr;
  bool m_entryOpen = false;
};

}  // namespace zip
