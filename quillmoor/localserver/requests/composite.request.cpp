// The compositor's life on the loading side and the main thread: the
// candidate sources at the start, the choice of sources, driving them, the
// cache copy, and the endings. The raster is built in composite.raster.cpp.
#include "quillmoor/localserver/requests/composite.request.h"

#include "framework/core/debug/log.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.h"

namespace server {

namespace {

qm::string CompositeName(const ImageInfo& info) {
  return core::FormattedString::Build("Composite: imagery='%s', depth='%u', uid='%llu'",
                                      StackString(info.stack).c_str(), unsigned(info.depth),
                                      static_cast<unsigned long long>(info.uid));
}

// Read once per process, by the first composite that chose its sources.
bool AllowCache() {
  static const bool allow = global::g_resourcemgr.GetGlobal("local_composite_cache") == "true";
  return allow;
}

void DropChild(LocalCompositeRequest::ChildRequest* child) {
  if (child->request) DestroyRequest(child->request);
  mem::pool_delete(child);
}

}  // namespace

LocalCompositeRequest::LocalCompositeRequest(base::Node* node, const ImageInfo& info, IPostProcessor* processor)
    : ILocalServerRequest(CompositeName(info), global::g_resourcemgr.GetGlobal("clientmap_server"), processor),
      m_node(node),
      m_info(info) {}

LocalCompositeRequest::~LocalCompositeRequest() = default;

// Takes the node reference that Unpin gives back in Finish or Terminate. With 64 or more incoming
// requests the composite is cancelled instead of queued.
bool LocalCompositeRequest::Start() {
  if (m_node) m_node->add_refcount(1);
  m_result = TileResult::Running;
  LocalServer* s = g_local_server;
  if (s->m_incoming.count() >= 64) {
    m_result = TileResult::Cancelled;
    return false;
  }
  base::ImageMap& map = s->GetClientmap();
  base::ImgStack rest = map.GetStack(m_info.stack);
  base::ImgStack single(1);
  // Pairs each map with the stack from it downwards. For maps A, B, C the pairs are (A, ABC), (B,
  // BC) and (C, C). Ids and names are resolved here, so Initialize needs no lookup in the coverage
  // map.
  while (!rest.empty()) {
    single[0] = rest.front();
    const uint32_t single_id = map.GetStack(single);
    const uint32_t rest_id = map.GetStack(rest);
    m_potential.push_back(
        PotentialStack{single_id, map.GetStackString(single_id), rest_id, map.GetStackString(rest_id)});
    rest.erase(rest.begin());
  }
  s->Enqueue(this);
  return true;
}

// Walks the pairs from the front of the stack. A cached tile of the whole rest ends the walk;
// otherwise the single map's own tile is sought in the cache, then among its ancestors, then left
// to the network. With A, B, C and only BC cached, the sources are A from the network and BC, and
// C is never looked at. False means no source was found.
bool LocalCompositeRequest::Initialize() {
  LocalServer* s = g_local_server;
  const bool cache = s->IsCacheEnabled();
  ImageInfo d = m_info;
  for (const PotentialStack& p : m_potential) {
    if (cache) {
      d.stack = p.rest_id;
      LocalImageryRequest* r = mem::pool_new<LocalImageryRequest>(m_node, d, p.rest_name, 0u, false, nullptr);
      if (r->LoadFromCache()) {
        r->Receive(false);
        ChildRequest* c = mem::pool_new<ChildRequest>(r);
        c->done = true;
        m_sources.push_back(c);
        break;  // the rest of the stack is at hand
      }
      DestroyRequest(r);
    }
    d.stack = p.single_id;
    LocalImageryRequest* r = mem::pool_new<LocalImageryRequest>(m_node, d, p.single_name, 0u, false, nullptr);
    ChildRequest* c = mem::pool_new<ChildRequest>(r);
    // The ancestor search runs only when LoadFromCache left no date in m_modified_since; with a
    // date, the request goes on to the branches below.
    if (cache && (r->LoadFromCache() || (r->m_modified_since == core::Date::invalid && FindTerminalAncestor(r)))) {
      r->Receive(false);
      c->done = true;
      m_sources.push_back(c);
    } else if (s->IsNetworkDisabled()) {
      // Left out: the tile then lacks this part and must not be stored.
      DropChild(c);
      m_no_cache = true;
    } else {
      // Start is not called on a source, so its result and phase are set by hand; the composite's
      // Update then drives it from there.
      r->m_result = TileResult::Running;
      r->m_phase = TilePhase::Finding;
      m_sources.push_back(c);
    }
  }
  const size_t n = m_sources.size();
  if (n == 0) return false;
  // A lone source is passed through undrawn, unless an ancestor stands in: that one covers a
  // larger region and must be drawn to cut out this tile's part.
  m_single = n == 1 && !m_terminal_ancestor;
  if (m_single) m_request_name = m_sources[0]->request->Identify();
  // A composite of one source is not stored, whether passed through or drawn from an ancestor.
  // Post-processing may still set the flag later, for instance when a source cannot be drawn.
  m_no_cache = m_no_cache || !s->IsCacheWritable() || !AllowCache() || m_single || (n == 1 && m_terminal_ancestor);
  return true;
}

// Climbs from the tile towards the root until the cache holds an ancestor. The parent of uid u is
// (u - 1) / 4: uid 9 leads to 2, then to 0, the root, which has no parent. The first ancestor
// found decides: if it is not terminal or fails to load, none above it is tried. On success the
// request keeps the ancestor's uid, from which Update computes the source's bounds; on failure the
// tile's own description is put back.
bool LocalCompositeRequest::FindTerminalAncestor(LocalImageryRequest* r) {
  ImageInfo& t = r->m_info;
  if (t.uid == 0) return false;
  const ITileInfo kept = t;
  for (;;) {
    t.uid = (t.uid - 1) / 4;
    t.depth = static_cast<uint16_t>(t.depth - 1);
    base::Eif::Header h;
    if (r->m_loader.Set(&t, kTileFile)) {
      if (!r->m_loader.LoadImageryHeader(h) || !h.IsTerminal() || !r->m_loader.Load()) {
        if (t.data) mem::freev(const_cast<unsigned char*>(t.data));
        static_cast<ITileInfo&>(t) = kept;
        return false;
      }
      r->set_source(r->m_loader.source());
      m_terminal_ancestor = true;
      return true;
    }
    if (t.uid == 0) {
      static_cast<ITileInfo&>(t) = kept;
      return false;
    }
  }
}

// Returns true once the request has ended. Phase 0 chooses the sources, phase 1 advances every
// unfinished one on each call, and phase 2 waits for post-processing.
bool LocalCompositeRequest::Update() {
  LocalServer* s = g_local_server;
  if (m_phase == 0) {
    if (!Initialize()) {
      m_result = TileResult::Failed;
      return true;
    }
    m_phase = 1;
  }
  if (m_phase == 1) {
    size_t done = 0;
    for (ChildRequest* c : m_sources) {
      if (!c->done) {
        if (cancel()) c->request->set_cancel();
        if (c->request->Update()) {
          switch (c->request->result()) {
            case TileResult::Loaded:
              // Sources found in the cache were marked done in Initialize and never get here, so
              // they are not saved again.
              if (s->IsCacheWritable() && c->request->source() != Source::Pack) c->request->m_loader.Save();
              break;
            case TileResult::Cancelled:
              // One cancelled source cancels the whole composite; the sources still running are
              // told so before their next Update.
              set_cancel();
              break;
            default:
              m_source_failed = true;
              break;
          }
          c->done = true;
        }
      }
      if (c->done) ++done;
    }
    // A failure or cancellation is acted on only after every source has ended. If both happened,
    // the failure wins.
    if (done < m_sources.size()) return false;
    if (m_source_failed) {
      for (ChildRequest* c : m_sources) c->request->Fail();
      m_result = TileResult::Failed;
      return true;
    }
    if (cancel()) {
      for (ChildRequest* c : m_sources) c->request->Cancel();
      m_result = TileResult::Cancelled;
      return true;
    }
    if (!m_single) {
      for (ChildRequest* c : m_sources) {
        // BuildTriStrip turns positions into texture coordinates through these bounds, so they
        // must be set before the hand-over.
        c->bounds =
            base::Node::compute_region(c->request->m_info.uid, c->request->m_info.format == base::Eif::kTerrain);
      }
    }
    m_result = TileResult::Loaded;
    m_phase = 2;
    s->PostProcessRequest(this);
    return false;
  }
  if (post_pending()) return false;
  // The sources are completed only now, because drawing reads a raw source straight from its
  // request's own bytes.
  for (ChildRequest* c : m_sources) c->request->OnComplete(false);
  // Dropped by the post-processing queue: the requester gave the tile up.
  if (m_processor && m_processor->Has(IPostProcessor::kSkipped)) m_result = TileResult::Cancelled;
  if (m_result == TileResult::Loaded && !m_no_cache && s->IsCacheWritable()) SaveCacheCopy();
  return true;
}

void LocalCompositeRequest::SaveCacheCopy() {
  // There is nothing to store when the cache format has no encoder or the encoder failed.
  if (!m_info.data || m_info.size == 0) return;
  // The lookup of Set fills size, time and header from a stored copy, if
  // any: it works on a copy, which then gets the new tile back.
  ImageInfo copy = m_info;
  CacheLoader loader;
  loader.Set(&copy, kTileFile);
  copy = m_info;
  loader.Save();
}

void LocalCompositeRequest::ReleaseChildren(bool terminate) {
  for (ChildRequest* c : m_sources) {
    c->request->m_node = nullptr;  // the source holds no reference of its own
    if (terminate) {
      c->request->Terminate();
    } else {
      c->request->Finish();
    }
    DropChild(c);
  }
  m_sources.clear();
}

void LocalCompositeRequest::FreeData() {
  // Network data belongs to the transfer; failed and cancelled composites have none.
  if (m_info.data && source() != Source::Network) mem::freev(const_cast<unsigned char*>(m_info.data));
  m_info.data = nullptr;
  m_info.size = 0;
}

// Clearing the pointer makes a second call harmless, so the reference is given back once.
void LocalCompositeRequest::Unpin() {
  if (m_node) m_node->add_refcount(-1);
  m_node = nullptr;
}

// The order matters: the processor is told of the result before the data is freed, and the node is
// released last because AddTilePreview still takes it.
void LocalCompositeRequest::Finish() {
  ReleaseChildren(false);
  if (m_processor) {
    m_processor->Complete(static_cast<unsigned>(m_result));
    DestroyProcessor();
  }
  // FreeData goes by the source to tell whether the block is its own to free, so without a source
  // the block is left alone and logged.
  if (m_result == TileResult::Loaded && source() == Source::None) {
    debug::LogError("localserver", "Composite request has no source! Possible memory leak!\n");
  } else {
    FreeData();
  }
  if (m_result != TileResult::Cancelled) {
    g_local_server->AddTilePreview(m_node, m_info, source(), m_result == TileResult::Loaded);
  }
  Unpin();
}

// Gives up the same resources as Finish, but reports no result to the processor and adds no tile
// preview.
void LocalCompositeRequest::Terminate() {
  ReleaseChildren(true);
  DestroyProcessor();
  FreeData();
  Unpin();
}

}  // namespace server
