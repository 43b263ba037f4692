#pragma once
// The HTTP/1.1 GET client: a fixed set of request slots served over reusable
// TCP connections, on its own "Http Thread" or in steps the owner runs
// (priority 0xFFFFFFFF). Per-path back-off, per-phase time-outs, keep-alive,
// a per-address connection limit and an optional proxy.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "framework/core/http/connection.h"
#include "framework/core/http/request.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/system/thread.h"
#include "framework/generic/containers.h"
#include "framework/generic/lockfree.h"

namespace http {

class HttpManager {
 public:
  typedef Connection Socket;
  static const unsigned DEFAULT_TIMEOUT = 5;
  static const unsigned kNoThread = 0xFFFFFFFFu;
  static const unsigned kMaxSlots = 16;
  // Room for every slot's request and as many waiting behind them.
  static const unsigned kWaitingSize = 2 * kMaxSlots;

  struct tBackOffInfo {
    double retry_time = -1.0;
    int32_t failures = -1;
  };

  HttpManager();
  ~HttpManager();
  HttpManager(const HttpManager&) = delete;
  HttpManager& operator=(const HttpManager&) = delete;

  // More than 16 request slots are clamped to 16.
  void Initialize(unsigned priority, unsigned slots, unsigned sockets, unsigned addressLimit);
  void SetProxyServer(const qm::string& url);
  enum GetResult {
    kQueued = 0,      // `out` set; it may wait for a slot (Request::WaitsForSlot)
    kNoSlot = 1,      // no free slot, or the address limit reached
    kBackingOff = 2,  // the path is backing off (back_off_wait set)
    kGivenUp = 3,     // the path has failed too often
  };
  // `limits` bound the body's size and the request's whole duration. The
  // host is looked up once, here, and the connection made to that address.
  // An owner that looked it up itself (to judge where the request may go)
  // gives the address as `connect_to`: the host is then not looked up at
  // all and no proxy is used; the Host line still names the host.
  GetResult Get(Request*& out, const char* url, unsigned timeout, Request::Callback callback, void* user,
                core::File* target, Range<unsigned> range, core::Date ifModifiedSince, const Limits& limits = Limits(),
                const port::NetAddress& connect_to = port::NetAddress());
  // Any state: a request still in flight is finished as failed by the
  // manager and recycled then.
  void Release(Request* request);
  // Forgets every path's failures, so a restart retries what an outage gave up.
  void ClearBackOff();
  void Update();
  // For an owner that steps the manager (kNoThread) and sleeps between its
  // steps: appends the descriptors its connections wait on, each with the
  // poll events that mean the next Update has work (connecting or with
  // bytes to send: POLLOUT, else POLLIN). Owner's thread; the descriptors
  // stay the manager's and change with its steps.
  void WakeSources(qm::vector<pollfd>* fds) const;
  // Seconds on core::Timer's clock from now until the earliest time-out of
  // a connection (a phase's, a request's whole bound, an idle connection's
  // keep-alive), negative when none is pending. Owner's thread.
  double SecondsToNextTimeout() const;
  // For an owner that steps the manager and bounds a step's work: the most
  // each connection receives in one Update from now on (0: what it holds,
  // up to 16 MiB). Bytes left behind keep the connection's descriptor
  // readable (WakeSources). Owner's thread.
  void SetReceiveBound(size_t bytes);
  // For an owner that sleeps on WakeSources: a connection's descriptor
  // wakes it only once `bytes` of the answer wait, fewer when fewer are
  // left of a body of known length (so its end wakes at once), or at the
  // peer's close or an error; until the answer's header is in, at any byte.
  // Bytes that wait below it are received by the owner's next Update, which
  // takes whatever waits. 0 (the default): any byte. Owner's thread.
  void SetWakeBytes(size_t bytes) { m_wake_bytes = bytes; }
  void Shutdown();
  Request* GetConnection(unsigned slot) const;

  // The two slot counters the owner reads: requests accepted so far, and the
  // slot limit (the slot count plus the requests finished so far). A slot is
  // free while the first is below the second; both are 0 before Initialize
  // and after Shutdown. Each has one writer (Get; the manager's thread).
  unsigned AcceptedCount() const { return m_accepted.load(std::memory_order_acquire); }
  unsigned SlotLimit() const { return m_slots_plus_finished.load(std::memory_order_acquire); }
  // A Get would find a slot or a place in the waiting queue (not checking
  // the address limit); false before Initialize.
  bool HasFreeSlot() const {
    return AcceptedCount() < SlotLimit() + m_queue_depth.load(std::memory_order_relaxed);
  }

