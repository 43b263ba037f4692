// The index written into its spare file and exchanged with it.
#include "quillmoor/localserver/cache/cache.index.spare.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"

namespace server {

namespace {

// Distinct spare names for the writers of one process.
std::atomic<unsigned> g_spares{0};

const char kSpareMark[] = ".spare.part-";

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int IndexSpare::OpenSpare(off_t& size) {
  // Non-blocking and not following a link: whatever sits under the spare's
  // name is checked before a byte goes into it.
  int fd = open(m_spare.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    size = st.st_size;
    return fd;
  }
  if (fd >= 0) close(fd);
  unlink(m_spare.c_str());
  size = 0;
  return open(m_spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

bool IndexSpare::Write(const qm::string& target, const qm::string& bytes) {
  if (target != m_target) {
    Remove();
    m_target = target;
    // A name the start-up walk removes once this process is gone.
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), "%s%ld-%u", kSpareMark, static_cast<long>(getpid()), g_spares.fetch_add(1));
    m_spare = target + suffix;
  }
  const char* step = nullptr;
  int error = 0;
  auto failed = [&](const char* what) {
    step = what;
    error = errno;
  };
  off_t had = 0;
  int fd = OpenSpare(had);
  if (fd < 0) {
    failed("could not open the spare file");
  } else {
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
      failed("a write fell short");
    } else if (had > static_cast<off_t>(bytes.size()) && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
      // Only a longer older index is cut: a cut to the same size would
      // still stamp the file's times.
      failed("could not cut the spare file");
    }
    if (close(fd) != 0 && !step) failed("close failed");
  }
  if (!step && renameat2(AT_FDCWD, m_spare.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
    // No index yet, or a file system that cannot exchange names: the spare
    // is renamed into place, and the next save makes a new one.
    if (rename(m_spare.c_str(), m_target.c_str()) != 0) failed("rename failed");
  }
  if (step) {
    debug::LogError("cache", "%s: %s (%s).\n", m_target.c_str(), step, std::strerror(error));
    debug::LogError("cache", "Unable to save cache information!\n");
    unlink(m_spare.c_str());
    return false;
  }
  return true;
}

void IndexSpare::Remove() {
  if (!m_spare.empty()) unlink(m_spare.c_str());
  // The next write names a spare anew, with the process id of its time (a
  // forked child's own).
  m_target.clear();
  m_spare.clear();
}

bool RemoveLeftoverSpare(const qm::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t mark = path.rfind(kSpareMark);
  if (mark == qm::string::npos || (slash != qm::string::npos && mark < slash) || !core::IsTemporaryName(path)) {
    return false;
  }
  const long pid = std::strtol(path.c_str() + mark + sizeof(kSpareMark) - 1, nullptr, 10);
  const bool gone = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  if (!gone && pid != static_cast<long>(getpid())) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

}  // namespace server
