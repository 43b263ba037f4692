#include "framework/core/http/http.manager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/core/debug/log.h"
#include "framework/core/http/url.h"
#include "framework/core/port/tcp.port.h"
#include "framework/core/string/escaped.line.h"
#include "framework/core/system/timer.h"

namespace http {

namespace {

// Bounds the wait of a busy thread; socket activity ends it sooner.
const double kMaxBusyWait = 0.05;
const double kWaitForever = 1000.0;

// Handing a request back: 0 with the manager, 1 finished, 2 released by the owner.
enum Handoff { kServing = 0, kFinished = 1, kReleased = 2 };

// A CR, LF or NUL would end the request line or a header line where the
// text's author chose, and let an address smuggle in headers or a request.
bool BreaksLine(const qm::string& text) { return text.find_first_of(qm::string("\r\n\0", 3)) != qm::string::npos; }

// The owner's extra lines: each ends in CR LF, none holds another CR, LF or
// NUL, and none is empty (an empty line would end the header early).
bool WellFormedExtraLines(const qm::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == qm::string::npos || end == start) return false;
    if (BreaksLine(text.substr(start, end - start))) return false;
    start = end + 2;
  }
  return true;
}

// The request's address as a log line shows it: its port when not 80, and
// any control character escaped.
qm::string Shown(const Request* r) {
  qm::string text = "http://" + r->host;
  if (r->port != 80) text += ":" + std::to_string(r->port);
  return core::EscapedLine(text + r->path);
}

}  // namespace

HttpManager::HttpManager() : m_wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_now(core::Timer::Time()) {}

HttpManager::~HttpManager() {
  Shutdown();
  for (Request* r : m_free) delete r;
  m_free.clear();
  if (m_wake_fd != -1) close(m_wake_fd);
}

void HttpManager::ClearBackOff() {
  core::AutoMutex lock(m_back_off_lock);
  m_back_off.clear();
}

void HttpManager::Initialize(unsigned priority, unsigned slots, unsigned sockets, unsigned addressLimit) {
  if (slots > kMaxSlots) {
    debug::LogWarning("httpman", "%u request slots asked for; using %u.\n", slots, kMaxSlots);
    slots = kMaxSlots;
  }
  m_sockets.assign(sockets, Socket());
  for (Socket& s : m_sockets) s.keepalive_left = keepalive_time;
  {
    core::AutoMutex lock(m_address_lock);
    m_per_address.clear();
  }
  m_address_limit = addressLimit;
  m_slot_count = slots;
  m_active = qm::vector<std::atomic<Request*>>(slots);
  {
    core::AutoMutex lock(m_snapshot_lock);
    m_snapshots.assign(slots, std::make_pair(false, ConnectionInfo()));
  }
  m_queue_depth.store(queue_depth < kMaxSlots ? queue_depth : kMaxSlots, std::memory_order_relaxed);
  m_accepted.store(0, std::memory_order_release);
  m_slots_plus_finished.store(slots, std::memory_order_release);
  m_waiting_write.store(0);
  m_waiting_read.store(0);
  m_stop.store(false);
  m_live = true;
  m_now = core::Timer::Time();
  if (priority == kNoThread) {
    PrepareConnections();
    return;
  }
  m_thread = new core::Thread;
  m_running.store(true, std::memory_order_release);
  if (!m_thread->Create(core::Thread::Proc(this, &HttpManager::RequestLoop), static_cast<int>(priority), false,
                        "Http Thread")) {
    debug::LogWarning("httpman", "Could not create the Http Thread; the owner's Update runs the requests.\n");
    m_running.store(false);
    delete m_thread;
    m_thread = nullptr;
    PrepareConnections();
    return;
  }
  m_thread->Step();
}

void HttpManager::SetProxyServer(const qm::string& url) {
  if (url.empty()) {
    proxy_host.clear();
    proxy_port = 0;
    return;
  }
  qm::string path;
  if (!ParseGetRequest(url, proxy_host, proxy_port, path)) {
    debug::LogError("httpman", "The proxy \"%s\" names no usable port; no proxy is used.\n", url.c_str());
    proxy_host.clear();
    proxy_port = 0;
  }
}

