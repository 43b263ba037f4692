#include "framework/pinwheel/platform/page/worker/page.worker.descriptors.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < kFirstClosed || fd == own) continue;
    fds->push_back(int(fd));
  }
  // A listing cut short is no listing.
  const bool read = errno == 0;
  closedir(dir);
  return read;
}

// The hard limits whose numbers are looked at: poll() finds the open ones
// among a thousand numbers in a few microseconds, so this many take a few
// tenths of a second at most.
constexpr rlim_t kMostNumbersLookedAt = rlim_t(1) << 24;

// The open descriptors from kFirstClosed below the hard limit, found by
// poll() (which marks a number that is no descriptor POLLNVAL, and takes as
// many at once as the soft limit allows); false, with the reason, when the
// limit is past what can be looked at.
bool Open(std::vector<int>* fds, std::string* error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY ||
      limit.rlim_max > kMostNumbersLookedAt) {
    *error = "the descriptor limit is past the " + std::to_string(kMostNumbersLookedAt) + " numbers that can be tried";
    return false;
  }
  const int end = int(limit.rlim_max);
  const int batch = int(std::min<rlim_t>(1024, std::max<rlim_t>(limit.rlim_cur, 1)));
  std::vector<pollfd> looked(static_cast<size_t>(batch));
  for (int first = kFirstClosed; first < end; first += batch) {
    const int count = std::min(batch, end - first);
    for (int i = 0; i < count; ++i) looked[size_t(i)] = pollfd{first + i, 0, 0};
    int rc;
    do {
      rc = poll(looked.data(), nfds_t(count), 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      *error = std::string("poll: ") + std::strerror(errno);
      return false;
    }
    for (int i = 0; i < count; ++i)
      if ((looked[size_t(i)].revents & POLLNVAL) == 0) fds->push_back(first + i);
  }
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
    fds.clear();
    std::string why;
    if (!Open(&fds, &why)) {
      *error = std::string("its descriptors could not be closed: ") + std::strerror(refused) +
               ", /proc/self/fd cannot be listed, and " + why;
      return false;
    }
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
