/*
 * Serves reads, writes, seeks and size queries from a descriptor, a zip entry or a block of
 * memory. Every open first closes what the object held; resolving a path through the search paths
 * may attach an archive as a side effect, so the code tests for one after resolving. Descriptors
 * opened for writing are locked for the whole process, and Close gives up archive, lock,
 * descriptor and memory copy together. Extraction sends an archive's current entry through a
 * temporary file, so the target is replaced only once length and checksum agree.
 */
#include "framework/core/file/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/file/zip.archive.h"
#include "framework/core/system/memory.h"

namespace core {

bool LockWrite(int descriptor) {
  // F_SETLK returns at once when another process holds a conflicting lock, which the caller sees
  // as false. The descriptor must be open for writing, or the write lock is refused.
  struct flock lock;
  std::memset(&lock, 0, sizeof(lock));
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however it grows
  return fcntl(descriptor, F_SETLK, &lock) == 0;
}

namespace {
// The result is ignored because Close also calls this for descriptors that never took a lock,
// where unlocking changes nothing.
void Unlock(int descriptor) {
  struct flock lock;
  std::memset(&lock, 0, sizeof(lock));
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  fcntl(descriptor, F_SETLK, &lock);
}
}  // namespace

File::~File() { Close(); }

// Passing this object lets the lookup set m_zip, so callers look at m_zip after this call, not
// before it.
qm::string File::GetAbsolutePath() { return FileMgr::GetAbsolutePath(m_path, this); }

bool File::Exists() {
  qm::string resolved = GetAbsolutePath();
  return m_zip != nullptr || FileMgr::Find(resolved) != 0;
}

bool File::BindZipEntry(const qm::string& archivePath, const zip::EntryPos& pos) {
  UnbindZipEntry();
  // The archive belongs to this object only once both steps have succeeded. On failure m_zip stays
  // null, and the search path lookup goes on to its next candidate.
  zip::Archive* archive = new zip::Archive;
  if (!archive->Open(archivePath) || !archive->Locate(pos)) {
    delete archive;
    return false;
  }
  m_zip = archive;
  return true;
}

void File::UnbindZipEntry() {
  delete m_zip;
  m_zip = nullptr;
}

bool File::OpenReadOnly(bool copyToMemory) {
  // Close must come before the path is resolved: it unbinds the zip entry, so the other order
  // would throw away the entry just found.
  Close();
  qm::string resolved = GetAbsolutePath();
  if (m_zip) return m_zip->OpenCurrent();
  m_fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    debug::LogError("file", "%s\n", resolved.c_str());
    debug::CheckForErrors();
    return false;
  }
  // The result is not checked because a failed copy leaves the descriptor open and reads simply go
  // there. Zip entries have returned above and are never copied here.
  if (copyToMemory) CopyToMemory();
  return true;
}

// Reads the whole file into memory; on any failure the copy is dropped and the
// descriptor keeps serving reads.
bool File::CopyToMemory() {
  struct stat st;
  // The allocation below takes a 32-bit size, so a file above 0xFFFFFFFF bytes is refused here
  // rather than cut by the cast.
  if (fstat(m_fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) return false;
  uint32_t size = static_cast<uint32_t>(st.st_size);
  unsigned char* block = static_cast<unsigned char*>(mem::allocv(1, size));
  uint64_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own offset at 0, so if the copy is given up halfway, later
    // reads still start at the first byte. A result of 0 before `size` is reached means the file
    // shrank after fstat, and the copy is dropped.
    ssize_t n = pread(m_fd, block + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) debug::CheckForErrors(m_path.c_str());
      mem::freev(block);
      return false;
    }
    done += static_cast<uint64_t>(n);
  }
  m_memory = block;
  m_memorySize = size;
  m_position = 0;
  return true;
}

bool File::OpenReadOnly(const void* bytes, size_t length) {
  Close();
  if (length > 0xFFFFFFFFull) return false;
  m_memory = static_cast<unsigned char*>(mem::allocv(1, static_cast<uint32_t>(length)));
  if (length) std::memcpy(m_memory, bytes, length);
  m_memorySize = length;
  m_position = 0;
  m_path = "RamDisk";
  return true;
}

// A regular file of at most `maxBytes`; anything else is logged. Regular
// files ignore O_NONBLOCK, so the descriptor reads as usual afterwards.
static bool IsRegular(int fd, const qm::string& path, uint64_t maxBytes) {
  struct stat st;
  // Asking the open descriptor, not the path, judges the very file that will be read, even if the
  // name is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    debug::CheckForErrors(path.c_str());
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    debug::LogError("file", "%s is no regular file; not opened.\n", path.c_str());
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    debug::LogError("file", "%s holds %llu bytes, more than the %llu expected; not opened.\n", path.c_str(),
                    static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(maxBytes));
    return false;
  }
  return true;
}

