// The writer thread of "cache.dat".
#include "quillmoor/localserver/cache/cache.index.writer.h"

#include <sys/resource.h>
#include <unistd.h>

#include "framework/core/system/thread.h"

namespace server {

void IndexWriter::Post(const qm::string& path, qm::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bytes.size() > kWrittenAtOnce || m_busy) {
      Queue(path, bytes);
      return;
    }
  }
  // The writer is idle and stays so until the next Post: the spare is ours.
  m_spare.Write(path, bytes);  // a failure is logged; the older index stays
}

void IndexWriter::Queue(const qm::string& path, qm::string& bytes) {
  m_path = path;
  m_bytes.swap(bytes);
  m_pending = true;
  m_busy = true;
  if (!m_thread.joinable()) {
    m_stop = false;
    m_thread = std::thread(&IndexWriter::Run, this);
  }
  m_wake.notify_one();
}

bool IndexWriter::Busy() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_busy;
}

void IndexWriter::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
      m_spare.Remove();
      return;
    }
    m_stop = true;
    m_wake.notify_one();
  }
  // The thread writes what is pending before it ends.
  m_thread.join();
}

void IndexWriter::Run() {
  core::Thread::SetCurrentThreadName("cache index");
  // Saving the index is background work. At the lowest priority its
  // wake-ups no longer take the core of the loading thread, which had lost
  // a tenth of its time to them while serving cached tiles; a save that
  // waits longer is merged into the next one, as when the writer is busy.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!m_pending) m_busy = false;
    m_wake.wait(lock, [this] { return m_pending || m_stop; });
    if (!m_pending) {
      // Stopped with everything written: no spare is left behind.
      m_spare.Remove();
      return;
    }
    qm::string path = m_path;
    m_writing.swap(m_bytes);
    m_pending = false;
    lock.unlock();
    m_spare.Write(path, m_writing);  // a failure is logged; the older index stays
    lock.lock();
  }
}

}  // namespace server
