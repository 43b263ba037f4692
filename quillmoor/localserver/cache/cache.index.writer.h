#pragma once
// Writes "cache.dat" off the loading thread. Every 32nd touch hands the
// serialized index to a writer thread, which writes it into the index's spare
// file and exchanges the two (IndexSpare), so the loading thread never waits
// for the disk. Only the newest index matters, so a hand-over replaces one
// that has not been written yet.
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

  // Loading thread. Queues `bytes` as the next content of `path`, starting
  // the writer thread when none runs. `bytes` is swapped with a buffer the
  // writer is done with: the buffers keep their capacity, so serializing a
  // large index does not fault in fresh pages every time.
  void Post(const qm::string& path, qm::string& bytes);
  // True while a save is queued or being written.
  bool Busy();
  // Any thread but the writer's. Returns once every handed-over index is
  // written (or has failed, logged), and stops the writer thread.
  void Stop();

 private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  qm::string m_path;
  qm::string m_bytes;    // the next index to write
  qm::string m_writing;  // the index being written, on the writer thread
  IndexSpare m_spare;    // the writer thread's
  bool m_pending = false;
  bool m_busy = false;  // from Post until the writer has nothing left
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace server
