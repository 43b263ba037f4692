#include "framework/pinwheel/platform/page/worker/page.worker.descriptors.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

// The numbers looked at: poll() finds the open ones among a thousand
// numbers in a few microseconds (2^24 in 0.4 s), so this many take a few
// tenths of a second at most.
constexpr long kMostNumbersLookedAt = 1L << 24;

// Whether `fd` lies within this process's descriptor table, whose size
// bounds every open descriptor (the kernel grows it as higher ones are
// opened, to the next power of two, and never shrinks it): select() looks
// only at the numbers below that size, cutting its count there, and
// refuses a number below it that is no descriptor (EBADF). False, with
// the reason, when it cannot be told.
bool WithinTable(int fd, bool* within, std::string* error) {
  if (fcntl(fd, F_GETFD) >= 0) {
    *within = true;
    return true;
  }
  // A set of bits just long enough, its pages untouched but the last.
  const size_t bytes = (size_t(fd) / 64 + 1) * 8;
  void* set = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (set == MAP_FAILED) {
    *error = std::string("no room to ask select: ") + std::strerror(errno);
    return false;
  }
  static_cast<uint64_t*>(set)[fd / 64] = uint64_t(1) << (fd % 64);
  timeval now{0, 0};
  int rc;
  do {
    rc = select(fd + 1, static_cast<fd_set*>(set), nullptr, nullptr, &now);
  } while (rc < 0 && errno == EINTR);
  const int failure = errno;
  munmap(set, bytes);
  if (rc < 0 && failure != EBADF) {
    *error = std::string("select: ") + std::strerror(failure);
    return false;
  }
  *within = rc < 0;
  return true;
}

// The end of the numbers to look at: the first power of two past the
// descriptor table, so a descriptor opened above a lowered limit, soft or
// hard, is looked at too, and a huge hard limit costs nothing; the hard
// limit where the table cannot be told. False, with the reason, when the
// end is past what can be looked at.
bool LookedAtEnd(long* end, std::string* error) {
  std::string why;
  for (long number = 64; number <= kMostNumbersLookedAt; number *= 2) {
    bool within = false;
    if (!WithinTable(int(number), &within, &why)) break;
    if (!within) {
      *end = number;
      return true;
    }
    if (number == kMostNumbersLookedAt) {
      *error =
          "the descriptor table is past the " + std::to_string(kMostNumbersLookedAt) + " numbers that can be tried";
      return false;
    }
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY ||
      limit.rlim_max > rlim_t(kMostNumbersLookedAt)) {
    *error = "the descriptor table and limit are past the " + std::to_string(kMostNumbersLookedAt) +
             " numbers that can be tried" + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  *end = long(limit.rlim_max);
  return true;
}

// The open descriptors from kFirstClosed below LookedAtEnd, found by poll()
// (which marks a number that is no descriptor POLLNVAL, and takes as many
// at once as the soft limit allows); false, with the reason, when they
// cannot be looked at.
bool Open(std::vector<int>* fds, std::string* error) {
  long looked_end = 0;
  if (!LookedAtEnd(&looked_end, error)) return false;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const int end = int(looked_end);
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
