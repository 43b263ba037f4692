#pragma once
// The system's file object. Behind one set of read, write, seek and size calls
// it serves a platform file (descriptor, write-locked while writable), an entry
// of a zip search path, or a private copy of the bytes in memory. The memory
// copy wins over a zip entry, a zip entry over the descriptor.
#include <cstddef>
#include <cstdint>

#include "framework/core/system/date.h"
#include "framework/generic/containers.h"

namespace zip {
class Archive;
struct EntryPos;
}  // namespace zip

namespace core {

// Takes an exclusive advisory lock over the whole file without waiting.
// fcntl locks belong to the process and are dropped when ANY descriptor of
// that file in this process is closed, so one process must not open a file it
// writes a second time.
bool LockWrite(int descriptor);

class File {
 public:
  // Map with any access but kRead hands back the mapping already made, so
  // every int is a value of the type.
  enum Access : int { kRead = 0 };

  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void SetPath(const qm::string& path) { m_path = path; }
  const qm::string& GetPath() const { return m_path; }
  // Resolves through the search paths; a name found in a zip search path binds
  // this file to that entry and comes back unchanged.
  qm::string GetAbsolutePath();
  int GetHandle() const { return m_fd; }
  bool Exists();

  bool OpenReadOnly(bool copyToMemory = false);
  // As OpenReadOnly, but only a regular file (or a zip entry) opens, and the
  // open never blocks: a FIFO, device or folder in the file's place is
  // refused and logged. For files that data or a user names.
  bool OpenReadOnlyRegular();
  bool OpenReadOnly(const void* bytes, size_t length);  // path "RamDisk"
  // Read-only, the path as set (no search paths), without blocking: only a
  // regular file of at most `maxBytes` opens. For the system's own files,
  // where a FIFO or a huge file in their place must not stall or swamp it.
  bool OpenRegular(uint64_t maxBytes);
  // Read-write and without blocking: a FIFO is refused.
  bool Create();  // read-write, created (with its folders) when missing, not truncated
  bool Open();    // read-write, existing files only
  // Writes go to a copy of an open descriptor (standard output, say), which
  // Close closes; the original stays open. False when it cannot be copied.
  bool OpenDescriptor(int descriptor);
  void Close();

  uint64_t Read(uint64_t count, void* destination);
  // Reads at `offset` without moving the position (one pread for a plain
  // file); the bytes read. A zip entry cannot seek: it reads nothing.
  uint64_t ReadAt(uint64_t offset, uint64_t count, void* destination);
  // The bytes really written: a short count means failure. Null data seeks.
  uint64_t Write(uint64_t count, const void* data);
  uint64_t Seek(int64_t offset);
  uint64_t SeekFromBegin(uint64_t offset);
  uint64_t SeekFromEnd(int64_t offset);  // only 0 is meaningful: the end
  uint64_t Peek();

  uint64_t GetFileSize();
  bool SetFileTime(Date date);
  const void* Map(Access access = kRead);  // null for zip entries, empty files and failures
  void Unmap();

  // Extracts the zip entry this path resolves to into `folder` (default: the
  // temporary folder's "quillmoor_temp") and returns the copy's path, or "".
  qm::string Unzip(const qm::string& folder = qm::string());

  // Called by the file manager when it finds this file's name in an archive:
  // opens a private handle on the archive with the entry listed at `pos` as
  // its current entry.
  bool BindZipEntry(const qm::string& archivePath, const zip::EntryPos& pos);
  void UnbindZipEntry();
  bool IsZipEntry() const { return m_zip != nullptr; }
  // Reads the opened zip entry whole into `bytes`. The size the archive
  // declares is only a claim: the copy grows a chunk at a time with the bytes
  // really inflated, and false comes back (the entry closed) unless the entry
  // holds exactly that many bytes with a matching checksum, or when it
  // declares more than a memory copy can take (4 GiB).
  bool CopyZipEntry(qm::vector<unsigned char>& bytes);

 private:
  bool OpenForWriting(bool create);
  bool CopyToMemory();

  qm::string m_path;
  int m_fd = -1;
  zip::Archive* m_zip = nullptr;  // private handle, current entry = this file
  void* m_mapping = nullptr;
  size_t m_mappedLength = 0;
  uint64_t m_memorySize = 0;
  uint64_t m_position = 0;
  unsigned char* m_memory = nullptr;
};

// The 4096-byte unit in which zip entries are extracted.
struct ZipBuffer {
  unsigned char data[4096];
};

// True when a zip entry of that name, joined to a folder, stays inside it:
// no ".." component ("\\" separates too) and at least one part; a leading "/"
// stays inside.
bool ZipEntryStaysInside(const qm::string& name);

// Extracts the current entry of `archive`, named `name`, below `folder` (the
// default as for File::Unzip) and returns the copy's path, or "" (logged when
// the name leaves the folder or the data is damaged).
qm::string ExtractZipEntry(zip::Archive& archive, const qm::string& name, const qm::string& folder);

}  // namespace core

namespace mem {

// A bounded read cursor over a block the reader does not own.
struct file {
  const unsigned char* begin = nullptr;
  const unsigned char* end = nullptr;  // one past the last byte
  const unsigned char* cursor = nullptr;

  file() = default;
  file(const void* data, size_t size)
      : begin(static_cast<const unsigned char*>(data)), end(begin + size), cursor(begin) {}
  size_t read(size_t count, void* destination);
};

}  // namespace mem
