/*
 * Replaces a file as a whole: the data goes into a temporary file beside the target, which is
 * synced and then renamed over it, so readers see the old content or the new. The calls run Open,
 * Write as often as needed, Commit; without a Commit the temporary file is deleted. Its name
 * carries the writer's process id, by which the clean-up functions recognise files whose writer
 * has ended. A character device is written directly instead.
 */
#include "framework/core/file/atomic.file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"

namespace core {

namespace {
// Distinct temporary names for writers of the same target on several threads.
std::atomic<unsigned> g_sequence{0};

const char kPartMark[] = ".part-";

// Digits only, at least one; `end` is where they stop.
bool Digits(const char* text, const char** end) {
  const char* p = text;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  *end = p;
  return p != text;
}

// The writer's process id when `name` is one of our temporary names.
bool WriterOf(const qm::string& name, long* pid) {
  size_t at = name.rfind(kPartMark);
  if (at == qm::string::npos) return false;
  const char* id = name.c_str() + at + sizeof(kPartMark) - 1;
  const char* end = nullptr;
  if (!Digits(id, &end) || *end != '-') return false;
  const char* sequence = end + 1;
  if (!Digits(sequence, &end) || *end != '\0') return false;
  errno = 0;
  *pid = std::strtol(id, nullptr, 10);
  // An overlong number sets errno. Zero must be refused because kill() takes it as the caller's
  // process group.
  return errno == 0 && *pid > 0;
}

bool ProcessIsGone(long pid) {
  if (pid == static_cast<long>(getpid())) return false;
  // Signal 0 only tests for existence. A process of another user fails with EPERM, so ESRCH alone
  // means it is gone.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
}  // namespace

AtomicFile::AtomicFile(const qm::string& target) : m_target(target) {
  char suffix[48];
  std::snprintf(suffix, sizeof(suffix), ".part-%ld-%u", static_cast<long>(getpid()), g_sequence.fetch_add(1));
  // The temporary name must itself be a valid name: a target whose own name
  // is already as long as a name may be gives up the end of it.
  const size_t kMaxName = 255;
  // Only the part after the last slash is limited. The suffix ".part-1234-0" has 12 characters,
  // which leaves room for 243, so a name of 250 loses its last 7.
  size_t slash = target.find_last_of('/');
  size_t name = target.size() - (slash == qm::string::npos ? 0 : slash + 1);
  size_t room = kMaxName - std::strlen(suffix);
  m_temporary = (name > room ? target.substr(0, target.size() - (name - room)) : target) + suffix;
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open() {
  Discard();
  m_failed = false;
  struct stat st;
  // Renaming over a device such as /dev/null would replace the device by a plain file.
  m_into_device = stat(m_target.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
  if (m_into_device) {
    m_file.SetPath(m_target);
    m_open = m_file.Open();
    return m_open;
  }
  m_file.SetPath(m_temporary);
  unlink(m_temporary.c_str());  // a leftover of a process that had this id before
  m_open = m_file.Create();
  if (!m_open) {
    debug::LogError("file", "%s: could not create the temporary file %s; the target is left as it was\n",
                    m_target.c_str(), m_temporary.c_str());
  }
  return m_open;
}

bool AtomicFile::Write(uint64_t count, const void* data) {
  if (!m_open || m_failed) return false;
  if (count == 0) return true;
  uint64_t written = m_file.Write(count, data);
  if (written != count) {
    debug::LogError("file", "%s: wrote %llu of %llu bytes\n", m_temporary.c_str(),
                    static_cast<unsigned long long>(written), static_cast<unsigned long long>(count));
    // The failure sticks: later writes are refused and Commit will not replace the target.
    m_failed = true;
  }
  return !m_failed;
}

bool AtomicFile::Commit() {
  if (!m_open) return false;
  if (m_into_device) {
    m_file.Close();
    m_open = false;
    return !m_failed;
  }
  const char* step = nullptr;
  if (m_failed) {
    // fsync needs the open handle and must precede the rename, or a system crash could leave the
    // new name on data that never reached the disk.
    step = "a write fell short";
  } else if (fsync(m_file.GetHandle()) != 0) {
    step = "sync failed";
    debug::CheckForErrors("file");
  }
  m_file.Close();
  if (!step && rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    step = "rename failed";
    debug::CheckForErrors("file");
  }
  if (step) {
    unlink(m_temporary.c_str());
    m_open = false;
    debug::LogError("file", "%s: %s; the target is left as it was\n", m_target.c_str(), step);
    return false;
  }
  m_open = false;
  return true;
}

void AtomicFile::Discard() {
  // After a Commit the file is no longer open, so the destructor's call does nothing.
  if (!m_open) return;
  m_file.Close();
  if (!m_into_device) unlink(m_temporary.c_str());
  m_open = false;
}

bool IsTemporaryName(const qm::string& path) {
  size_t slash = path.find_last_of('/');
  long pid = 0;
  return WriterOf(path.substr(slash == qm::string::npos ? 0 : slash + 1), &pid);
}

bool RemoveIfStaleTemporary(const qm::string& path, unsigned minimumAge) {
  size_t slash = path.find_last_of('/');
  long pid = 0;
  if (!WriterOf(path.substr(slash == qm::string::npos ? 0 : slash + 1), &pid) || !ProcessIsGone(pid)) return false;
  struct stat st;
  // lstat keeps a symbolic link from passing as a regular file. The age is compared as signed, so
  // a modification time in the future counts as too young.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::time(nullptr) - st.st_mtime < time_t(minimumAge)) {
    return false;
  }
  return unlink(path.c_str()) == 0;
}

unsigned RemoveStaleTemporaries(const qm::string& folder, unsigned minimumAge) {
  unsigned removed = 0;
  // The pattern only preselects; the full check of name, writer and age is made for each file
  // found.
  FileMgr::FindFiles(folder, "\\.part-", [&](const qm::string& path) {
    if (RemoveIfStaleTemporary(path, minimumAge)) ++removed;
  }, true);
  return removed;
}

bool WriteFileAtomically(const qm::string& target, const void* data, uint64_t size) {
  AtomicFile file(target);
  if (!file.Open()) return false;
  // With size 0 nothing is written, and the Commit leaves an empty target.
  if (!file.Write(size, data)) {
    file.Discard();
    return false;
  }
  return file.Commit();
}

}  // namespace core