HttpManager::GetResult HttpManager::Get(Request*& out, const char* url, unsigned timeout, Request::Callback callback,
                                        void* user, core::File* target, Range<unsigned> range,
                                        core::Date ifModifiedSince, const Limits& limits,
                                        const port::NetAddress& connect_to) {
  back_off_wait = -1.0;
  if (!m_live || !url || !HasFreeSlot()) return kNoSlot;

  Request* r = nullptr;
  {
    core::AutoMutex lock(m_free_lock);
    if (!m_free.empty()) {
      r = m_free.back();
      m_free.pop_back();
    }
  }
  if (r) {
    r->Clear();
  } else {
    r = new Request;
  }
  r->timeout = timeout ? timeout : static_cast<double>(DEFAULT_TIMEOUT);
  r->callback = callback;
  r->user_data = user;
  r->target_file = target;
  r->range = range;
  r->if_modified_since = ifModifiedSince;
  r->limits = limits;
  r->socket = nullptr;
  r->buffer = nullptr;
  const bool usable = ParseGetRequest(url, r->host, r->port, r->path);
  if (!usable) {
    // Accepted, then failed at its start like an address that does not resolve.
    debug::LogError("httpman", "\"%s\" names no usable port; the request fails.\n", core::EscapedLine(url).c_str());
    r->address = port::NetAddress();
  } else if (BreaksLine(r->host) || BreaksLine(r->path) || !WellFormedExtraLines(extra_header)) {
    // Nothing of it reaches the socket: it fails at its start.
    debug::LogError("httpman", "\"%s\" or the extra header lines hold a CR, LF or NUL; the request is not sent.\n",
                    core::EscapedLine(url).c_str());
    r->refused = true;
    r->address = port::NetAddress();
  } else if (connect_to.Valid()) {
    r->address = connect_to;
  } else if (proxy_host.empty()) {
    r->address = m_ports.Resolve(r->host, r->port);
  } else {
    r->address = m_ports.Resolve(proxy_host, proxy_port);
    r->port = proxy_port;
    r->path = url;
    if (r->path.find("://") == qm::string::npos) r->path = "http://" + r->path;
    r->host = proxy_host;
  }

  auto give_back = [&](GetResult result) {
    core::AutoMutex lock(m_free_lock);
    m_free.push_back(r);
    return result;
  };
  {
    core::AutoMutex lock(m_address_lock);
    if (!(m_per_address[r->address] < m_address_limit)) return give_back(kNoSlot);
  }
  {
    // The owner may Get on one thread and Release on another.
    core::AutoMutex lock(m_back_off_lock);
    tBackOffInfo& info = m_back_off[r->path];
    if (info.failures < 0) info = {0.0, 0};
    if (info.failures >= 8) return give_back(kGivenUp);
    double now = core::Timer::Time();  // this thread's own reading
    if (now < info.retry_time) {
      back_off_wait = info.retry_time - now;
      return give_back(kBackingOff);
    }
  }
  {
    core::AutoMutex lock(m_address_lock);
    ++m_per_address[r->address];
  }
  r->behind_busy_slots =
      m_accepted.load(std::memory_order_relaxed) >= m_slots_plus_finished.load(std::memory_order_acquire);
  r->handoff.store(kServing, std::memory_order_relaxed);
  uint32_t w = m_waiting_write.load(std::memory_order_relaxed);
  m_waiting[w % kWaitingSize] = r;
  m_waiting_write.store(w + 1, std::memory_order_release);
  m_accepted.fetch_add(1, std::memory_order_acq_rel);
  if (m_thread) Wake();
  out = r;
  return kQueued;
}

void HttpManager::Release(Request* r) {
  if (!r) return;
  if (!m_live) {
    // The manager has stopped: nobody serves the request any more.
    delete r->buffer;
    delete r;
    return;
  }
  unsigned state = r->GetState();
  if (state != kNew) {
    // One released before it started was never tried: no failure to count.
    core::AutoMutex lock(m_back_off_lock);
    if (state == kComplete) {
      m_back_off.erase(r->path);
    } else {
      tBackOffInfo& info = m_back_off[r->path];
      if (info.failures < 0) info = {0.0, 0};
      info.retry_time = core::Timer::Time() + std::ldexp(1.0, info.failures);
      ++info.failures;
    }
  }
  if (r->handoff.exchange(kReleased, std::memory_order_acq_rel) != kFinished) return;  // the manager recycles it
  if (r->buffer) {
    m_returned.update();
    m_returned.push(r->buffer);
    r->buffer = nullptr;
  }
  core::AutoMutex lock(m_free_lock);
  m_free.push_back(r);
}

