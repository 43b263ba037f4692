#include "framework/pinwheel/platform/page/app/page.lookup.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/core/system/clock.h"

namespace page {

namespace {

using core::Clock::MonotonicMicroseconds;

// Past this many names kept, every answered one is dropped.
constexpr size_t kMostKept = 256;

enum class Stage { kQueued, kRunning, kAnswered };

}  // namespace

// A name's lookup as the threads see it. Everything but the request itself
// and `answered` is under the threads' lock.
struct Names::Entry {
  ResolveHost resolve;
  std::string host;
  unsigned port = 0;
  uint64_t keep_us = 0, keep_failed_us = 0;
  Stage stage = Stage::kQueued;
  std::vector<const HostLookup*> waiting;  // their descriptors are written to, once
  std::vector<int> fds;                    // the same lookups' descriptors
  int pages = 0;                           // of them, pages'
  uint64_t expires_us = 0;                 // once answered
  port::NetAddress address;                // written once, before `answered`
  std::atomic<bool> answered{false};

  bool ForPage() const { return pages > 0; }
  bool Live() const { return !waiting.empty(); }
};

struct Names::Table {
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries;

  // The name's entry, when it is in flight or its answer still fresh.
  std::shared_ptr<Entry> Fresh(const std::string& host, uint64_t now) const {
    const auto found = entries.find(host);
    if (found == entries.end()) return nullptr;
    const Entry& e = *found->second;
    return e.stage != Stage::kAnswered || now < e.expires_us ? found->second : nullptr;
  }
  void Put(const std::shared_ptr<Entry>& entry, uint64_t now) {
    for (auto e = entries.begin(); e != entries.end();) {
      const bool stale = e->second->stage == Stage::kAnswered && (now >= e->second->expires_us || entries.size() >= kMostKept);
      e = stale ? entries.erase(e) : std::next(e);
    }
    entries[entry->host] = entry;
  }
  void Drop(const std::shared_ptr<Entry>& entry) {
    const auto found = entries.find(entry->host);
    if (found != entries.end() && found->second == entry) entries.erase(found);
  }
};

namespace {

// The process's lookup threads and the lookups waiting for one. A lookup
// is handed to a thread when it may start, so the numbers are right at
// once, before the thread wakes.
class LookupThreads {
 public:
  // Never freed: a thread still in the resolver when the process ends
  // holds it.
  static LookupThreads& Process() {
    static LookupThreads* const threads = new LookupThreads;
    return *threads;
  }

  std::mutex& Lock() { return m_lock; }
  LookupThreadCount Now() {
    std::lock_guard<std::mutex> hold(m_lock);
    return {m_threads, m_threads - m_idle};
  }

  // Queues a new lookup (the lock held); false when no thread runs and
  // none can be started.
  bool Ask(const std::shared_ptr<Names::Entry>& entry) {
    Queue(entry->ForPage()).push_back(entry);
    if (Dispatch() || m_threads > 0) return true;
    Remove(Queue(entry->ForPage()), entry);
    return false;
  }

  // Whom a live lookup is for may have changed (the lock held): a queued
  // one moves to its queue's end.
  void Moved(const std::shared_ptr<Names::Entry>& entry, bool was_for_page) {
    if (entry->stage == Stage::kQueued && entry->ForPage() != was_for_page) {
      Remove(Queue(was_for_page), entry);
      Queue(entry->ForPage()).push_back(entry);
    }
    Dispatch();
  }

  // No one waits for the lookup any more (the lock held): out of the
  // queue, or, already asked, let go to end on its own.
  void Drop(const std::shared_ptr<Names::Entry>& entry, bool was_for_page) {
    if (entry->stage == Stage::kQueued) Remove(Queue(was_for_page), entry);
    Dispatch();
  }

 private:
  using Lookups = std::deque<std::shared_ptr<Names::Entry>>;

  Lookups& Queue(bool for_page) { return for_page ? m_pages : m_pictures; }
  static void Remove(Lookups& queue, const std::shared_ptr<Names::Entry>& entry) {
    const auto queued = std::find(queue.begin(), queue.end(), entry);
    if (queued != queue.end()) queue.erase(queued);
  }

  // The queue whose first lookup may start now, if any.
  Lookups* Next() {
    int live = 0, pictures = 0;
    for (const auto& e : m_running) {
      live += e->Live();
      pictures += e->Live() && !e->ForPage();
    }
    const int busy = m_threads - m_idle;
    if (busy >= kMostLookupThreads || live >= kLookupThreads) return nullptr;
    if (!m_pages.empty()) return &m_pages;
    if (!m_pictures.empty() && pictures < kPictureLookups && busy < kPictureThreads) return &m_pictures;
    return nullptr;
  }

  // Hands every lookup that may start to a thread, idle or new; false when
  // a thread was needed and none could be started.
  bool Dispatch() {
    while (Lookups* queue = Next()) {
      const std::shared_ptr<Names::Entry> entry = queue->front();
      if (m_idle > 0) {
        --m_idle;
        m_handed.push_back(entry);
        m_wake.notify_one();
      } else {
        try {
          std::thread([this, entry] { Serve(entry); }).detach();
          ++m_threads;
        } catch (const std::system_error&) {
          // The threads there take it in turn; with none, nothing would.
          return false;
        }
      }
      queue->pop_front();
      entry->stage = Stage::kRunning;
      m_running.push_back(entry);
    }
    return true;
  }