bool File::OpenForWriting(bool create) {
  Close();
  // The folders come first because O_CREAT makes only the last component. A folder that could not
  // be made shows up as a failed open below.
  if (create) FileMgr::CreatePath(m_path);
  // Not blocking: the files written here are the system's own, and a FIFO
  // put in their place must not stall the open or a later read. (Devices
  // stay allowed: they answer at once.)
  int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
  m_fd = open(m_path.c_str(), flags, 0660);
  if (m_fd < 0) {
    debug::LogError("file", "%s\n", m_path.c_str());
    debug::CheckForErrors();
    return false;
  }
  struct stat st;
  // Opening a FIFO read-write without blocking can succeed, so it has to be recognised by its type
  // after the open.
  if (fstat(m_fd, &st) != 0 || S_ISFIFO(st.st_mode)) {
    debug::LogError("file", "%s is a FIFO; not opened.\n", m_path.c_str());
    close(m_fd);
    m_fd = -1;
    return false;
  }
  // The lock can only be taken once the file is open. As the open never truncates, losing to
  // another process here leaves that process's content intact.
  if (!LockWrite(m_fd)) {
    if (create) {
      debug::LogDebug("file", "%s: Unable to aquire write lock. File create failed.\n", m_path.c_str());
    } else {
      debug::LogDebug("file", "%s: Unable to aquire write lock. File open failed.\n", m_path.c_str());
    }
    close(m_fd);
    m_fd = -1;
    return false;
  }
  return true;
}