  // A copy of what a request slot is doing, taken at the end of the latest
  // step: any thread may read it while the manager recycles the requests.
  struct ConnectionInfo {
    unsigned state = kNew;
    qm::string host;
    unsigned port = 0;
    qm::string path;
    uint32_t received = 0;  // body bytes so far
    int32_t content_length = -1;
  };
  // False when the slot is idle or past the last one.
  bool GetConnectionInfo(unsigned slot, ConnectionInfo& info) const;

  // Accepted and not yet finished, waiting ones included.
  unsigned InFlight() const {
    return m_accepted.load(std::memory_order_acquire) -
           (m_slots_plus_finished.load(std::memory_order_acquire) - m_slot_count);
  }
  port::PortManager& GetPortManager() { return m_ports; }

  // Set by the owner before the first Get.
  qm::string extra_header;
  unsigned keepalive_max = 1;
  // How many requests Get accepts beyond the free slots (at most kMaxSlots).
  // They wait in the order given and the manager's own step starts each as a
  // slot frees, so a finished slot need not wait for its owner's next Get.
  unsigned queue_depth = 0;
  double keepalive_time = 5.0;
  core::EventSync* finish_event = nullptr;

  // Read by the owner.
  double back_off_wait = -1.0;
  std::atomic<double> throughput{0};
  std::atomic<double> last_rate{0};
  qm::string proxy_host;
  unsigned proxy_port = 0;

 private:
  void RequestLoop();
  void PrepareConnections();
  void CloseConnections();
  void CloseConnection(Socket& s);
  void Step();
  void StartRequests();
  void CheckRequests();
  void CheckBusy(Socket& s);
  void Finish(Request* r, unsigned state, bool closeConnection = false);
  double WaitTime() const;
  void WaitForActivity(double seconds);
  void Wake();
  void Recycle(Request* r);
  void DestroyRequest(Request* r);
  void PublishConnections();
  // The bytes that make a busy connection's descriptor readable (SetWakeBytes).
  int WakeBytes(const Socket& s) const;

  qm::map<qm::string, tBackOffInfo> m_back_off;
  core::Mutex m_back_off_lock;
  lockfree::SafeLockFree<port::Buffer*, 64> m_returned;  // Release produces, Step consumes
  Request* m_waiting[kWaitingSize] = {};
  std::atomic<uint32_t> m_waiting_write{0};
  std::atomic<uint32_t> m_waiting_read{0};
  core::Thread* m_thread = nullptr;
  core::EventSync m_wake;
  int m_wake_fd = -1;  // an eventfd that Wake signals in place of m_wake, so poll() can wait on it
  std::atomic<bool> m_wake_pending{false};  // m_wake_fd was written and not yet read
  qm::vector<pollfd> m_poll_fds;             // the manager thread's poll set, kept between waits
  port::PortManager m_ports;
  qm::vector<Socket> m_sockets;
  qm::map<port::NetAddress, uint32_t> m_per_address;
  core::Mutex m_address_lock;
  uint32_t m_address_limit = 0xFFFFFFFFu;
  qm::vector<std::atomic<Request*>> m_active;
  qm::vector<Request*> m_free;
  core::Mutex m_free_lock;  // the manager recycles abandoned requests
  // Snapshots of the slots (null entry: idle), written by the manager's step.
  qm::vector<std::pair<bool, ConnectionInfo>> m_snapshots;
  mutable core::Mutex m_snapshot_lock;
  std::atomic<uint32_t> m_accepted{0};
  std::atomic<uint32_t> m_slots_plus_finished{0};
  uint32_t m_slot_count = 0;
  std::atomic<unsigned> m_queue_depth{0};  // queue_depth as Initialize found it; 0 when not live
  double m_now;
  double m_step_length = 0;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  bool m_live = false;  // between Initialize and Shutdown
  size_t m_receive_bound = 0;
  size_t m_wake_bytes = 0;
};

}  // namespace http
