#pragma once
// Writes "cache.dat" for the periodic saves: into the index's spare file,
// then the two are exchanged (IndexSpare), so no data waits for the disk. A
// large index is handed to a writer thread, which copies it into the page
// cache off the loading thread; only the newest index matters, so a
// hand-over replaces one that has not been written yet. A small one (a few
// thousand records) is written at once on the calling thread: waking the
// writer thread for it took longer than the write.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/generic/containers.h"
#include "quillmoor/localserver/cache/cache.index.spare.h"

namespace server {

class IndexWriter {
 public:
  IndexWriter() = default;
  ~IndexWriter() { Stop(); }
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;

  // Up to this many bytes, with the writer idle, Post writes at once.
  static const size_t kWrittenAtOnce = 64 << 10;

  // Loading thread. Writes `bytes` as the next content of `path`, or queues
  // them, starting the writer thread when none runs. Queued `bytes` are
  // swapped with a buffer the writer is done with: the buffers keep their
  // capacity, so serializing a large index does not fault in fresh pages
  // every time.
  void Post(const qm::string& path, qm::string& bytes);
  // True while a save is queued or being written.
  bool Busy();
  // Any thread but the writer's, never beside Post. Returns once every
  // handed-over index is written (or has failed, logged), stops the writer
  // thread and removes the spare file.
  void Stop();

 private:
  // Under m_mutex: hands `bytes` to the writer thread.
  void Queue(const qm::string& path, qm::string& bytes);
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  qm::string m_path;
  qm::string m_bytes;    // the next index to write
  qm::string m_writing;  // the index being written, on the writer thread
  // The writer thread's while it is busy, else the caller's of Post.
  IndexSpare m_spare;
  bool m_pending = false;
  bool m_busy = false;  // from Post until the writer has nothing left
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace server