void HttpManager::Recycle(Request* r) {
  if (r->buffer) m_ports.ReleaseBuffer(r->buffer);
  core::AutoMutex lock(m_free_lock);
  m_free.push_back(r);
}

void HttpManager::Update() {
  if (!m_thread && m_live) Step();
}

Request* HttpManager::GetConnection(unsigned slot) const {
  return slot < m_active.size() ? m_active[slot].load(std::memory_order_acquire) : nullptr;
}

bool HttpManager::GetConnectionInfo(unsigned slot, ConnectionInfo& info) const {
  core::AutoMutex lock(m_snapshot_lock);
  if (slot >= m_snapshots.size() || !m_snapshots[slot].first) return false;
  info = m_snapshots[slot].second;
  return true;
}

// Runs on the thread that steps the manager, the only writer of the live
// requests' fields.
void HttpManager::PublishConnections() {
  core::AutoMutex lock(m_snapshot_lock);
  for (size_t i = 0; i < m_active.size() && i < m_snapshots.size(); ++i) {
    Request* r = m_active[i].load(std::memory_order_acquire);
    m_snapshots[i].first = r != nullptr;
    if (!r) continue;
    ConnectionInfo& c = m_snapshots[i].second;
    c.state = r->GetState();
    c.host = r->host;
    c.port = r->port;
    c.path = r->path;
    c.received = r->bytes_written + (r->buffer ? static_cast<uint32_t>(r->buffer->size()) : 0);
    c.content_length = r->content_length;
  }
}

void HttpManager::PrepareConnections() {
  for (Socket& s : m_sockets) {
    if (s.port) continue;
    s.port = m_ports.CreatePort<port::TcpPort>(true);
    s.port->SetFilter(&s);
    s.port->AttachEvent(&m_wake);
    s.port->SetReceiveBound(m_receive_bound);
  }
}

void HttpManager::SetReceiveBound(size_t bytes) {
  m_receive_bound = bytes;
  for (Socket& s : m_sockets)
    if (s.port) s.port->SetReceiveBound(bytes);
}

void HttpManager::CloseConnection(Socket& s) {
  if (s.port) s.port->Disconnect();
  s.connect_time = s.header_time = s.last_data_time = -1.0;
  s.keepalive_left = keepalive_time;
  s.idle = true;
  s.requests_left = keepalive_max;
}

void HttpManager::CloseConnections() {
  // Nobody would ever see these finish otherwise.
  for (auto& slot : m_active) {
    Request* r = slot.load(std::memory_order_acquire);
    if (r) Finish(r, kFailed, true);
  }
  for (Socket& s : m_sockets) {
    CloseConnection(s);
    s.port = nullptr;
  }
  port::Buffer* b = nullptr;
  while (m_returned.take(b)) m_ports.ReleaseBuffer(b);
  m_ports.Shutdown();
}

void HttpManager::RequestLoop() {
  m_running.store(true, std::memory_order_release);
  PrepareConnections();
  while (!m_stop.load(std::memory_order_acquire)) {
    WaitForActivity(WaitTime());
    if (m_stop.load(std::memory_order_acquire)) break;
    Step();
  }
  CloseConnections();
  m_running.store(false, std::memory_order_release);
}

void HttpManager::Wake() {
  if (m_wake_fd == -1) {
    m_wake.Set();
    return;
  }
  // A wake-up the loop has not taken yet already wakes it: no second write.
  // Set before the write, so a loop that finds the counter empty polls on
  // until it comes.
  if (!m_wake_pending.exchange(true, std::memory_order_acq_rel)) eventfd_write(m_wake_fd, 1);
}

