#pragma once
// Writing a file so that nobody ever sees half of it: the bytes go to a
// temporary name in the target's folder, and only a complete, synced file is
// renamed over the target. Every writer of the system's own files (images,
// screenshots, copies, extracted zip entries, caches) goes through here.
// A target that is a character device (/dev/null, a terminal) is not a file
// to replace: renaming over it would put a plain file where the device was,
// so the bytes are written into the device itself. Objects are used by one
// thread at a time.
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/generic/containers.h"

namespace core {

class AtomicFile {
 public:
  explicit AtomicFile(const qm::string& target);
  ~AtomicFile();  // an uncommitted temporary file is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Makes the target's folders and opens a fresh temporary file beside it.
  bool Open();
  // The temporary file, for writers that take a core::File. A short write
  // through it must make the writer fail, so Commit is never reached.
  File& GetFile() { return m_file; }
  // Writes all `count` bytes or marks the file failed.
  bool Write(uint64_t count, const void* data);
  // Syncs, closes and renames over the target. On any failure (this one or an
  // earlier short Write) the temporary file is removed, the target stays as
  // it was, the reason is logged and the result is false.
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

  const qm::string& GetTarget() const { return m_target; }
  const qm::string& GetTemporaryPath() const { return m_temporary; }

 private:
  qm::string m_target;
  qm::string m_temporary;
  File m_file;
  bool m_open = false;
  bool m_failed = false;
  bool m_into_device = false;  // the target is a character device, written in place
};

// The whole of `data` as the new content of `target`, through an AtomicFile.
bool WriteFileAtomically(const qm::string& target, const void* data, uint64_t size);

// Removes, below `folder` and its subfolders, the temporary files of writers
// that died before they committed: names ending in ".part-<pid>-<n>" whose
// process is gone and that nobody has written for `minimumAge` seconds (a
// writer of another process namespace sharing the folder keeps its file).
// Returns how many were removed.
unsigned RemoveStaleTemporaries(const qm::string& folder, unsigned minimumAge);
// The same for one file, for callers that walk a folder anyway: true when
// `path` was such a temporary file and has been removed.
bool RemoveIfStaleTemporary(const qm::string& path, unsigned minimumAge);
// True for a name ending in ".part-<pid>-<n>", stale or not.
bool IsTemporaryName(const qm::string& path);

}  // namespace core
