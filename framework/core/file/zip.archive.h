#pragma once
// The one place that talks to minizip. Each Archive owns a private handle, so
// two readers of one archive never share a current entry.
#include <cstdint>

#include "framework/generic/containers.h"

namespace zip {

// Where an entry's record lies in the central directory: going back to it
// costs one seek, where finding a name again walks the whole directory.
struct EntryPos {
  uint64_t directoryOffset = 0;
  uint64_t number = 0;
};

struct EntryInfo {
  qm::string name;
  uint64_t size = 0;  // uncompressed
  EntryPos pos;
};

// Longest entry name kept; longer ones are skipped when listing.
constexpr unsigned kMaxName = 255;

class Archive {
 public:
  Archive() = default;
  ~Archive() { Close(); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool Open(const qm::string& path);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }

  // Every usable entry in archive order, each name once: a name that holds a
  // NUL or is longer than kMaxName is skipped, and of entries sharing a name
  // only the first is listed (it is the one every reader gets). Each skip is
  // logged under `label`. False (with `entries` holding what was read) when
  // the central directory is damaged.
  bool List(qm::vector<EntryInfo>& entries, const qm::string& label);
  // Entries the last List left out.
  unsigned Skipped() const { return m_skipped; }
  // Makes the listed entry at `pos` the current one.
  bool Locate(const EntryPos& pos);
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
  unsigned m_skipped = 0;
};

}  // namespace zip