  void Serve(std::shared_ptr<Names::Entry> entry) {
    pthread_setname_np(pthread_self(), "page lookup");
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      hold.unlock();
      const port::NetAddress found = entry->resolve(entry->host, entry->port);
      hold.lock();
      m_running.erase(std::find(m_running.begin(), m_running.end(), entry));
      entry->address = found;
      entry->expires_us = MonotonicMicroseconds() + (found.Valid() ? entry->keep_us : entry->keep_failed_us);
      entry->stage = Stage::kAnswered;
      entry->answered.store(true, std::memory_order_release);
      for (const int fd : entry->fds)
        if (fd >= 0) eventfd_write(fd, 1);
      entry->waiting.clear();
      entry->fds.clear();
      entry->pages = 0;
      entry.reset();
      // This thread is free: a lookup held back by the numbers may go now.
      ++m_idle;
      Dispatch();
      m_wake.wait(hold, [this] { return !m_handed.empty(); });
      entry = std::move(m_handed.front());
      m_handed.pop_front();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  Lookups m_pages, m_pictures;
  Lookups m_handed;                                      // started, for an idle thread to take
  std::vector<std::shared_ptr<Names::Entry>> m_running;  // handed or in the resolver, live or let go
  int m_threads = 0;
  int m_idle = 0;  // threads with no lookup, none handed to them
};

}  // namespace

Names::Names(ResolveHost resolve, double keep_seconds, double keep_failed_seconds)
    : m_resolve(std::move(resolve)),
      m_keep_seconds(keep_seconds),
      m_keep_failed_seconds(keep_failed_seconds),
      m_table(std::make_unique<Table>()) {}

// No lookup holds it any more; the threads hold the entries they run, not the table.
Names::~Names() = default;

const std::shared_ptr<Names>& SystemNames() {
  // Never freed, like the threads that fill it.
  static const auto* const names = new std::shared_ptr<Names>(std::make_shared<Names>(LookUpHost));
  return *names;
}

LookupThreadCount LookupThreadsNow() { return LookupThreads::Process().Now(); }

HostLookup::HostLookup(const std::shared_ptr<Names>& names, const std::string& host, unsigned port, LookupFor who)
    : m_names(names), m_who(who), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  LookupThreads& threads = LookupThreads::Process();
  std::lock_guard<std::mutex> hold(threads.Lock());
  const uint64_t now = MonotonicMicroseconds();
  m_entry = m_names->m_table->Fresh(host, now);
  if (m_entry && m_entry->stage == Stage::kAnswered) {
    if (m_fd >= 0) eventfd_write(m_fd, 1);
    return;
  }
  const bool made = !m_entry;
  if (made) {
    m_entry = std::make_shared<Names::Entry>();
    m_entry->resolve = m_names->m_resolve;
    m_entry->host = host;
    m_entry->port = port;
    m_entry->keep_us = uint64_t(std::max(m_names->m_keep_seconds, 0.0) * 1e6);
    m_entry->keep_failed_us = uint64_t(std::max(m_names->m_keep_failed_seconds, 0.0) * 1e6);
  }
  const bool was_for_page = m_entry->ForPage();
  m_entry->waiting.push_back(this);
  m_entry->fds.push_back(m_fd);
  m_entry->pages += who == LookupFor::kPage;
  if (!made) {
    threads.Moved(m_entry, was_for_page);
    return;
  }
  m_refused = !threads.Ask(m_entry);
  if (m_refused) {
    m_entry.reset();
    if (m_fd >= 0) eventfd_write(m_fd, 1);
    return;
  }
  m_names->m_table->Put(m_entry, now);
}

HostLookup::~HostLookup() {
  // Once out of the waiting, no thread writes to the descriptor: it may go.
  // The threads write under the lock, so an answer that has come has been
  // written by the time the lock is had.
  if (m_entry) {
    LookupThreads& threads = LookupThreads::Process();
    std::lock_guard<std::mutex> hold(threads.Lock());
    if (m_entry->stage != Stage::kAnswered) {
      const bool was_for_page = m_entry->ForPage();
      const auto me = std::find(m_entry->waiting.begin(), m_entry->waiting.end(), this);
      m_entry->fds.erase(m_entry->fds.begin() + (me - m_entry->waiting.begin()));
      m_entry->waiting.erase(me);
      m_entry->pages -= m_who == LookupFor::kPage;
      if (!m_entry->Live()) {
        // Never asked: never made, and the next asker makes it anew.
        if (m_entry->stage == Stage::kQueued) m_names->m_table->Drop(m_entry);
        threads.Drop(m_entry, was_for_page);
      } else {
        threads.Moved(m_entry, was_for_page);
      }
    }
  }
  if (m_fd >= 0) close(m_fd);
}

bool HostLookup::Done() const { return m_refused || m_entry->answered.load(std::memory_order_acquire); }

port::NetAddress HostLookup::Address() const { return !m_refused && Done() ? m_entry->address : port::NetAddress(); }

}  // namespace page
