#include "framework/pinwheel/platform/page/app/page.lookup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace page {

// A lookup as the threads see it. Everything but the request itself and
// `done` is under the threads' lock.
struct HostLookup::Asked {
  ResolveHost resolve;
  std::string host;
  unsigned port = 0;
  int fd = -1;               // the owner's, written to only while not abandoned
  bool abandoned = false;    // the owner dropped it: its answer is thrown away
  port::NetAddress address;  // written once, before `done`
  std::atomic<bool> done{false};
};

namespace {

// The process's lookup threads and the lookups waiting for one.
class LookupThreads {
 public:
  // Never freed: a thread still in the resolver when the process ends
  // holds it.
  static LookupThreads& Process() {
    static LookupThreads* const threads = new LookupThreads;
    return *threads;
  }

  // Queues the lookup; false when no thread runs and none can be started.
  bool Ask(const std::shared_ptr<HostLookup::Asked>& asked) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.push_back(asked);
    if (m_idle >= int(m_queue.size())) {
      m_asked.notify_one();
      return true;
    }
    if (m_threads < kLookupThreads) {
      try {
        std::thread([this] { Serve(); }).detach();
        ++m_threads;
      } catch (const std::system_error&) {
        // The threads there are take it in turn; with none, nothing would.
        if (m_threads == 0) {
          m_queue.pop_back();
          return false;
        }
      }
    }
    return true;
  }

  // The owner drops the lookup: out of the queue, or its answer unwanted.
  void Abandon(const std::shared_ptr<HostLookup::Asked>& asked) {
    std::lock_guard<std::mutex> hold(m_lock);
    asked->abandoned = true;
    const auto queued = std::find(m_queue.begin(), m_queue.end(), asked);
    if (queued != m_queue.end()) m_queue.erase(queued);
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      ++m_idle;
      m_asked.wait(hold, [this] { return !m_queue.empty(); });
      --m_idle;
      const std::shared_ptr<HostLookup::Asked> asked = std::move(m_queue.front());
      m_queue.pop_front();
      hold.unlock();
      const port::NetAddress found = asked->resolve(asked->host, asked->port);
      hold.lock();
      if (asked->abandoned) continue;
      asked->address = found;
      asked->done.store(true, std::memory_order_release);
      if (asked->fd >= 0) eventfd_write(asked->fd, 1);
    }
  }

  std::mutex m_lock;
  std::condition_variable m_asked;
  std::deque<std::shared_ptr<HostLookup::Asked>> m_queue;
  int m_threads = 0;
  int m_idle = 0;  // threads waiting for a lookup
};

}  // namespace

HostLookup::HostLookup(const ResolveHost& resolve, const std::string& host, unsigned port)
    : m_asked(std::make_shared<Asked>()), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  m_asked->resolve = resolve;
  m_asked->host = host;
  m_asked->port = port;
  m_asked->fd = m_fd;
  m_refused = !LookupThreads::Process().Ask(m_asked);
  if (m_refused && m_fd >= 0) eventfd_write(m_fd, 1);
}

HostLookup::~HostLookup() {
  // Once abandoned, no thread writes to the descriptor: it may go now.
  if (!m_refused) LookupThreads::Process().Abandon(m_asked);
  if (m_fd >= 0) close(m_fd);
}

bool HostLookup::Done() const { return m_refused || m_asked->done.load(std::memory_order_acquire); }

port::NetAddress HostLookup::Address() const { return !m_refused && Done() ? m_asked->address : port::NetAddress(); }

}  // namespace page
