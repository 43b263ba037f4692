/*
 * Drives small requests through the local server and counts, in a table indexed by id, what
 * happens to each. Launch enqueues a request on the current server, Update steps it through an
 * optional GET and an optional post-processing hand-off, and Finish or Terminate ends it. A test
 * makes a server first, launches requests, pumps until enough of them have ended, then reads the
 * tallies. The table and the order list are process-wide, so counts carry over to the next server
 * unless they are reset.
 */
#include "quillmoor/localserver/test/test.request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/core/http/request.h"
#include "framework/core/system/event.h"

namespace servertest {

namespace {
Tally g_tallies[kMaxIds];
std::mutex g_order_lock;
std::vector<int> g_order;
}  // namespace

std::atomic<bool> g_pause_in_post{false};

// The index is not checked: id must lie in 0 to kMaxIds - 1, that is 0 to 8191.
Tally& TallyOf(int id) { return g_tallies[id]; }

void ResetTallies() {
  for (Tally& t : g_tallies) {
    t.started = t.updated = t.post = t.finished = t.terminated = t.completed = 0;
    t.http_state = 0;
  }
  std::lock_guard<std::mutex> lock(g_order_lock);
  g_order.clear();
}

std::vector<int> UpdateOrder() {
  std::lock_guard<std::mutex> lock(g_order_lock);
  return g_order;
}

TestRequest::TestRequest(int id, bool withProcessor, const std::string& url, uint32_t priority)
    : ILocalServerRequest("test " + std::to_string(id), "",
                          withProcessor ? mem::make<CountingProcessor>(id, priority) : nullptr),
      m_id(id),
      m_url(url) {}

void TestRequest::Launch(int id, bool withProcessor, const std::string& url, uint32_t priority) {
  TestRequest* r = mem::pool_new<TestRequest>(id, withProcessor, url, priority);
  if (!r->Start()) {
    r->Finish();
    server::DestroyRequest(r);
  }
}

bool TestRequest::Start() {
  server::LocalServer* s = server::g_local_server;
  TallyOf(m_id).started++;
  s->Enqueue(this);
  return true;
}

// Returns true when nothing is left to do and false to be called again. m_phase runs 0 (issue the
// GET), 1 (await its final state), 2 (hand over to post-processing), 3 (await that). Phases fall
// through within one call: with an empty URL and no processor, the first call goes from 0 to 2 and
// returns true.
bool TestRequest::Update() {
  server::LocalServer* s = server::g_local_server;
  TallyOf(m_id).updated++;
  if (!m_seen) {
    m_seen = true;
    std::lock_guard<std::mutex> lock(g_order_lock);
    g_order.push_back(m_id);
  }
  if (m_phase == 0) {
    if (m_url.empty()) {
      m_phase = 2;
    } else {
      http::HttpManager::GetResult got = s->m_http.Get(m_http_request, m_url.c_str(), 5, nullptr, nullptr, nullptr,
                                                       http::no_range, core::Date::invalid);
      if (got != http::HttpManager::kQueued) return false;  // no free slot yet
      m_phase = 1;
    }
  }
  if (m_phase == 1) {
    unsigned state = m_http_request->GetState();
    if (!http::IsFinal(state)) return false;
    TallyOf(m_id).http_state = state;
    m_phase = 2;
  }
  if (m_phase == 2) {
    if (!m_processor) return true;
    // Set before the hand-off, so later calls only wait on post_pending() and do not hand the
    // request over again.
    m_phase = 3;
    s->PostProcessRequest(this);
    return false;
  }
  return !post_pending();
}

void TestRequest::PostProcess() {
  TallyOf(m_id).post++;
  if (g_pause_in_post) server::g_local_server->SetPause(true);
  m_processor->PostProcess(nullptr, 0);
}

void TestRequest::ReleaseHttp() {
  if (m_http_request) server::g_local_server->m_http.Release(m_http_request);
  m_http_request = nullptr;
}

void TestRequest::Finish() {
  TallyOf(m_id).finished++;
  // Must precede DestroyProcessor, while the processor still exists. Terminate makes no such call,
  // so a terminated request does not raise completed.
  if (m_processor) m_processor->Complete(static_cast<unsigned>(server::TileResult::Loaded));
  DestroyProcessor();
  ReleaseHttp();
}

void TestRequest::Terminate() {
  TallyOf(m_id).terminated++;
  DestroyProcessor();
  ReleaseHttp();
}

namespace {
int g_clientmap_events = 0;
void CountClientmap(handle::Handle, CallbackMap&) { ++g_clientmap_events; }
}  // namespace

server::LocalServer* MakeServer(const std::map<std::string, std::string>& config) {
  // The static initializer subscribes once per process; a subscription per server would count one
  // event several times.
  static bool subscribed = [] {
    global::event_mgr->Subscribe("LocalServer.Clientmap", Callback(&CountClientmap, handle::Handle()), 0);
    return true;
  }();
  (void)subscribed;
  for (const auto& kv : config) global::g_resourcemgr.AddGlobal(kv.first, kv.second);
  server::LocalServer* s = mem::make<server::LocalServer>();
  // Read before Initialize, so that an event published during it already ends the wait below.
  const int before = g_clientmap_events;
  s->Initialize();
  // The start's own coverage-map request goes first, so that the tests see
  // empty rings and only their own requests.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_clientmap_events == before && std::chrono::steady_clock::now() < end) {
    Pump(s);
    if (g_clientmap_events == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(g_clientmap_events, before) << "the server start never published LocalServer.Clientmap";
  return s;
}

void Destroy(server::LocalServer* s) {
  s->Shutdown();
  // The server came from mem::make, so it is destroyed by hand and its memory goes back through
  // mem::free, not delete.
  s->~LocalServer();
  mem::free(s);
}

void Pump(server::LocalServer* s) {
  AutoApiLock lock;
  s->Update();
}

bool PumpUntilDone(server::LocalServer* s, int count, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    Pump(s);
    int done = 0;
    // Sums endings over ids 0 to count - 1, so each id should be launched once after a reset: with
    // count 2, two endings of id 0 would also satisfy it.
    for (int i = 0; i < count; ++i) done += TallyOf(i).finished + TallyOf(i).terminated;
    if (done >= count) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace servertest
