/*
 * Builds the byte strings, node trees and inline server that tile tests run on, and records what
 * each processor received. A test starts a server, loads tiles for nodes taken from a NodeTree
 * with processors from Processor, and pumps until their Complete calls have arrived. The
 * processors write into one process-wide table under a lock, and tests read it back through
 * SeenOf. Entries survive both the processor and the server, so ResetSeen is what separates one
 * test's results from the next.
 */
#include "quillmoor/localserver/test/tile.fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/timer.h"
#include "framework/image/image.info.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/localserver/cache/cache.h"

namespace servertest {

namespace {
const int kMaxSeen = 16384;
Seen g_seen[kMaxSeen];
std::mutex g_seen_lock;

// Writes v as four bytes, lowest first: 17 becomes 11 00 00 00 in hex.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}
}  // namespace

std::string TileBody(uint32_t version, const std::string& payload) {
  TileHeader h;
  h.SetVersion(version);
  return std::string(reinterpret_cast<const char*>(h.m_bytes), 6) + payload;
}

std::string Eif(unsigned format, const std::string& rest) {
  base::Eif::Header h;
  h.Set(format, false, false);
  return std::string(reinterpret_cast<const char*>(h.m_bytes), base::Eif::kHeaderSize) + rest;
}

std::string JpegEif(const std::string& stream) { return Eif(base::Eif::kJpeg, stream); }

// Seven 32-bit words describe the image, 28 bytes in all, and the pixels follow. A non-zero
// missing shortens only the pixels, so the words still promise the full size; it must not exceed
// GetDataSize().
std::string RawEif(unsigned w, unsigned h, unsigned missing) {
  image::ImageInfo info(w, h, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb);
  std::string d = U32(w) + U32(h) + U32(1) + U32(3) + U32(1) + U32(image::ImageInfo::kU8) + U32(image::ImageInfo::kRgb);
  std::string pixels(info.GetDataSize() - missing, '\x5A');
  return Eif(base::Eif::kRaw, d + pixels);
}

std::string TerrainEif(uint32_t kind) { return Eif(base::Eif::kTerrain, U32(0) + U32(kind) + std::string(8, '\0')); }

// The default version gives 19 bytes: 4 of tag, 4 of version and 11 of text.
std::string LayerFile(uint32_t version) { return "QMVL" + U32(version) + "layer bytes"; }

Seen& SeenOf(int id) { return g_seen[id]; }

void ResetSeen() {
  std::lock_guard<std::mutex> lock(g_seen_lock);
  for (Seen& s : g_seen) s = Seen();
}

void RecordingProcessor::PostProcess(const TileHeader& header, const void* data, unsigned size) {
  std::lock_guard<std::mutex> lock(g_seen_lock);
  Seen& s = g_seen[m_id];
  s.post++;
  s.version = header.GetVersion();
  // Puts the 6 header bytes back in front of the payload, so the result compares equal to a whole
  // TileBody. Null data leaves the header alone.
  s.bytes = std::string(reinterpret_cast<const char*>(header.m_bytes), 6) +
            (data ? std::string(static_cast<const char*>(data), size) : std::string());
}

RecordingProcessor::~RecordingProcessor() {
  std::lock_guard<std::mutex> lock(g_seen_lock);
  // Counted in the table because the processor itself is gone by the time a test looks. One
  // destroyed after ResetSeen shows up in the fresh entry.
  g_seen[m_id].destroyed++;
}

void RecordingProcessor::Complete(unsigned result) {
  std::lock_guard<std::mutex> lock(g_seen_lock);
  g_seen[m_id].complete++;
  g_seen[m_id].result = result;
}

IPostProcessor* Processor(int id) { return mem::make<RecordingProcessor>(id); }

base::Node* TestNode::create() { return mem::make<TestNode>(); }

NodeTree::NodeTree() { root.setup_root(); }

NodeTree::~NodeTree() { root.release_children(false); }

base::Node* NodeTree::Reach(uint64_t id) {
  qm::vector<uint8_t> digits;
  base::Node::compute_index_path(digits, id, 0);
  base::Node* n = &root;
  // The digits are used from last to first, since the last one is the step taken from the root.
  // With no digits the root itself is returned.
  for (size_t i = digits.size(); i-- > 0;) {
    if (!n->m_children[digits[i]]) n->create_children();
    n = n->m_children[digits[i]];
  }
  return n;
}

std::vector<base::Node*> NodeTree::Level(unsigned level) {
  std::vector<base::Node*> nodes{&root};
  for (unsigned l = 0; l < level; ++l) {
    std::vector<base::Node*> next;
    for (base::Node* n : nodes) {
      // One existing child marks the node as grown, so children made earlier, by Reach for
      // example, are kept rather than created again. Empty slots are skipped below, and level 0
      // yields just the root.
      bool grown = false;
      for (base::Node* c : n->m_children) grown = grown || c;
      if (!grown) n->create_children();
      for (base::Node* c : n->m_children) {
        if (c) next.push_back(c);
      }
    }
    nodes.swap(next);
  }
  return nodes;
}

qm::string StackNames(unsigned stack) {
  static const char* const names[] = {"m1,m2", "m1", "m2", "m12"};
  return stack < 4 ? qm::string(names[stack]) : qm::string();
}

void NameStacks(base::ImageMap& map) {
  uint32_t m1 = map.AddMap("m1"), m2 = map.AddMap("m2"), m12 = map.AddMap("m12");
  const base::ImgStack stacks[] = {{{m1, 0}, {m2, 1}}, {{m1, 0}}, {{m2, 0}}, {{m12, 0}}};
  for (unsigned i = 0; i < 4; ++i) {
    // Tests refer to stacks by number, so the map must hand out 0 to 3 in this order. A map that
    // already holds other stacks could number them differently, and the abort stops the run before
    // tiles are requested under wrong names.
    if (map.GetStack(stacks[i]) != i || map.GetStackString(i) != StackNames(i)) std::abort();
  }
}

server::LocalServer* StartTileServer(const std::map<std::string, std::string>& config) {
  for (const auto& kv : config) global::g_resourcemgr.AddGlobal(kv.first, kv.second);
  core::Timer::Initialize();
  // The tracker is static and outlives a server, so records left by an earlier test would
  // otherwise appear in this one's index.
  server::CacheLoader::m_tracker.Clear();
  server::LocalServer* s = mem::make<server::LocalServer>();
  // Set before Initialize, so that code reaching the server through the global finds it during the
  // start.
  global::local_server = s;
  s->Initialize();
  // The start's coverage-map request (no clientmap file here) runs first:
  // the tests then see only their own requests.
  if (!PumpUntil(
          s, [s] { return s->HasClientmap(); }, 10))
    std::abort();
  return s;
}

server::LocalServer* MakeTileServer(const std::map<std::string, std::string>& config) {
  server::LocalServer* s = StartTileServer(config);
  NameStacks(s->GetClientmap());
  return s;
}

void DestroyTileServer(server::LocalServer* s) {
  s->Shutdown();
  // The global stays valid through Shutdown and is cleared before the destructor, so it does not
  // point at a dead server.
  global::local_server = nullptr;
  s->~LocalServer();
  mem::free(s);
}

bool PumpUntil(server::LocalServer* s, const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    {
      // The lock covers only the step; done() and the sleep run without it.
      AutoApiLock lock;
      s->Update();
    }
    // Tested before the deadline, so at least one step runs even with seconds at 0, and a
    // condition met by the last step still counts.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

bool PumpUntilComplete(server::LocalServer* s, int count, double seconds) {
  return PumpUntil(
      s,
      [count] {
        for (int i = 0; i < count; ++i) {
          if (SeenOf(i).complete == 0) return false;
        }
        return true;
      },
      seconds);
}

}  // namespace servertest
