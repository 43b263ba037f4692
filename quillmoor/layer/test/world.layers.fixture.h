/*
 * Takes four layers from unbound to loaded and writes what they hold as text for a comparison. A
 * test binds the layers first, then calls Step or LoadAll: each step lets the layers ask for their
 * header or root and hands the root loads gathered in list to the server. The layers reach slots,
 * list and the root tile through the process-wide load queue, which SetUp points at the fixture's
 * members and TearDown clears. Dump needs loaded layers, since it reads through each root.
 */
#pragma once
// The sample world's pack on a tile server and its four layers bound to
// their data sets, stepped as the planet's frames step them. Inline (every
// step on the main thread) or with the server's own threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.load.queue.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace worldlayertest {

using namespace VectorLayer;

inline const char* const kNames[] = {"borders", "countries", "ppl", "layer_550.points"};
inline const char* const kNaturalEarth = "/usr/lib/python3/dist-packages/geopandas/datasets";

// Lowest byte first: id bytes 01 02 00 00 give 513.
inline uint32_t FirstWord(const QMID& id) {
  return uint32_t(id.bytes[0]) | uint32_t(id.bytes[1]) << 8 | uint32_t(id.bytes[2]) << 16 |
         uint32_t(id.bytes[3]) << 24;
}

// Stops at the first zero byte or at the length, whichever comes first, so "ab" and its terminator
// give 6162. Nothing to write becomes "-", which keeps the number of fields in a dump line fixed.
inline std::string Hex(const core::static_buffer& b) {
  std::string out;
  char two[3];
  for (uint32_t i = 0; b.data && i < b.length && b.data[i] != 0; ++i) {
    std::snprintf(two, sizeof two, "%02x", b.data[i]);
    out += two;
  }
  return out.empty() ? "-" : out;
}

// Reads up to a zero byte and never looks at the length, so a label must be stored with its
// terminator.
inline std::string Label(const Feature* f) {
  const core::static_buffer& b = f->GetLabel();
  return b.data ? reinterpret_cast<const char*>(b.data) : "";
}

class WorldLayers : public ::testing::Test {
 protected:
  // With the server's loading and post-processing threads, or inline.
  virtual bool Threads() const { return false; }
  void SetUp() override {
    const std::string pack = std::string(QM_WORLD_BUNDLE) + "/packs/world.qmp";
    struct stat st;
    ASSERT_EQ(stat(pack.c_str(), &st), 0) << pack << " is missing: build the target world";
    filetest::CaptureLog();
    mkdir((dir.path() + "/cache").c_str(), 0755);
    const char* priority = Threads() ? "normal" : "none";
    s = servertest::MakeTileServer({{"load_priority", priority},
                                    {"post_priority", priority},
                                    {"net_priority", "none"},
                                    {"network_disable", "true"},
                                    {"local_cache", dir.path() + "/cache"}});
    ASSERT_NE(pack::g_pack_mgr.LoadPack(pack, false), nullptr);
    VectorLayer::Initialize();
    CurrentLoadQueue().slots = &slots;
    CurrentLoadQueue().list = &list;
    CurrentLoadQueue().root_tile = &tree.root;
  }
  void TearDown() override {
    // Unbinding frees each tree and moves the layer to a new generation while the server still
    // exists, so an answer to an earlier load no longer passes IsCurrent.
    for (Layer& l : layers) l.Bind(nullptr);
    CurrentLoadQueue() = LoadQueue();
    // gtest runs TearDown even when an ASSERT in SetUp failed, so there may be no server yet.
    if (s) servertest::DestroyTileServer(s);
  }
  // One frame's step of every layer; true when all are ready. The queued
  // loads are issued as the planet issues them.
  bool Step() {
    bool ready = true;
    // Init stands first so that a layer not yet ready does not keep the later ones from being
    // stepped.
    for (Layer& l : layers) ready = l.Init() && ready;
    while (!list.empty()) {
      base::LoadData load = list.back();
      list.pop_back();
      s->LoadLayer(load.m_node, load.m_layer, load.m_version, load.m_flag != 0, load.m_processor);
    }
    return ready;
  }
  // Steps every layer until all are ready.
  bool LoadAll() {
    // Three frames are enough when the answers arrive in between: one asks for the headers, one
    // for the roots, one finds all ready.
    for (int frame = 0; frame < 10; ++frame) {
      if (Step()) return true;
      if (!servertest::PumpUntil(s, [this] { return slots == 4; }, 20)) return false;
    }
    return false;
  }
  // What the oracle compares: every feature and every span of each layer.
  void Dump(const std::string& path) {
    std::ofstream out(path);
    for (unsigned i = 0; i < 4; ++i) {
      const Layer& l = layers[i];
      out << "layer " << kNames[i] << "\n";
      // A feature with several spans gets one span line for each but a single feature line, after
      // its first span.
      std::set<const Feature*> seen;
      char number[64];
      for (const FeatureRef& span : l.root->m_spans) {
        const Feature* f = span.feature;
        out << "span " << (f ? long(FirstWord(f->GetUUID())) : -1L);
        for (uint32_t v = span.first; v < span.end; ++v) {
          std::snprintf(number, sizeof number, " %.17g %.17g", l.root->m_vertices[v].x, l.root->m_vertices[v].y);
          out << number;
        }
        out << "\n";
        if (!f || !seen.insert(f).second) continue;
        out << "feature " << FirstWord(f->GetUUID()) << " " << f->GetRank() << " " << Hex(f->GetLabel());
        if (l.GetColumnCount() == 4) {
          for (unsigned c = 0; c < 2; ++c) {
            double value = 0;
            EXPECT_EQ(f->GetNum(c, value), 0);
            std::snprintf(number, sizeof number, " %.17g", value);
            out << number;
          }
          for (unsigned c = 2; c < 4; ++c) {
            core::static_buffer bytes;
            EXPECT_EQ(f->GetBin(c, bytes), 0);
            out << " " << Hex(bytes);
          }
        }
        out << "\n";
      }
    }
  }

  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
  unsigned slots = 4;
  qm::rawarray<base::LoadData> list;
  servertest::NodeTree tree;
  Layer layers[4];
};

}  // namespace worldlayertest
