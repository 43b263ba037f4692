// The request pipeline: the main thread's step, the loading side and the
// post-processing side, each on its own thread or run inline.
#include "quillmoor/localserver/localserver.h"
#include "framework/core/debug/log.h"
#include "framework/core/debug/platform.stubs.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/frame.wake.h"
#include "framework/core/system/main.thread.h"
#include "interfaces/postprocessor.h"

namespace server {

namespace {

// The longest the loading thread sleeps while transfers are in flight and the
// HTTP client has no thread of its own: nothing else wakes it for them.
const double kHttpStepWait = 0.005;

qm::string HeaderLines() {
  qm::vector<qm::string> lines;
  core::StringUtil::Split(lines, global::g_resourcemgr.GetGlobal("revision"), '\n');
  qm::string revision = lines.empty() ? qm::string() : core::StringUtil::StripWhite(lines[0]);
  return core::FormattedString::Build("User-Agent: %s 1.0 (%s)\r\n", "Quillmoor iPhone Basic", revision.c_str()) +
         core::FormattedString::Build("phone-id: %s\r\n", global::g_resourcemgr.GetGlobal("iphone_id").c_str());
}

}  // namespace

void LocalServer::Enqueue(ILocalServerRequest* request) {
  m_incoming.push(request);
  if (m_load_thread) m_load_wake.Set();
}

void LocalServer::Update() {
  QM_ASSERT_MAIN_THREAD();
  perf::CpuWatch watch(4, false);
  bool moved = m_incoming.update();
  m_incoming_overflow.store(static_cast<unsigned>(m_incoming.overflow_count()), std::memory_order_release);
  if (!m_load_thread) RequestThreadUpdate();
  ILocalServerRequest* r = nullptr;
  while (m_outgoing.take(r)) {
    r->Finish();
    DestroyRequest(r);
  }
  if (m_load_thread && (moved || m_outgoing_overflow.load(std::memory_order_acquire) != 0)) m_load_wake.Set();
}

void LocalServer::RequestThread() {
  RequestThreadInit();
  while (!m_stop_loading.load(std::memory_order_acquire)) {
    RequestThreadUpdate();
    if (m_wait_time == -1.0) {
      m_load_wake.Wait();
    } else {
      m_load_wake.WaitSec(m_wait_time);
      m_wait_time = -1.0;
    }
  }
  RequestThreadShutdown();
  m_stop_loading.store(false, std::memory_order_release);
  m_load_done.Set();
}

void LocalServer::RequestThreadInit() {
  if (m_post_priority != -1) {
    m_post_thread = new core::Thread;
    if (m_post_thread->Create(core::Thread::Proc(this, &LocalServer::ProcessThread), m_post_priority, false,
                              "Post-Processing Thread")) {
      m_post_thread->Step();
    } else {
      delete m_post_thread;  // the loading step then post-processes inline
      m_post_thread = nullptr;
    }
  }
  if (!IsNetworkDisabled()) {
    m_http.finish_event = m_load_thread ? &m_load_wake : nullptr;
    m_http.keepalive_time = GetConnectionTimeout();
    m_http.extra_header = HeaderLines();
    // One request waits behind each slot, so a slot that frees is refilled by
    // the HTTP thread itself instead of after a round trip through this one.
    m_http.queue_depth = m_ports;
    m_http.Initialize(static_cast<unsigned>(m_net_priority), m_ports, m_sockets, static_cast<unsigned>(m_ip_limit));
  }
}

void LocalServer::RequestThreadUpdate() {
  m_http.Update();
  ILocalServerRequest* r = nullptr;
  if (m_incoming.take(r)) {
    static const bool allow_cancel = global::g_resourcemgr.GetGlobal("local_server_never_cancel") != "true";
    if (allow_cancel) {
      for (ILocalServerRequest* a : m_active) {
        debug::LogDebug("localserver", "Cancelling request: %s\n", a->Identify().c_str());
        a->set_cancel();
      }
    }
    do {
      m_active.push_back(r);
    } while (m_incoming.take(r));
  }
  if (IsPaused()) {
    core::Thread::Sleep(1);
  } else {
    size_t kept = 0;
    for (size_t i = 0; i < m_active.size(); ++i) {
      ILocalServerRequest* a = m_active[i];
      debug::LogDebug("localserver", "Processing request: %s\n", a->Identify().c_str());
      if (a->Update()) {
        m_outgoing.push(a);
      } else {
        m_active[kept++] = a;
      }
    }
    // A finished request is news for the next frame: a sleeping frame
    // driver takes it at once.
    if (kept < m_active.size()) core::RaiseFrameWake();
    m_active.resize(kept);
  }
  if (m_post_ring.update() && m_post_thread) m_post_wake.Set();
  m_outgoing.update();
  m_outgoing_overflow.store(static_cast<unsigned>(m_outgoing.overflow_count()), std::memory_order_release);
  m_request_count.store(static_cast<unsigned>(m_active.size()), std::memory_order_release);
  if (m_net_priority == -1 && m_http.InFlight() > 0 && !IsNetworkDisabled()) {
    if (m_wait_time == -1.0 || m_wait_time > kHttpStepWait) m_wait_time = kHttpStepWait;
  }
  if (!m_post_thread) ProcessThreadUpdate();
}

void LocalServer::RequestThreadShutdown() {
  if (!IsNetworkDisabled()) m_http.Shutdown();
  if (m_post_thread) {
    m_stop_post.store(true, std::memory_order_release);
    m_post_wake.Set();
    m_post_done.Wait();
    delete m_post_thread;
    m_post_thread = nullptr;
  } else {
    std::lock_guard<std::mutex> claim(m_post_claim);
    m_post_queue.Clear();
  }
}

void LocalServer::ProcessThread() {
  while (!m_stop_post.load(std::memory_order_acquire)) {
    ProcessThreadUpdate();
    m_post_wake.Wait();
  }
  {
    std::lock_guard<std::mutex> claim(m_post_claim);
    m_post_queue.Clear();
  }
  m_stop_post.store(false, std::memory_order_release);
  m_post_done.Set();
}

void LocalServer::ProcessThreadUpdate() {
  std::lock_guard<std::mutex> claim(m_post_claim);
  for (;;) {
    if (m_stop_post.load(std::memory_order_acquire)) break;
    ILocalServerRequest* r = nullptr;
    while (m_post_ring.take(r)) m_post_queue.Push(r);
    if (m_post_queue.RemoveCancelled() && m_load_thread) m_load_wake.Set();
    // While paused the pass ends here: looping would never return when this
    // step runs inline, and Shutdown could not stop a thread stuck in it.
    if (IsPaused()) break;
    m_post_count.store(static_cast<unsigned>(m_post_queue.Size()), std::memory_order_release);
    r = m_post_queue.Pop();
    if (!r) {
      if (m_post_ring.count() == 0) break;
      continue;
    }
    PostProcessOne(r);
    if (m_load_thread) m_load_wake.Set();
  }
  m_post_count.store(0, std::memory_order_release);
}

void LocalServer::PostProcessRequest(ILocalServerRequest* request, bool here_when_idle) {
  request->set_post_pending(true);
  if (here_when_idle && PostProcessHere(request)) return;
  m_post_ring.push(request);
  if (m_post_thread) m_post_wake.Set();
}

bool LocalServer::PostProcessHere(ILocalServerRequest* request) {
  // This thread is the ring's only producer, so an empty ring stays empty;
  // what the other side took from it is in its queue, or running under the
  // claim. A paused side processes nothing.
  if (IsPaused() || m_post_ring.count_with_overflow() != 0) return false;
  std::unique_lock<std::mutex> claim(m_post_claim, std::try_to_lock);
  if (!claim.owns_lock() || !m_post_queue.Empty()) return false;
  // Through the queue, as the post-processing side takes a request: a
  // withdrawn one is dropped there, never post-processed.
  m_post_queue.Push(request);
  m_post_queue.RemoveCancelled();
  if (ILocalServerRequest* r = m_post_queue.Pop()) PostProcessOne(r);
  return true;
}

void LocalServer::PostProcessOne(ILocalServerRequest* request) {
  debug::LogDebug("localserver", "Finishing request: %s\n", request->Identify().c_str());
  m_post_current.store(request, std::memory_order_release);
  request->PostProcess();
  m_post_current.store(nullptr, std::memory_order_release);
  request->set_post_pending(false);
}

void LocalServer::SetWaitTime() {
  double w = m_http.back_off_wait;
  if (m_wait_time != -1.0 && w > m_wait_time) w = m_wait_time;
  m_wait_time = w;
}

}  // namespace server
