/*
 * Runs the life cycle of the tile server: it reads the settings, prepares the disk cache, starts
 * the loading side and takes it down again. qmInitLocalServer creates the object once and
 * registers the script classes, while LocalServer::Initialize does the actual start. Requests pass
 * through rings shared with the loading side, which is a thread or, when m_load_thread is null,
 * the main thread's Update. Shutdown therefore stops that side before it touches the rings, the
 * active list or the cache index. Switches and small settings share one atomic word, changed only
 * by atomic steps because both sides use it.
 */
#include "quillmoor/localserver/localserver.h"

#include <algorithm>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/gpc/gpc.core.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/localserver.api.h"
#include "quillmoor/localserver/localserver.capi.h"
#include "quillmoor/localserver/requests/clientmap.request.h"

namespace server {

// Null until server::Initialize has run, which is what qmInitLocalServer tests to start only once.
LocalServer* g_local_server = nullptr;

namespace {

const char* const kProduct = "Quillmoor iPhone Basic";
// Seconds a temporary file must have lain unwritten before it counts as stale.
const unsigned kStaleTemporaryAge = 600;

qm::string Global(const char* key) { return global::g_resourcemgr.GetGlobal(key); }

// Unknown and empty texts count as 0. The -1 for "none" is a mark, not a priority:
// StartThreadsOrInline never passes a negative number to a thread.
int PriorityOf(const qm::string& text) {
  if (text == "none") return -1;
  if (text == "normal") return 1;
  if (text == "high") return 3;
  return 0;
}

}  // namespace

// Creates the object and makes it reachable, but starts no loading; that is left to
// LocalServer::Initialize. Both pointers are set before the script classes are registered, since
// their methods work on global::local_server.
void Initialize() {
  g_local_server = mem::make<LocalServer>();
  global::local_server = g_local_server;
  localserver_api_init();
  debug::LogDebug("localserver", "Local Server component loaded (%s build: %s %s, revision: %s)\n", "Release", __DATE__,
                  __TIME__, "0000");
}

void Shutdown() {}

// Uses the same reset as Shutdown, so Initialize finds a new server and a stopped one in the same
// state.
LocalServer::LocalServer() { ResetMembers(); }

// Stops nothing. Shutdown has to come first, because the loading thread runs a procedure bound to
// this object.
LocalServer::~LocalServer() = default;

// bit is a mask, not a position. The single atomic step keeps a change that another thread makes
// to a neighbouring bit at the same moment.
void LocalServer::SetFlag(unsigned bit, bool on) {
  if (on) {
    m_settings.fetch_or(bit, std::memory_order_acq_rel);
  } else {
    m_settings.fetch_and(~bit, std::memory_order_acq_rel);
  }
}

// Replaces one multi-bit field of the settings word; mask is given unshifted. Bits of value
// outside the mask are lost: 0x12 with mask 0xF stores 2.
void LocalServer::SetField(unsigned shift, unsigned mask, unsigned value) {
  uint32_t old = m_settings.load(std::memory_order_relaxed);
  uint32_t now;
  // A failed exchange reloads old, so the new word is built again from the current one and no
  // other field falls back to an earlier value.
  do {
    now = (old & ~(mask << shift)) | ((value & mask) << shift);
  } while (!m_settings.compare_exchange_weak(old, now, std::memory_order_acq_rel));
}

// Only bit 0 tells whether there is a clientmap. The bits above it hold other view state and stay
// as they are.
void LocalServer::SetHasClientmap(bool has) {
  if (has) {
    m_view_state.fetch_or(1, std::memory_order_acq_rel);
  } else {
    m_view_state.fetch_and(static_cast<uint16_t>(~1u), std::memory_order_acq_rel);
  }
}

// Leaves m_subscribed and m_restart_event alone on purpose of use: the first keeps the shutdown
// handler from being added twice, the second is still published by Restart after the reset.
void LocalServer::ResetMembers() {
  m_net_priority = m_post_priority = 0;
  m_load_thread = m_post_thread = nullptr;
  m_clientmap_event = nullptr;
  m_ports = m_sockets = 0;
  m_ip_limit = -1;
  m_transfer_deadline = kDefaultTransferDeadline;
  m_request_count = m_incoming_overflow = m_outgoing_overflow = m_post_count = 0;
  m_post_current = nullptr;
  m_wait_time = -1.0;
  // Writes the whole word, so the flags drop along with the fields. The server counts as not
  // initialized from here on, and a pause does not outlive a restart.
  m_settings.store(http::HttpManager::DEFAULT_TIMEOUT << kTimeoutShift, std::memory_order_release);
  m_view_state.store(0xFF << 1, std::memory_order_release);
  m_stop_loading = m_stop_post = false;
}

// Order matters throughout: settings come before the threads that read them, the cache folder
// before its index, the index before the sweep, and the first request after the loading side
// exists.
void LocalServer::Initialize() {
  if (IsInitialized()) {
    // A second loading side on the same single-producer rings would corrupt them.
    debug::LogWarning("localserver", "The local server is already running.\n");
    return;
  }
  g_local_server = this;
  core::GPC::set_merge_threshold(2.0);
  m_tile_script = Global("tile_script");
  if (!m_subscribed) {
    // Once per object: every Initialize after a Shutdown would add one more handler.
    global::event_mgr->Subscribe("System.Shutdown", Callback(this, &LocalServer::OnShutdown, handle::Handle()), 0);
    m_subscribed = true;
  }
  m_clientmap_event = global::event_mgr->GetEvent("LocalServer.Clientmap");
  m_restart_event = global::event_mgr->GetEvent("LocalServer.Restart");

  // Both branches leave a path that ends in "/", so names below the cache can be appended
  // directly.
  qm::string cache = Global("local_cache");
  if (!cache.empty()) {
    cache = core::FileMgr::GetAbsolutePath(cache, nullptr) + "/";
  } else {
    cache = core::FormattedString::Build("%s%s/%s/local_cache/", core::FileMgr::GetAppDataFolder().c_str(), "Kestrova",
                                         kProduct);
  }
  CacheLoader::m_cache_path = cache;

  // The folder is tested without its trailing "/": the file manager answers
  // "missing" for such a path, and the archive would then overwrite a cache.
  qm::string folder = cache;
  core::FileMgr::RemoveEndSlash(folder);
  // The starter archive is unpacked only when there is no cache folder yet. An unset
  // local_cache_auto_start counts as on; only the exact text "false" turns it off.
  if (Global("local_cache_auto_start") != "false" && core::FileMgr::Find(folder) != 2) {
    qm::string archive = core::FileMgr::GetAbsolutePath("/data/starter_cache.zip", nullptr);
    if (core::FileMgr::Find(archive) == 1) {
      qm::vector<qm::string> extracted;
      core::FileMgr::UnzipAll(extracted, archive, cache);
    }
  }
  core::FileMgr::AddSearchPath(cache, false);

  // Only the exact text "true" disables the cache. A disabled cache is never writable, whatever
  // local_cache_readonly says, and so is not swept below.
  bool enabled = Global("local_cache_disabled") != "true";
  SetFlag(kCacheEnabled, enabled);
  SetFlag(kCacheWritable, enabled && Global("local_cache_readonly") != "true");
  // Four bits are kept, and 0 counts as no format: a result of 0 or 0x10 both end as the default
  // 2. The overlay below does the same with 1.
  unsigned format = base::Eif::GetFormat(Global("imagery_format").c_str()) & 0xF;
  SetField(kImageryFormatShift, 0xF, format ? format : 2);
  unsigned overlay = base::Eif::GetFormat(Global("imagery_overlay_format").c_str()) & 0xF;
  SetField(kOverlayFormatShift, 0xF, overlay ? overlay : 1);
  SetFlag(kNetworkDisabled, Global("network_disable") == "true");
  // Without a network the ports and sockets stay at the 0 that ResetMembers gave them.
  if (!IsNetworkDisabled()) ReadNetworkSettings();

  LoadCacheIndex();
  // A crash leaves temporary files and tiles the saved index never heard of;
  // one walk clears the first and indexes the second, so the limits hold
  // (never in a read-only cache).
  if (IsCacheWritable()) {
    CacheSweep swept = CacheLoader::m_tracker.Sweep(kStaleTemporaryAge);
    if (swept.temporaries) {
      debug::LogInfo("localserver", "Removed %u stale temporary files from the cache.\n", swept.temporaries);
    }
    if (swept.adopted || swept.removed) {
      debug::LogInfo("localserver", "The cache index took in %u tile files it did not list; %u other files removed.\n",
                     swept.adopted, swept.removed);
    }
  }

  m_post_priority = PriorityOf(Global("post_priority"));
  m_net_priority = PriorityOf(Global("net_priority"));
  StartThreadsOrInline();
  StartRestartList();
  // Last: the coverage map is patched and loaded on the loading side.
  mem::pool_new<LocalClientmapRequest>()->Start();
  // Set at the very end: until then Shutdown would return at once and leave the loading side
  // running.
  SetFlag(kInitialized, true);
}

// Reads the ports before the sockets and the sockets before the proxy, because each default or
// limit is worked out from the one before.
void LocalServer::ReadNetworkSettings() {
  m_server_url = Global("clientmap_server");
  if (m_server_url.find("http://") == qm::string::npos) m_server_url = "http://" + m_server_url;

  int ports = core::StringUtil::ToInt(Global("network_ports"));
  if (ports <= 0) ports = 4;
  m_ports = static_cast<unsigned>(ports);
  if (m_ports > http::HttpManager::kMaxSlots) {
    debug::LogWarning("localserver", "network_ports %u is above %u; using %u.\n", m_ports, http::HttpManager::kMaxSlots,
                      http::HttpManager::kMaxSlots);
    m_ports = http::HttpManager::kMaxSlots;
  }
  int sockets = core::StringUtil::ToInt(Global("network_sockets"));
  // Four connections per request slot unless a positive number is given: 6 slots give 24 sockets.
  m_sockets = sockets > 0 ? static_cast<unsigned>(sockets) : 4 * m_ports;
  if (m_sockets < m_ports) {
    // With fewer connections than request slots a request fails at once.
    debug::LogWarning("localserver", "network_sockets %u is below the %u request slots; using %u.\n", m_sockets,
                      m_ports, m_ports);
    m_sockets = m_ports;
  }
  // 0 is turned into -1, the same value ResetMembers uses when nothing is configured.
  m_ip_limit = core::StringUtil::ToInt(Global("network_ip_limit"));
  if (m_ip_limit == 0) m_ip_limit = -1;
  // One more than the setting, so 5 gives 6 and -1 gives 0.
  m_http.keepalive_max = static_cast<unsigned>(core::StringUtil::ToInt(Global("network_keep_alive")) + 1);
  qm::string timeout = Global("connection_timeout");
  SetField(
      kTimeoutShift, 0xFFFF,
      timeout.empty() ? http::HttpManager::DEFAULT_TIMEOUT : static_cast<unsigned>(core::StringUtil::ToInt(timeout)));
  qm::string deadline = Global("transfer_deadline");
  // An empty setting keeps the default from ResetMembers; 0 is accepted as it stands.
  if (!deadline.empty()) {
    int seconds = core::StringUtil::ToInt(deadline);
    if (seconds < 0) {
      debug::LogWarning("localserver", "transfer_deadline \"%s\" is negative; using %u.\n", deadline.c_str(),
                        kDefaultTransferDeadline);
      seconds = static_cast<int>(kDefaultTransferDeadline);
    }
    m_transfer_deadline = static_cast<unsigned>(seconds);
  }
  qm::string proxy = Global("proxy_server");
  if (!proxy.empty()) {
    // Replaces the limit read above with the full socket count, so it must come after m_sockets
    // has been settled.
    m_ip_limit = static_cast<int>(m_sockets);
    m_http.SetProxyServer(proxy);
  }
}

// The body limit has room for a TileHeader on top of the largest tile, so a tile of exactly
// kMaxTileBytes is not cut off for its header.
http::Limits LocalServer::GetTileLimits() const {
  http::Limits limits;
  limits.body_bytes = kMaxTileBytes + sizeof(TileHeader);
  limits.seconds = m_transfer_deadline;
  return limits;
}

// Ends in one of two modes, told apart later by m_load_thread alone: set means a thread does the
// loading, null means it was initialised on the calling thread. Shutdown and SetPause rely on
// that.
void LocalServer::StartThreadsOrInline() {
  qm::string load = Global("load_priority");
  if (load == "none") {
    RequestThreadInit();
    return;
  }
  m_load_thread = new core::Thread;
  if (!m_load_thread->Create(core::Thread::Proc(this, &LocalServer::RequestThread),
                             PriorityOf(load) < 0 ? 0 : PriorityOf(load), false, "Loading Thread")) {
    // Without a thread the main thread's Update runs the loading step.
    delete m_load_thread;
    m_load_thread = nullptr;
    RequestThreadInit();
    return;
  }
  m_load_thread->Step();
}

// Works from the back, so the request added last starts first. An entry leaves the list before it
// is started, so a start that changes the list does no harm to this loop.
void LocalServer::StartRestartList() {
  while (!m_restart_list.empty()) {
    ILocalServerRequest* r = m_restart_list.back();
    m_restart_list.pop_back();
    StartOrFinish(r);
  }
}

// take empties what is within reach and update tells whether more has come into reach, so the ring
// is drained only when both fail. The loading side must have stopped, as this takes over its end
// of the ring.
void LocalServer::TerminateAll(Ring& ring) {
  ILocalServerRequest* r = nullptr;
  do {
    while (ring.take(r)) {
      r->Terminate();
      DestroyRequest(r);
    }
  } while (ring.update());
}

void LocalServer::Shutdown() {
  if (!IsInitialized()) return;
  if (m_load_thread) {
    // The stop flag is set before the wake-up so that the woken thread sees it. The thread object
    // is deleted only after m_load_done reports that the thread is through.
    m_stop_loading.store(true, std::memory_order_release);
    m_load_wake.Set();
    m_load_done.Wait();
    delete m_load_thread;
    m_load_thread = nullptr;
  } else {
    RequestThreadShutdown();
  }
  // The post ring's requests are also on the active list: only forget them.
  ILocalServerRequest* r = nullptr;
  do {
    while (m_post_ring.take(r)) {
    }
  } while (m_post_ring.update());
  TerminateAll(m_incoming);
  TerminateAll(m_outgoing);
  for (ILocalServerRequest* a : m_active) {
    a->Terminate();
    DestroyRequest(a);
  }
  m_active.clear();
  // A restart resolves every key afresh, also those given up.
  m_servers.clear();
  // Saved once the loading side and the requests are gone, so the index is not changed while it is
  // written.
  SaveCacheIndex();
  ResetMembers();
}

// On a server that is not running, Shutdown returns at once and this is a plain start. The restart
// event goes out between the two halves, so its subscribers run while the server is stopped.
void LocalServer::Restart() {
  Shutdown();
  // The user's restart is the way out of an outage: paths given up retry.
  m_http.ClearBackOff();
  if (m_restart_event) m_restart_event->Publish();
  Initialize();
}

void LocalServer::OnShutdown(handle::Handle, CallbackMap&) { Shutdown(); }

// The loading thread is woken for a pause as well as for its end, so that a sleeping thread looks
// at the flag again. Without a thread there is nobody to wake.
void LocalServer::SetPause(bool paused) {
  SetFlag(kPaused, paused);
  if (m_load_thread) m_load_wake.Set();
  // A post-processing thread stops its pass while paused; resume it.
  if (!paused && m_post_thread) m_post_wake.Set();
}

void LocalServer::LoadCacheIndex() { CacheLoader::m_tracker.Load(); }

void LocalServer::SaveCacheIndex() { CacheLoader::m_tracker.Save(); }

double LocalServer::GetCacheRatio() const { return CacheLoader::m_tracker.GetRatio(); }

qm::string LocalServer::GetCachePath() const { return CacheLoader::m_cache_path; }

// Two separate reads, so a request moving from overflow to ring between them can make the sum
// briefly inexact. It is a figure for display.
unsigned LocalServer::GetIncomingCount() const {
  return m_incoming.count() + m_incoming_overflow.load(std::memory_order_acquire);
}

unsigned LocalServer::GetOutgoingCount() const {
  return m_outgoing.count() + m_outgoing_overflow.load(std::memory_order_acquire);
}

// A slot without a connection reads "Paused" or "Idle". Otherwise the text is state, host and
// path, as in "Transferring... tiles:80/a"; with a proxy set, host and port are left out. State
// numbers above 8 are held to the last entry of the table.
qm::string LocalServer::GetConnectionString(unsigned index) const {
  static const char state[9][32] = {"Waiting...",      "Connecting...", "Connected...",
                                    "Transferring...", "Complete",      "Failed",
                                    "Timed Out",       "Paused",        "Idle"};
  http::HttpManager::ConnectionInfo info;
  if (!m_http.GetConnectionInfo(index, info)) return IsPaused() ? state[7] : state[8];
  qm::string host =
      m_http.proxy_host.empty() ? core::FormattedString::Build("%s:%u", info.host.c_str(), info.port) : qm::string();
  return core::FormattedString::Build("%s %s%s", state[std::min(info.state, 8u)], host.c_str(), info.path.c_str());
}

double LocalServer::GetConnectionStatus(unsigned index) const {
  http::HttpManager::ConnectionInfo info;
  if (!m_http.GetConnectionInfo(index, info)) return 0.0;
  // -1 marks an unknown length, and 0 would divide by zero. Otherwise 512 bytes of 2048 give 25.0.
  if (info.content_length == -1 || info.content_length == 0) return 0.0;
  return static_cast<double>(info.received) / static_cast<double>(static_cast<uint32_t>(info.content_length)) * 100.0;
}

double LocalServer::GetNetSpeed() const { return m_http.throughput.load(std::memory_order_relaxed); }

double LocalServer::GetNetRequestSpeed() const { return m_http.last_rate.load(std::memory_order_relaxed); }

void LocalServer::AddPreviewWindow(void* window) {
  PreviewInfo record;
  record.window = window;
  m_previews.push_back(record);
}

// An index past the end gets a shared blank record, so the reference is valid for any index.
// getPreviewInfo depends on this.
const PreviewInfo& LocalServer::GetPreviewWindow(unsigned index) const {
  static const PreviewInfo none;
  return index < m_previews.size() ? m_previews[index] : none;
}

void LocalServer::AddTilePreview(base::Node*, const ImageInfo&, Source, bool) {}

qm::string LocalServer::GetPostProcessString() const {
  // Only the main thread destroys requests, so the one being processed stays valid.
  ILocalServerRequest* r = m_post_current.load(std::memory_order_acquire);
  return r ? r->Identify() : qm::string("Idle");
}

}  // namespace server

extern "C" int qmInitLocalServer(void) {
  // One server per process: a second start would orphan the first.
  if (server::g_local_server) return 0;
  server::Initialize();
  return 1;
}
