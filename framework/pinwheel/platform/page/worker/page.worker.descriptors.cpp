#include "framework/pinwheel/platform/page/worker/page.worker.descriptors.h"

#include <dirent.h>
#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

namespace page {

namespace {

static_assert(kWorkerSocketFd == STDERR_FILENO + 1 && kWorkerMemoryFd == kWorkerSocketFd + 1);
constexpr int kFirstClosed = kWorkerMemoryFd + 1;

// close() that counts a descriptor already gone as closed.
bool Closed(int fd) { return close(fd) == 0 || errno == EBADF || errno == EINTR; }

// The descriptors /proc lists from kFirstClosed up; false when it cannot be
// read. Listed first and closed after, so the listing's own descriptor is
// never closed under it.
bool Listed(std::vector<int>* fds) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return false;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < kFirstClosed || fd == own) continue;
    fds->push_back(int(fd));
  }
  closedir(dir);
  return true;
}

}  // namespace

bool CloseInherited(std::string* error) {
  if (!Closed(STDIN_FILENO) || !Closed(STDOUT_FILENO)) {
    *error = std::string("its standard input or output could not be closed: ") + std::strerror(errno);
    return false;
  }
  if (close_range(kFirstClosed, ~0u, 0) == 0) return true;
  const int refused = errno;
  std::vector<int> fds;
  if (!Listed(&fds)) {
    // No /proc: every number a descriptor can have.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20)) {
      *error = std::string("its descriptors could not be closed: ") + std::strerror(refused) +
               ", and neither listed nor bounded";
      return false;
    }
    for (int fd = kFirstClosed; fd < int(limit.rlim_cur); ++fd) fds.push_back(fd);
  }
  for (int fd : fds) {
    if (!Closed(fd)) {
      *error = "descriptor " + std::to_string(fd) + " could not be closed: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace page
