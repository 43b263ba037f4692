// The loading thread looks tiles up in a pack (reading records and attaching
// them to the live tree) while the main thread grows and releases other
// branches of the same tree. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.reader.h"
#include "quillmoor/base/test/pack.fixture.h"

namespace {

using pack::PackReader;
using namespace packtest;

// Stands for a vector layer's node record.
class LayerRecord : public base::NodeData {
 public:
  void release_child2(unsigned) override {}
};

TEST(PackThreads, LookupsRunBesideTreeUpdates) {
  filetest::TempDir dir;
  pack::PackWriter w;
  FillSample(w);
  ASSERT_TRUE(w.Write(dir / "world.qmp"));
  PackReader reader;
  ASSERT_TRUE(reader.Open(dir / "world.qmp"));

  base::Node root;
  root.setup_root();
  global::root_node = &root;
  root.create_children();
  base::Node* n1 = root.m_children[0];
  n1->create_children();
  n1->m_children[0]->create_children();
  base::Node* n21 = n1->m_children[0]->m_children[0];
  // The requests pin their node, as the tile server does: 21 and its
  // ancestors stay while the loading thread works below them.
  n21->add_refcount(1);

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread loader([&] {
    for (int round = 0; round < 300; ++round) {
      // Every round reads and attaches the records afresh.
      if (!reader.Open(reader.GetPackFilePath())) ++wrong;
      for (uint64_t id : {0, 1, 5, 21}) {
        for (unsigned file : {unsigned(kAlpha), unsigned(kBeta)}) {
          PackReader::ChunkInfo c = reader.FindDataChunk(id, file);
          const pack::PackDataHeader* info = reader.GetDataChunkInfo(c);
          bool expected = file == kAlpha || id != 21;
          if (!info) {
            if (expected) ++wrong;
            continue;
          }
          std::string out(info->size, '\0');
          reader.ReadDataChunk(nullptr, &out[0], c, 0, info->size);
          if (out != Payload(file, id)) ++wrong;
        }
      }
    }
    done = true;
  });

  // Main thread: node 6 (beside the pinned path) and node 2's subtree come
  // and go; node 5 gains and loses children beside pinned 21; records of
  // another component join and leave the lists of the pinned nodes.
  base::Node* path[] = {&root, n1, n1->m_children[0], n21};
  int cycles = 0;
  while (!done || cycles < 50) {
    for (base::Node* n : path) {
      LayerRecord record;
      record.attach(n);
    }
    n1->create_children();
    n1->m_children[1]->create_children();
    n1->m_children[1]->release(false);
    root.m_children[1]->create_children();
    root.m_children[1]->release_children(false);
    n1->m_children[0]->create_children();
    n1->m_children[0]->m_children[1]->release(false);
    ++cycles;
  }
  loader.join();
  EXPECT_EQ(wrong.load(), 0);

  n21->add_refcount(-1);
  reader.Close();
  root.release_children(false);
  global::root_node = nullptr;
}

}  // namespace
