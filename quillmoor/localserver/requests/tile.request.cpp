// The tile request's steps: Initial (packs and cache), Finding (the key's
// tile server), Waiting (queue the GET), Transferring (the results) and
// PostProcessing, then exactly one Complete on the main thread.
#include "quillmoor/localserver/requests/tile.request.h"

#include <algorithm>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/http/request.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.h"

namespace server {

namespace {

// Read once per process, on first use.
bool Unpack() {
  // Any text but exactly "true" leaves this off, "1" included, and a change after the first call
  // has no effect.
  static const bool unpack = global::g_resourcemgr.GetGlobal("local_cache_unpack") == "true";
  return unpack;
}
const qm::string& NameServer() {
  static const qm::string name_server = global::g_resourcemgr.GetGlobal("name_resolve_server");
  return name_server;
}
bool RetryOnError() {
  static const bool retry = global::g_resourcemgr.GetGlobal("tile_retry_on_error") == "true";
  return retry;
}

}  // namespace

// Works byte by byte: a space, 0x20, becomes "%20" from kHex[2] and kHex[0]. "%" is escaped too,
// so text that is already escaped must not be passed in again.
qm::string EscapeUrlText(const qm::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  qm::string out;
  out.reserve(text.size());
  // Unsigned, because a negative char would make c >> 4 an index before kHex.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == ',' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsUsableServerUrl(const qm::string& url) {
  static const char kScheme[] = "http://";
  if (url.compare(0, sizeof(kScheme) - 1, kScheme) != 0) return false;
  size_t host = sizeof(kScheme) - 1;
  if (host >= url.size() || url[host] == '/' || url[host] == ':') return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

ILocalTileRequest::ILocalTileRequest(base::Node* node, unsigned min_version, bool refresh, const qm::string& name,
                                     IPostProcessor* processor)
    : ILocalServerRequest(name, qm::string(), processor),
      m_modified_since(core::Date::invalid),
      m_min_version(min_version),
      m_node(node),
      m_refresh(refresh) {}

ILocalTileRequest::~ILocalTileRequest() = default;

Range<unsigned> ILocalTileRequest::GetContentRange() const { return http::no_range; }

bool ILocalTileRequest::Verify() { return true; }

bool ILocalTileRequest::ProvesWhole() { return false; }

// The null pointer matters as well: OnFinding and OnWaiting share this member and take null to
// mean that their step has sent nothing yet.
void ILocalTileRequest::ReleaseHttp() {
  if (m_http_request) g_local_server->m_http.Release(m_http_request);
  m_http_request = nullptr;
}

// The phase changes first, so that Update picks up a tile still pending once post_pending()
// clears. A tile decoded inside the call is finished here.
bool ILocalTileRequest::HandOver() {
  if (!m_processor) return true;
  m_phase = TilePhase::PostProcessing;
  // A tile off the network may be decoded right here: this thread mostly
  // waits on sockets. One read from the disk is not, so that reading the
  // next one and decoding this one still overlap.
  g_local_server->PostProcessRequest(this, source() == Source::Network);
  return post_pending() ? false : OnPostProcessed();
}

bool ILocalTileRequest::Start() {
  // Taken before the queue check, so a refused request holds its node too; Unpin drops the
  // reference from Finish or Terminate.
  if (m_node) m_node->add_refcount(1);
  m_result = TileResult::None;
  LocalServer* s = g_local_server;
  if (s->m_incoming.count() >= 64) {
    m_result = TileResult::Cancelled;
    return false;
  }
  s->Enqueue(this);
  return true;
}

// True means finished, with m_result set. The phases are tested one after another, not in a
// switch, so a tile whose server is known can pass from Initial through Finding and Waiting to a
// queued GET in one call.
bool ILocalTileRequest::Update() {
  if (m_phase == TilePhase::Initial) {
    if (cancel()) return Cancel();
    // A key that could leave the cache folder or cannot be asked for safely
    // is refused before anything is read or sent.
    if (!IsSafeCacheName(GetRequestName())) {
      debug::LogError("localserver", "Refused the tile key \"%s\" of \"%s\".\n", GetRequestName().c_str(),
                      Identify().c_str());
      return Fail();
    }
    if (LoadFromCache()) {
      m_result = TileResult::Loaded;
      return HandOver();
    }
    // Asked only after the packs and the cache, so stored tiles are still served with the network
    // off.
    if (g_local_server->IsNetworkDisabled()) return Fail();
    if (NameServer().empty()) {
      static bool logged = false;  // loading side only
      if (!logged) {
        debug::LogWarning("localserver",
                          "Name resolution is not configured (\"name_resolve_server\"); tiles that "
                          "are not stored locally cannot be fetched.\n");
        logged = true;
      }
      return Fail();
    }
    m_phase = TilePhase::Finding;
  }
  if (m_phase == TilePhase::Finding && OnFinding()) return true;
  if (m_phase == TilePhase::Waiting && OnWaiting()) return true;
  if (m_phase == TilePhase::Transferring && OnTransferring()) return true;
  if (m_phase == TilePhase::PostProcessing && !post_pending()) return OnPostProcessed();
  return false;
}

bool ILocalTileRequest::OnPostProcessed() {
  // Only a tile its decoder took is stored: one that never decodes would
  // otherwise be served from the cache on every later run.
  const bool rejected = m_processor && !m_processor->Has(IPostProcessor::kValid);
  // kSkipped alone leaves m_result as it is and just keeps the tile out of the cache.
  const bool unseen = m_processor && m_processor->Has(IPostProcessor::kSkipped);
  if (rejected && m_result == TileResult::Loaded) {
    debug::LogWarning("localserver", "\"%s\" from %s did not decode; not stored.\n", Identify().c_str(),
                      source() == Source::Network ? m_http_request->host.c_str() : "the local copy");
    m_result = TileResult::Failed;
    // Deleted so that the next request fetches the tile instead of failing on the same copy again.
    if (source() == Source::Cache && g_local_server->IsCacheWritable()) m_loader.Remove();
  }
  OnComplete(!rejected && !unseen);
  return true;
}

// A network payload points past the header inside m_body, which owns it, so that address must not
// reach freev. Other payloads belong to the request and are freed here. Clearing the pointer makes
// a second call harmless.
void ILocalTileRequest::FreePayload() {
  ITileInfo& info = NodeInfo();
  if (info.data && source() != Source::Network) mem::freev(const_cast<unsigned char*>(info.data));
  info.data = nullptr;
  info.size = 0;
}

// With the cache on, false leaves one of two states. Without a readable copy m_no_cache_copy is
// set; with one that is merely old or due for a refresh it stays false, and OnTransferring can
// fall back on that copy.
bool ILocalTileRequest::LoadFromCache() {
  ITileInfo& info = NodeInfo();
  LocalServer* s = g_local_server;
  if (!s->IsCacheEnabled()) return false;
  if (!m_loader.Set(&info, GetFileType())) {
    m_no_cache_copy = true;
    return false;
  }
  // With a stored version 3 and m_min_version 5 the copy's time goes out with the GET, so that the
  // server may answer 304. A stored version 5 is served directly unless a refresh was asked for.
  if (m_refresh || info.header.GetVersion() < m_min_version) {
    m_modified_since = info.time;
    return false;
  }
  if (!m_loader.Load() || !Verify()) {
    if (info.data) mem::freev(const_cast<unsigned char*>(info.data));
    info.data = nullptr;
    info.size = 0;
    m_no_cache_copy = true;
    return false;
  }
  set_source(m_loader.source());
  // OnComplete leaves pack tiles out, so with unpacking on they are copied into the cache here.
  if (source() == Source::Pack && Unpack()) m_loader.Save();
  return true;
}

// Requests of one key share a ServerInfo entry: one sends the query while the others stay in this
// phase as long as entry.resolving is set. Here m_http_request is the name query, not the tile.
bool ILocalTileRequest::OnFinding() {
  LocalServer* s = g_local_server;
  const qm::string key = GetRequestName();
  LocalServer::ServerInfo& entry = s->m_servers[key];
  if (!m_http_request) {
    if (entry.given_up) return Fail();
    if (cancel()) return Cancel();
    if (!entry.url.empty() && !entry.failed) {
      m_server_string = entry.url;
      m_phase = TilePhase::Waiting;
      return false;
    }
    if (entry.resolving) return false;
    if (!s->m_http.HasFreeSlot()) return false;
    qm::string url = NameServer() + "layer=" + EscapeUrlText(key);
    if (!entry.url.empty()) url += "&failed=" + EscapeUrlText(entry.url);
    switch (s->m_http.Get(m_http_request, url.c_str(), s->GetConnectionTimeout(), nullptr, nullptr, nullptr,
                          http::no_range, core::Date::invalid, s->GetTileLimits())) {
      case http::HttpManager::kQueued:
        entry.resolving = true;
        m_resolving = true;
        break;
      case http::HttpManager::kNoSlot:
        return false;
      case http::HttpManager::kBackingOff:
        s->SetWaitTime();
        return false;
      default:
        entry.given_up = true;
        debug::LogWarning("localserver",
                          "Unable to contact name resolve server (%s) for \"%s\". Future attempts to get tiles from "
                          "this layer will be stopped.\n",
                          NameServer().c_str(), key.c_str());
        return Fail();
    }
  }
  unsigned state = m_http_request->GetState();
  // cancel() is not asked once the query is out: the reply goes into the entry, where it serves
  // the key's other requests as well.
  if (!http::IsFinal(state)) return false;
  m_server_string.clear();
  // Cleared for each final state, ahead of the branches; left set, it would hold the key's other
  // requests in this phase.
  entry.resolving = false;
  m_resolving = false;
  if (state == http::kComplete) {
    unsigned size = 0;
    const unsigned char* data = nullptr;
    qm::string url;
    if (LocalServer::GetHttpData(m_http_request, size, data) && size != 0 && data) {
      size = static_cast<unsigned>(std::min<size_t>(size, m_http_request->buffer->size()));
      // Copied before ReleaseHttp gives the buffer up. Without the stripping, a trailing line
      // break would make IsUsableServerUrl refuse the address.
      url = core::StringUtil::StripWhite(qm::string(reinterpret_cast<const char*>(data), size));
    }
    ReleaseHttp();
    if (!IsUsableServerUrl(url)) {
      // Blanks or control bytes inside would break or extend the request line.
      debug::LogWarning("localserver", "Name resolve server \"%s\" sent no usable address for \"%s\".\n",
                        NameServer().c_str(), key.c_str());
      entry.failed = true;
      return Cancel();
    }
    entry.url = url;
    entry.failed = false;
    m_server_string = url;
    m_phase = TilePhase::Waiting;
    return false;
  }
  if (state == http::kFailed) {
    unsigned status = m_http_request->status;
    ReleaseHttp();
    entry.given_up = true;
    debug::LogWarning("localserver",
                      "Name resolve server \"%s\" returned error #%u for \"%s\"! Future attempts to get tiles from "
                      "this layer will be stopped.\n",
                      NameServer().c_str(), status, key.c_str());
    return Fail();
  }
  // Other final states, such as a timeout, do not set given_up, so a later request may query
  // again.
  return Cancel();
}

bool ILocalTileRequest::OnWaiting() {
  // A transfer the HTTP client holds back for a free slot has not started:
  // it is still waiting, and a newer batch cancels it like one not yet asked for.
  if (m_http_request && !m_http_request->WaitsForSlot()) return StartedTransfer();
  if (cancel()) return Cancel();
  if (m_http_request) return false;
  LocalServer* s = g_local_server;
  if (!s->m_http.HasFreeSlot()) return false;
  qm::string url = m_server_string + GetRequestString();
  switch (s->m_http.Get(m_http_request, url.c_str(), s->GetConnectionTimeout(), nullptr, nullptr, nullptr,
                        GetContentRange(), m_modified_since, s->GetTileLimits())) {
    case http::HttpManager::kQueued:
      if (!m_http_request->WaitsForSlot()) m_phase = TilePhase::Transferring;
      return false;
    case http::HttpManager::kNoSlot:
      return false;
    case http::HttpManager::kBackingOff:
      return Cancel();
    default:
      return Fail();
  }
}

bool ILocalTileRequest::StartedTransfer() {
  m_phase = TilePhase::Transferring;
  return OnTransferring();
}

bool ILocalTileRequest::OnTransferring() {
  unsigned state = m_http_request->GetState();
  if (!http::IsFinal(state)) return false;
  LocalServer* s = g_local_server;
  unsigned status = m_http_request->status;
  ITileInfo& info = NodeInfo();
  if (state == http::kFailed || state == http::kTimedOut) {
    // Marked even when the old copy rescues this request, so that the next one of the key has an
    // address looked up again.
    s->m_servers[GetRequestName()].failed = true;
    if (!m_no_cache_copy && m_loader.Load()) {
      set_source(m_loader.source());
      m_result = TileResult::Loaded;
      return HandOver();
    }
    if (info.data) mem::freev(const_cast<unsigned char*>(info.data));
    info.data = nullptr;
    info.size = 0;
    if (state == http::kFailed && status >= 400) {
      debug::LogWarning("localserver", "Request \"%s\" from \"%s\" failed! (Error #%u)\n", Identify().c_str(),
                        m_http_request->host.c_str(), status);
      ReleaseHttp();
      // A 404 ends as Failed, or as Cancelled with "tile_retry_on_error" on. A timeout is
      // cancelled whatever the setting.
      m_result = RetryOnError() ? TileResult::Cancelled : TileResult::Failed;
      return true;
    }
    return Cancel();
  }
  if (status == 304) {
    if (m_refresh) {
      // Version 3 with a minimum of 5 becomes 5, so the copy no longer counts as too old.
      // UpdateHeader has to write it, because OnComplete saves nothing for an Unchanged result.
      info.header.SetVersion(std::max(info.header.GetVersion(), m_min_version));
      m_loader.UpdateHeader();
      m_result = TileResult::Unchanged;
      OnComplete(true);
      return true;
    }
    if (m_loader.Load() && Verify()) {
      set_source(m_loader.source());
      m_result = TileResult::Loaded;
      return HandOver();
    }
    // The copy the server confirmed cannot be read: give the slot back.
    if (info.data) mem::freev(const_cast<unsigned char*>(info.data));
    info.data = nullptr;
    info.size = 0;
    m_no_cache_copy = true;
    return Cancel();
  }
  // Set before info.data points into m_body, since FreePayload frees whatever did not come from
  // the network.
  set_source(Source::Network);
  unsigned size = 0;
  const unsigned char* data = nullptr;
  bool body = LocalServer::GetHttpData(m_http_request, size, data) && size != 0 && data;
  if (body) {
    size = static_cast<unsigned>(std::min<size_t>(size, m_http_request->buffer->size()));
    // Copied out of the transfer buffer, which also held the response header
    // and is larger: a read past a short body is then caught.
    std::memcpy(m_body.take(size), data, size);
    data = m_body.get();
  }
  if (body && size < sizeof(TileHeader)) {
    // Shorter than the tile header: nothing to split off.
    debug::LogWarning("localserver", "Invalid data received from \"%s\" for: \"%s\"!\n", m_http_request->host.c_str(),
                      Identify().c_str());
    body = false;
  }
  if (!body) {
    s->m_servers[GetRequestName()].failed = true;
    info.data = nullptr;
    info.size = 0;
    return Cancel();
  }
  std::copy(data, data + sizeof(TileHeader), info.header.m_bytes);
  info.data = data + sizeof(TileHeader);
  info.size = size - static_cast<unsigned>(sizeof(TileHeader));
  // A body that ended with the connection may be cut short anywhere; only
  // a tile whose own format shows its end is taken.
  const bool valid = Verify();
  const bool cut = valid && m_http_request->close_delimited && !ProvesWhole();
  if (!valid || cut) {
    debug::LogWarning("localserver",
                      cut ? "Data of unknown length received from \"%s\" for: \"%s\" may be cut short; not used.\n"
                          : "Invalid data received from \"%s\" for: \"%s\"!\n",
                      m_http_request->host.c_str(), Identify().c_str());
    s->m_servers[GetRequestName()].failed = true;
    info.data = nullptr;
    info.size = 0;
    return Cancel();
  }
  info.time = LocalServer::GetHttpTime(m_http_request);
  // A tile sent as version 2 where 4 is the minimum is stored as 4; kept as 2, it would count as
  // too old at the next such request.
  info.header.SetVersion(std::max(info.header.GetVersion(), m_min_version));
  m_result = TileResult::Loaded;
  return HandOver();
}

// `save` is only a permission: an Unchanged result comes with true and still writes no tile here.
void ILocalTileRequest::OnComplete(bool save) {
  if (save && m_result == TileResult::Loaded && g_local_server->IsCacheWritable() && source() != Source::Pack) {
    m_loader.Save();
  }
  ReleaseHttp();
}

// Ends the request without the network steps. NodeInfo() must already hold the tile and source()
// be set, because HandOver and FreePayload rely on them.
bool ILocalTileRequest::Receive(bool unchanged) {
  m_result = unchanged ? TileResult::Unchanged : TileResult::Loaded;
  if (unchanged) {
    OnComplete(true);
    return true;
  }
  return HandOver();
}

// Returns true, like Cancel, so that a step can end the request with one return. Status and host
// must be read before, as the transfer is released.
bool ILocalTileRequest::Fail() {
  ReleaseHttp();
  m_result = TileResult::Failed;
  return true;
}

bool ILocalTileRequest::Cancel() {
  ReleaseHttp();
  m_result = TileResult::Cancelled;
  return true;
}

// OnPostProcess comes first, so a subclass can work on the tile before the processor reads it.
void ILocalTileRequest::PostProcess() {
  OnPostProcess();
  if (m_processor) {
    ITileInfo& info = NodeInfo();
    m_processor->PostProcess(info.header, info.data, info.size);
  }
}

void ILocalTileRequest::Unpin() {
  if (m_node) m_node->add_refcount(-1);
  m_node = nullptr;
}

// The order counts: the processor gets its result before it is destroyed, and OnFinish runs while
// the payload and the node are still held.
void ILocalTileRequest::Finish() {
  if (m_processor) {
    m_processor->Complete(static_cast<unsigned>(m_result));
    DestroyProcessor();
  }
  OnFinish();
  FreePayload();
  Unpin();
}

// Ends a request without a result: the processor is destroyed and no Complete is sent.
void ILocalTileRequest::Terminate() {
  DestroyProcessor();
  if (m_resolving) {
    // Otherwise every later request of the key would wait for this reply.
    auto it = g_local_server->m_servers.find(GetRequestName());
    if (it != g_local_server->m_servers.end()) it->second.resolving = false;
    m_resolving = false;
  }
  ReleaseHttp();
  FreePayload();
  Unpin();
}

}  // namespace server