// Sleeps until a busy connection has something to read (or has finished
// connecting), Wake is called, or `seconds` pass (1000.0: no limit). The
// computed wait still bounds it, so time-outs and keep-alive expiry run as before.
void HttpManager::WaitForActivity(double seconds) {
  if (m_wake_fd == -1) {  // no descriptor: only the event can wake us
    if (seconds >= kWaitForever) {
      m_wake.Wait();
    } else {
      m_wake.WaitSec(seconds);
    }
    return;
  }
  qm::vector<pollfd>& fds = m_poll_fds;
  fds.clear();
  fds.push_back({m_wake_fd, POLLIN, 0});
  WakeSources(&fds);
  int ms = seconds >= kWaitForever ? -1 : static_cast<int>(seconds * 1000.0);
  const int ready = poll(fds.data(), fds.size(), ms);
  if (ready >= 0) {
    // Each polled connection learns what the poll saw, so the step after it
    // asks the kernel for bytes only where some wait: a receive on a quiet
    // socket, or a second one after a short read, would only hear "none".
    size_t at = 1;
    for (Socket& s : m_sockets) {
      const int fd = s.idle || !s.port ? -1 : s.port->GetDescriptor();
      if (fd == -1) continue;
      if (at < fds.size() && fds[at].fd == fd)
        s.port->SetPolledReadable((fds[at].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0);
      ++at;
    }
  }
  // Takes the wake-up the poll saw (a poll that failed cannot tell: it reads
  // anyway), then lets the next Wake write again. Cleared after the read: a
  // Wake between the two found it set and wrote nothing, and the step that
  // follows sees its work (the exchange orders what it did before ahead of
  // the step); one raised after it writes, and the next poll returns at once.
  eventfd_t count;
  if (ready < 0 || fds[0].revents != 0) {
    eventfd_read(m_wake_fd, &count);
    m_wake_pending.exchange(false, std::memory_order_acq_rel);
  }
}

void HttpManager::WakeSources(qm::vector<pollfd>* fds) const {
  for (const Socket& s : m_sockets) {
    int fd = s.idle || !s.port ? -1 : s.port->GetDescriptor();
    if (fd == -1) continue;
    // Writable only matters while connecting or with bytes still to send;
    // otherwise it would hold for good and the waiter would spin.
    bool write = s.port->IsConnecting() || s.port->GetPendingWrite() > 0;
    fds->push_back({fd, static_cast<short>(write ? POLLIN | POLLOUT : POLLIN), 0});
    if (m_wake_bytes > 0) s.port->SetReadableBytes(WakeBytes(s));
  }
}

int HttpManager::WakeBytes(const Socket& s) const {
  const Request* r = s.request;
  const uint64_t most = std::min<uint64_t>(m_wake_bytes, INT_MAX);
  // The header's end cannot be told ahead: any byte of it wakes.
  if (!r || r->GetState() != kTransferring || r->content_length == -1) return 1;
  // A body the server's close ends: the close wakes.
  if (r->content_length < 0) return int(most);
  const uint64_t received = uint64_t(r->bytes_written) + (r->buffer ? r->buffer->size() : 0);
  const uint64_t length = uint64_t(r->content_length);
  return int(std::min(most, length > received ? length - received : 1));
}

double HttpManager::SecondsToNextTimeout() const {
  const double now = core::Timer::Time();
  double next = -1;
  auto consider = [&](double at) {
    const double left = at - now;
    next = next < 0 ? std::max(left, 0.0) : std::min(next, std::max(left, 0.0));
  };
  for (const Socket& s : m_sockets) {
    if (s.idle) {
      if (s.port && s.port->IsConnected()) consider(now + s.keepalive_left);
      continue;
    }
    const Request* r = s.request;
    if (!r || s.connect_time < 0) continue;
    // As CheckBusy judges them.
    if (r->limits.seconds > 0) consider(s.connect_time + r->limits.seconds);
    const unsigned state = r->GetState();
    if (state == kConnecting || state == kWaitingForHeader) consider(s.connect_time + r->timeout);
    if (state == kTransferring) consider(s.LatestEvent() + r->timeout);
  }
  return next;
}

double HttpManager::WaitTime() const {
  double now = core::Timer::Time();
  double wait = kWaitForever;
  for (const Socket& s : m_sockets) {
    if (!s.idle) {
      double since = now - s.LatestEvent();
      if (since < wait) wait = since;
      if (wait > kMaxBusyWait) wait = kMaxBusyWait;
    } else if (s.port && s.port->IsConnected() && s.keepalive_left < wait) {
      wait = s.keepalive_left;  // idle keep-alive connections must still expire
    }
  }
  if (wait < 0.001) wait = 0.001;
  return wait;
}

void HttpManager::Shutdown() {
  if (!m_live) return;
  if (m_thread) {
    m_stop.store(true, std::memory_order_release);
    Wake();
    // Bounded: a step never blocks, so the loop ends within a few ms.
    for (int i = 0; i < 10000 && m_running.load(std::memory_order_acquire); ++i) {
      Wake();
      core::Thread::Sleep(1);
    }
    delete m_thread;
    m_thread = nullptr;
  } else {
    CloseConnections();
  }
  m_live = false;
  {
    core::AutoMutex lock(m_snapshot_lock);
    for (auto& slot : m_snapshots) slot.first = false;
  }
  // The manager's steps have ended: what Release still handed back is freed here.
  port::Buffer* b = nullptr;
  do {
    while (m_returned.take(b)) delete b;
  } while (m_returned.update());
  uint32_t read = m_waiting_read.load(std::memory_order_acquire);
  uint32_t write = m_waiting_write.load(std::memory_order_acquire);
  for (; read != write; ++read) {
    Request* r = m_waiting[read % kWaitingSize];
    if (r->handoff.load() == kReleased) delete r;  // else the owner still holds it
  }
  m_waiting_read.store(write);
  {
    core::AutoMutex lock(m_free_lock);
    for (Request* r : m_free) delete r;
    m_free.clear();
  }
  m_sockets.clear();
  m_queue_depth.store(0, std::memory_order_relaxed);
  m_accepted.store(0, std::memory_order_release);
  m_slots_plus_finished.store(0, std::memory_order_release);
}

void HttpManager::Step() {
  double now = core::Timer::Time();
  m_step_length = now - m_now;
  m_now = now;
  StartRequests();
  m_ports.Update();
  throughput.store(m_ports.GetBytesPerSecond(), std::memory_order_relaxed);
  CheckRequests();
  // A slot freed just now takes the next waiting request at once.
  if (m_waiting_read.load(std::memory_order_relaxed) != m_waiting_write.load(std::memory_order_acquire))
    StartRequests();
  PublishConnections();
  port::Buffer* b = nullptr;
  while (m_returned.take(b)) m_ports.ReleaseBuffer(b);
}

void HttpManager::StartRequests() {
  uint32_t write = m_waiting_write.load(std::memory_order_acquire);
  for (uint32_t read = m_waiting_read.load(std::memory_order_relaxed); read != write;) {
    Request* r = m_waiting[read % kWaitingSize];
    const bool dead = r->handoff.load(std::memory_order_acquire) == kReleased || !r->address.Valid();
    std::atomic<Request*>* free_slot = nullptr;
    for (auto& slot : m_active) {
      if (!slot.load(std::memory_order_relaxed)) {
        free_slot = &slot;
        break;
      }
    }
    if (!free_slot && !dead) break;  // it waits, in order, for a slot to free
    m_waiting_read.store(++read, std::memory_order_release);
    if (free_slot) free_slot->store(r, std::memory_order_release);
    if (dead) {
      Finish(r, kFailed);
      continue;
    }
    // A connection the server closed while idle must not be picked.
    for (Socket& s : m_sockets) {
      if (s.idle && s.port && s.port->IsConnected()) s.port->ProbeAlive();
    }
    Socket* chosen = nullptr;
    for (Socket& s : m_sockets) {
      if (s.idle && s.port->IsConnected() && s.port->GetRemoteAddress() == r->address &&
          s.port->GetPortNumber() == r->port) {
        chosen = &s;
        break;
      }
    }
    for (size_t i = 0; !chosen && i < m_sockets.size(); ++i) {
      if (m_sockets[i].idle && !m_sockets[i].port->IsConnected()) chosen = &m_sockets[i];
    }
    for (size_t i = 0; !chosen && i < m_sockets.size(); ++i) {
      if (m_sockets[i].idle) {
        debug::LogWarning("http", "Forcing connection to close\n");
        chosen = &m_sockets[i];
      }
    }
    if (!chosen) {
      Finish(r, kFailed);
      continue;
    }
    chosen->request = r;
    chosen->idle = false;
    r->socket = chosen;
    // To the address Get found, never a second lookup of the name.
    if (!chosen->port->ConnectTo(r->port, r->address, "rw")) {
      Finish(r, kFailed);
      continue;
    }
    r->SetState(kConnecting);
    chosen->connect_time = m_now;
  }
}

void HttpManager::CheckRequests() {
  for (Socket& s : m_sockets) {
    if (s.idle) {
      if (s.port->IsConnected()) {
        s.keepalive_left -= m_step_length;
        if (s.keepalive_left <= 0) {
          s.requests_left = keepalive_max;
          s.port->Disconnect();
        }
      }
      continue;
    }
    CheckBusy(s);
  }
}

void HttpManager::CheckBusy(Socket& s) {
  Request* r = s.request;
  if (r->handoff.load(std::memory_order_acquire) == kReleased) {
    Finish(r, kFailed, true);
    return;
  }
  port::TcpPort* p = s.port;
  if (r->limits.seconds > 0 && m_now - s.connect_time > r->limits.seconds) {
    // Each phase may keep within its time-out and the whole still never end
    // (a server sending a byte now and then): the slot is given back.
    debug::LogWarning("httpman", "HTTP request \"%s\" took longer than its %.2f secs (%.2f secs)...\n",
                      Shown(r).c_str(), r->limits.seconds, m_now - s.connect_time);
    Finish(r, kTimedOut);
    return;
  }
  switch (r->GetState()) {
    case kConnecting:
      if (!p->IsConnected()) {
        if (!p->IsConnecting()) {
          // Refused, or accepted and closed at once: no need to wait for the time-out.
          r->reached_server = p->WasEstablished();
          Finish(r, kFailed);
        } else if (m_now - s.connect_time > r->timeout) {
          debug::LogWarning("httpman",
                            "HTTP request \"%s\" timed out while establishing connection (%.2f secs)...\n",
                            Shown(r).c_str(), m_now - s.connect_time);
          Finish(r, kTimedOut);
        }
        return;
      }
      r->reached_server = true;
      if (s.requests_left > 0) --s.requests_left;
      r->buffer = m_ports.GetBuffer();
      p->SetExternalBuffer(r->buffer);
      {
        qm::string text = r->BuildHeader(s.requests_left > 0, extra_header);
        p->WriteData(text.data(), static_cast<unsigned>(text.size()));
      }
      r->SetState(kWaitingForHeader);
      s.header_time = m_now;
      return;
    case kWaitingForHeader:
      if (!p->IsConnected()) {
        // Closed before the blank line ended the header: whatever came is
        // no response to take as a body.
        debug::LogError("http", "Connection closed before the response header of \"%s\" was complete.\n",
                        Shown(r).c_str());
        Finish(r, kFailed, true);
        return;
      }
      if (m_now - s.connect_time > r->timeout) {
        debug::LogWarning("httpman", "HTTP request \"%s\" timed out while waiting for header (%.2f secs)...\n",
                          Shown(r).c_str(), m_now - s.connect_time);
        Finish(r, kTimedOut);
      }
      return;
    case kTransferring: {
      Request::BodyStep step = r->CheckBody(p->IsConnected());
      if (step.done) {
        Finish(r, step.state, step.close);
        return;
      }
      if (m_now - s.LatestEvent() > r->timeout) {
        debug::LogWarning("httpman", "HTTP request \"%s\" timed out while transferring (%.2f secs)...\n",
                          Shown(r).c_str(), m_now - s.LatestEvent());
        Finish(r, kTimedOut);
      }
      return;
    }
    default:
      Finish(r, kFailed, true);
  }
}

void HttpManager::Finish(Request* r, unsigned state, bool closeConnection) {
  if (Socket* s = r->socket) {
    r->socket = nullptr;
    s->request = nullptr;
    if (state == kTimedOut || closeConnection) s->requests_left = 0;
    if (r->buffer) {
      double elapsed = m_now - s->connect_time;
      if (elapsed > 0) last_rate.store((r->bytes_written + r->buffer->size()) / elapsed, std::memory_order_relaxed);
    }
    if (s->requests_left == 0) {
      s->requests_left = keepalive_max;
      s->port->Disconnect();
    }
    s->port->SetExternalBuffer(nullptr);
    s->idle = true;
    s->connect_time = s->header_time = s->last_data_time = -1.0;
    s->keepalive_left = keepalive_time;
  }
  {
    // The request's own address, exactly once, socket or not.
    core::AutoMutex lock(m_address_lock);
    auto it = m_per_address.find(r->address);
    if (it != m_per_address.end() && it->second > 0) --it->second;
  }
  if (r->buffer && state != kComplete) {
    m_ports.ReleaseBuffer(r->buffer);
  } else if (r->content_length == -2 && r->buffer) {
    r->content_length = static_cast<int32_t>(r->bytes_written + r->buffer->size());
    r->close_delimited = true;
  }
  for (auto& slot : m_active) {
    if (slot.load(std::memory_order_relaxed) == r) {
      slot.store(nullptr, std::memory_order_release);
      break;
    }
  }
  m_slots_plus_finished.fetch_add(1, std::memory_order_acq_rel);
  bool released = r->handoff.load(std::memory_order_acquire) == kReleased;
  r->SetState(state);
  if (!released && r->callback) r->callback(r);
  if (finish_event) finish_event->Set();
  if (r->handoff.exchange(kFinished, std::memory_order_acq_rel) == kReleased) Recycle(r);
}

}  // namespace http
