// A ring of one registered file slot per thread: open into the slot, read
// from it, close it, linked so the read waits for the open and the close
// runs whatever the read gave.
#include "quillmoor/localserver/cache/file.ring.h"

#include <fcntl.h>
#include <liburing.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace server {
namespace FileRing {

namespace {

std::atomic<bool> g_allowed{true};
std::atomic<uint64_t> g_served{0};
// A ring's queues are memory shared with the kernel, and a forked child
// shares them with its parent: a child (counting forks) makes its own.
std::atomic<unsigned> g_forks{0};

void CountForks() {
  static const int registered = pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1); });
  (void)registered;
}

enum : uint64_t { kOpen, kRead, kClose };

class Ring {
 public:
  Ring() { Make(); }
  ~Ring() { Drop(); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // False when there is none; a ring made before a fork is left to the
  // parent and replaced.
  bool ready() {
    if (m_ready && m_forks != g_forks.load(std::memory_order_relaxed)) {
      Drop();
      Make();
    }
    return m_ready;
  }

  ssize_t ReadWhole(const char* path, const struct iovec* parts, unsigned count) {
    io_uring_sqe* open = io_uring_get_sqe(&m_ring);
    io_uring_sqe* read = io_uring_get_sqe(&m_ring);
    io_uring_sqe* close = io_uring_get_sqe(&m_ring);
    if (!open || !read || !close) return Fail();
    io_uring_prep_openat_direct(open, AT_FDCWD, path, O_RDONLY | O_NONBLOCK, 0, 0);
    open->flags |= IOSQE_IO_LINK;  // a failed open cancels the read and the close
    open->user_data = kOpen;
    io_uring_prep_readv(read, 0, parts, count, 0);
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;  // a short read still closes
    read->user_data = kRead;
    io_uring_prep_close_direct(close, 0);
    close->user_data = kClose;
    int submitted;
    do {
      submitted = io_uring_submit_and_wait(&m_ring, 3);
    } while (submitted == -EINTR);
    if (submitted < 0) return Fail();
    int result[3] = {-ECANCELED, -ECANCELED, -ECANCELED};
    for (int seen = 0; seen < 3; ++seen) {
      io_uring_cqe* cqe = nullptr;
      int waited;
      do {
        waited = io_uring_wait_cqe(&m_ring, &cqe);
      } while (waited == -EINTR);
      if (waited != 0 || !cqe) return Fail();
      if (cqe->user_data <= kClose) result[cqe->user_data] = cqe->res;
      io_uring_cqe_seen(&m_ring, cqe);
    }
    if (result[kOpen] < 0) return result[kOpen];
    if (result[kRead] >= 0) g_served.fetch_add(1, std::memory_order_relaxed);
    return result[kRead];
  }

 private:
  void Make() {
    CountForks();
    m_forks = g_forks.load(std::memory_order_relaxed);
    // Only this thread submits, and it waits for every read: the kernel
    // may then run the linked read and close within that wait instead of
    // queueing them as work for the thread. An older kernel refuses the
    // flags; a plain ring does the same, a little slower.
    if (io_uring_queue_init(4, &m_ring, IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN) != 0 &&
        io_uring_queue_init(4, &m_ring, 0) != 0)
      return;
    // One file slot, filled by each open and emptied by each close: the
    // file never gets a descriptor of the process.
    if (io_uring_register_files_sparse(&m_ring, 1) != 0) {
      io_uring_queue_exit(&m_ring);
      return;
    }
    m_ready = true;
  }

  // The ring cannot be trusted any more: this thread goes on without one.
  ssize_t Fail() {
    Drop();
    return -ENOSYS;
  }
  void Drop() {
    if (m_ready) io_uring_queue_exit(&m_ring);
    m_ready = false;
  }

  io_uring m_ring{};
  bool m_ready = false;
  unsigned m_forks = 0;  // g_forks when the ring was made
};

Ring& OfThisThread() {
  thread_local Ring ring;
  return ring;
}

}  // namespace

bool Available() { return g_allowed.load(std::memory_order_relaxed) && OfThisThread().ready(); }

ssize_t ReadWhole(const char* path, const struct iovec* parts, unsigned count) {
  if (!Available()) return -ENOSYS;
  return OfThisThread().ReadWhole(path, parts, count);
}

void Allow(bool allowed) { g_allowed.store(allowed, std::memory_order_relaxed); }

uint64_t Served() { return g_served.load(std::memory_order_relaxed); }

}  // namespace FileRing
}  // namespace server