// A descriptor on the regular file at `path` of at most `maxBytes`, opened
// without blocking; -1, logged, for anything else.
static int OpenRegularDescriptor(const qm::string& path, uint64_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO for reading would wait until some writer appears, before
  // its type could be checked.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    debug::LogError("file", "%s\n", path.c_str());
    debug::CheckForErrors();
    return -1;
  }
  if (!IsRegular(fd, path, maxBytes)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool File::OpenRegular(uint64_t maxBytes) {
  Close();
  // A refusal comes back as -1, which is also the closed state of m_fd, so nothing needs undoing.
  m_fd = OpenRegularDescriptor(m_path, maxBytes);
  return m_fd >= 0;
}

bool File::OpenReadOnlyRegular() {
  Close();
  const qm::string resolved = GetAbsolutePath();
  if (m_zip) return m_zip->OpenCurrent();
  // UINT64_MAX switches the size limit off; only the file type is checked.
  m_fd = OpenRegularDescriptor(resolved, UINT64_MAX);
  return m_fd >= 0;
}

bool File::Create() { return OpenForWriting(true); }
bool File::Open() { return OpenForWriting(false); }

bool File::OpenDescriptor(int descriptor) {
  Close();
  // The duplicate shares its file offset with the original, so writing through either one moves
  // both. m_position still counts from 0.
  m_fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (m_fd < 0) {
    debug::CheckForErrors(m_path.c_str());
    return false;
  }
  return true;
}

// May be called repeatedly, and on an object that was never opened: each member goes back to its
// empty value, and the tests below skip what is not held.
void File::Close() {
  UnbindZipEntry();
  if (m_fd >= 0) {
    Unlock(m_fd);
    close(m_fd);
    m_fd = -1;
  }
  if (m_memory) mem::freev(m_memory);
  m_memory = nullptr;
  m_position = 0;
  m_memorySize = 0;
}

// Returns what one call to the source delivers, which may be less than `count`; 0 stands for the
// end, an error or a file that is not open. Callers that need an exact length must compare the
// result.
uint64_t File::Read(uint64_t count, void* destination) {
  uint64_t n = 0;
  if (m_memory) {
    // A seek may have put the position past the end, where the subtraction below would wrap. With
    // 10 bytes and position 8, a request for 5 copies 2.
    if (m_position >= m_memorySize) return 0;
    n = count < m_memorySize - m_position ? count : m_memorySize - m_position;
    std::memcpy(destination, m_memory + m_position, n);
  } else if (m_zip) {
    // The archive reports its count as an int, so a request is capped at the largest one that
    // fits; a larger request comes back short.
    int got = m_zip->Read(destination, count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<unsigned>(count));
    n = got > 0 ? static_cast<uint64_t>(got) : 0;
  } else if (m_fd >= 0) {
    ssize_t got;
    do {
      got = read(m_fd, destination, count);
    } while (got < 0 && errno == EINTR);
    n = got > 0 ? static_cast<uint64_t>(got) : 0;
  }
  m_position += n;
  return n;
}

uint64_t File::ReadAt(uint64_t offset, uint64_t count, void* destination) {
  if (m_memory) {
    if (offset >= m_memorySize) return 0;
    uint64_t n = count < m_memorySize - offset ? count : m_memorySize - offset;
    std::memcpy(destination, m_memory + offset, n);
    return n;
  }
  if (m_zip || m_fd < 0) return 0;
  unsigned char* at = static_cast<unsigned char*>(destination);
  uint64_t done = 0;
  // Unlike Read, this goes on after partial results until `count` is reached, so a short return
  // means the end of the file or an error.
  while (done < count) {
    ssize_t got = pread(m_fd, at + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  return done;
}

uint64_t File::Write(uint64_t count, const void* data) {
  if (m_zip || count == 0) return 0;
  if (!data) {
    // Skipping stores nothing. On a descriptor, a skip past the end becomes a gap that reads as
    // zeros once something is written behind it.
    Seek(static_cast<int64_t>(count));
    return count;
  }
  // Partial writes are continued; whatever is left unwritten is reported by
  // returning less than `count`.
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint64_t done = 0;
  // Without a descriptor the loop never runs and 0 is returned, so a memory copy cannot be changed
  // through here.
  while (done < count && m_fd >= 0) {
    ssize_t n = write(m_fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) debug::CheckForErrors(m_path.c_str());
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  m_position += done;
  return done;
}

uint64_t File::Seek(int64_t offset) {
  if (m_memory) {
    // A negative offset works through unsigned wrap-around: position 10 with offset -4 gives 6.
    // Nothing is clamped; Read returns 0 for a position past the end.
    m_position += static_cast<uint64_t>(offset);
  } else if (m_zip) {
    // An entry cannot be repositioned, so the offset is ignored and the caller learns where the
    // entry really stands.
    m_position = m_zip->Tell();
  } else if (m_fd >= 0) {
    off_t at = lseek(m_fd, offset, SEEK_CUR);
    // A failed lseek, such as on a pipe, keeps the last known position.
    if (at >= 0) m_position = static_cast<uint64_t>(at);
  }
  return m_position;
}

uint64_t File::SeekFromBegin(uint64_t offset) {
  if (m_memory) {
    m_position = offset;
  } else if (m_zip) {
    m_position = m_zip->Tell();
  } else if (m_fd >= 0) {
    off_t at = lseek(m_fd, static_cast<off_t>(offset), SEEK_SET);
    if (at >= 0) m_position = static_cast<uint64_t>(at);
  }
  return m_position;
}

uint64_t File::SeekFromEnd(int64_t offset) {
  if (m_memory) {
    m_position = m_memorySize + static_cast<uint64_t>(offset);
  } else if (m_zip) {
    m_position = m_zip->Tell();
  } else if (m_fd >= 0) {
    off_t at = lseek(m_fd, offset, SEEK_END);
    if (at >= 0) m_position = static_cast<uint64_t>(at);
  }
  return m_position;
}

uint64_t File::Peek() {
  if (!m_memory && m_zip) return m_zip->Tell();
  return m_position;
}

uint64_t File::GetFileSize() {
  if (m_memory) return m_memorySize;
  if (m_fd >= 0) {
    struct stat st;
    return fstat(m_fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  if (m_zip) return m_zip->CurrentSize();
  qm::string resolved = GetAbsolutePath();
  // Resolving the path of an unopened file may just have bound an entry, hence the second test.
  // The name would then come back unchanged, and asking the file system about it would be wrong.
  if (m_zip) return m_zip->CurrentSize();
  return FileMgr::GetFileSize(resolved);
}

bool File::SetFileTime(Date date) {
  struct timeval times[2];
  times[0].tv_sec = static_cast<time_t>(Date::ToFileTime(date));
  times[0].tv_usec = 0;
  times[1] = times[0];
  return utimes(m_path.c_str(), times) == 0;
}

const void* File::Map(Access access) {
  if (m_zip) return nullptr;
  if (access != kRead) return m_mapping;
  if (sysconf(_SC_PAGESIZE) <= 0) {
    debug::LogError("file", "File::Map sysconf() error\n");
    return nullptr;
  }
  struct stat st;
  // mmap refuses a length of 0, so an empty file gives null like a failure does.
  if (m_fd < 0 || fstat(m_fd, &st) != 0 || st.st_size <= 0) return nullptr;
  void* address = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
  if (address == MAP_FAILED) return nullptr;
  // The old mapping goes only after the new one exists, so a failed call leaves the earlier
  // pointer usable. A successful call invalidates it.
  Unmap();
  m_mapping = address;
  m_mappedLength = static_cast<size_t>(st.st_size);
  return m_mapping;
}

void File::Unmap() {
  if (m_mapping) munmap(m_mapping, m_mappedLength);
  m_mapping = nullptr;
  m_mappedLength = 0;
}

bool ZipEntryStaysInside(const qm::string& name) {
  qm::vector<qm::string> parts;
  FileMgr::SplitPaths(parts, name);
  for (const qm::string& part : parts) {
    // Whole components are compared, so "a/../b" is refused although it would end up inside, while
    // "a..b" passes.
    if (part == "..") return false;
  }
  return !parts.empty();
}

bool File::CopyZipEntry(qm::vector<unsigned char>& bytes) {
  bytes.clear();
  if (!m_zip) return false;
  const uint64_t declared = m_zip->CurrentSize();
  const uint64_t kChunk = uint64_t(1) << 20;
  bool whole = declared <= 0xFFFFFFFFull;
  while (whole && bytes.size() < declared) {
    const size_t at = bytes.size();
    // A declared size of 3000000 is requested as 1048576, 1048576 and 902848 bytes if each read is
    // filled.
    const size_t want = static_cast<size_t>(std::min(kChunk, declared - at));
    bytes.resize(at + want);
    const int got = m_zip->Read(bytes.data() + at, static_cast<unsigned>(want));
    // Trimming to what really arrived keeps size() equal to the bytes inflated, which is also the
    // offset of the next read. Nothing arriving before the declared size is reached ends the loop
    // as a failure.
    bytes.resize(at + (got > 0 ? static_cast<size_t>(got) : 0));
    whole = got > 0;
  }
  // A declared size below the true one stops the inflater early, and the
  // checksum over the cut copy then fails.
  if (!m_zip->CloseCurrent()) whole = false;
  if (!whole) bytes.clear();
  return whole;
}

qm::string File::Unzip(const qm::string& folder) {
  Close();
  // Called only for its side effect of binding the entry. A name that resolves to a plain file
  // leaves m_zip null and yields "".
  GetAbsolutePath();
  if (!m_zip) return qm::string();
  qm::string target = ExtractZipEntry(*m_zip, m_path, folder);
  Close();
  return target;
}

qm::string ExtractZipEntry(zip::Archive& archive, const qm::string& name, const qm::string& folder) {
  if (!ZipEntryStaysInside(name)) {
    debug::LogError("file", "%s: zip entry leaves the target folder; not extracted\n", name.c_str());
    return qm::string();
  }
  if (!archive.OpenCurrent()) return qm::string();
  qm::string base = folder.empty() ? FileMgr::CombinePaths(FileMgr::GetTempFolder(), "quillmoor_temp") : folder;
  qm::string target = FileMgr::CombinePaths(base, name);
  // Written under a temporary name and renamed once complete and checked, so
  // a damaged entry never leaves a file that looks extracted.
  AtomicFile out(target);
  // From here on the archive's entry is open, so each way out has to close it before returning.
  if (!out.Open()) {
    archive.CloseCurrent();
    return qm::string();
  }
  uint64_t expected = archive.CurrentSize();
  uint64_t written = 0;
  bool ok = true;
  ZipBuffer* buffer = mem::pool_new<ZipBuffer>();
  // A negative count is a read error, 0 the end of the entry. An entry of 10000 bytes takes 4096,
  // 4096 and 1808 when each read fills the buffer.
  for (;;) {
    int n = archive.Read(buffer->data, sizeof(buffer->data));
    if (n < 0) {
      ok = false;
      break;
    }
    if (n < 1) break;
    if (!out.Write(static_cast<uint64_t>(n), buffer->data)) {
      ok = false;
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  mem::pool_delete(buffer);
  // Closing has to come before Commit, because its result can still reject the data after all
  // bytes were read.
  if (!archive.CloseCurrent()) ok = false;
  if (written != expected) ok = false;
  if (!ok) out.Discard();
  // Commit runs only when all checks passed, and it removes the temporary file itself when it
  // fails; Discard covers the other case.
  if (!ok || !out.Commit()) {
    debug::LogError("file", "%s: damaged zip entry or failed write; not extracted\n", name.c_str());
    return qm::string();
  }
  return target;
}

}  // namespace core

namespace mem {

size_t file::read(size_t count, void* destination) {
  // The cursor is a public member, so it is checked against both ends before use. With 3 bytes
  // left, a request for 8 copies 3 and the next one returns 0.
  if (count == 0 || cursor < begin || cursor >= end) return 0;
  size_t n = count < static_cast<size_t>(end - cursor) ? count : static_cast<size_t>(end - cursor);
  std::memcpy(destination, cursor, n);
  cursor += n;
  return n;
}

}  // namespace mem
