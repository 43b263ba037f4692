#pragma once
// Reads a small file whole in one call to the kernel: the open, the read and
// the close go to the kernel together on an io_uring of the calling thread,
// where plain calls would cross into the kernel three times. Where the
// kernel refuses a ring (too old, switched off, filtered out) there is none,
// and the caller uses the plain calls.
//
// Any thread; each thread has its own ring, made on its first read and
// closed when the thread ends. Nothing is handed out: the bytes go to the
// caller's buffers.
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>

namespace server {

namespace FileRing {

// False when the calling thread has no ring (the kernel refused one, or
// tests turned rings off).
bool Available();
// Opens `path` read-only without blocking (a FIFO gives nothing at once),
// reads into `parts` from the start of the file and closes it. The bytes
// read, or -errno of the open or the read; -ENOSYS when the thread has no
// ring.
ssize_t ReadWhole(const char* path, const struct iovec* parts, unsigned count);

// Tests: false makes every thread behave as if the kernel refused rings.
void Allow(bool allowed);
// Tests: the reads served by rings in this process so far.
uint64_t Served();

}  // namespace FileRing

}  // namespace server
