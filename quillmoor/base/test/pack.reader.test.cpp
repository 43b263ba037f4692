// The pack reader: opening, lookups, reading tiles and files back exactly as
// the writer wrote them, and damaged packs that must give "not found".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.reader.h"
#include "quillmoor/base/test/pack.fixture.h"

namespace {

using pack::PackReader;
using namespace packtest;

class PackReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { filetest::CaptureLog(); }
  std::string Save(const std::vector<unsigned char>& bytes, const std::string& name = "world.qmp") {
    std::string path = m_dir / name;
    filetest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  std::string Tile(PackReader& r, uint64_t id, unsigned file, TileHeader* header = nullptr) {
    PackReader::ChunkInfo c = r.FindDataChunk(id, file);
    const pack::PackDataHeader* info = r.GetDataChunkInfo(c);
    if (!info) return "(none)";
    std::string out(info->size, '\0');
    EXPECT_TRUE(r.ReadDataChunk(header, &out[0], c, 0, info->size) || info->size == 0);
    return out;
  }
  filetest::TempDir m_dir;
};

TEST_F(PackReaderTest, ReadsBackEveryTileAndTheWholeFile) {
  PackReader r;
  ASSERT_TRUE(r.Open(Save(SampleBytes())));
  ASSERT_EQ(r.GetFileCount(), 3u);
  EXPECT_EQ(r.FindFile("alpha", pack::kPackImagery), kAlpha);
  EXPECT_EQ(r.FindFile("beta", pack::kPackImagery), kBeta);
  EXPECT_EQ(r.FindFile("layer", pack::kPackLayer), kHeaderFile);
  EXPECT_EQ(r.FindFile("layer", pack::kPackImagery), -1);  // same name, other type
  EXPECT_EQ(r.FindFile("alph", pack::kPackImagery), -1);
  EXPECT_EQ(r.GetFileInfo(kAlpha).date.year, 2026u);

  for (uint64_t id : {0, 1, 2, 5, 6, 21}) {
    TileHeader h;
    EXPECT_EQ(Tile(r, id, kAlpha, &h), Payload(kAlpha, id)) << id;
    EXPECT_EQ(h.GetVersion(), 100 + id);
  }
  for (uint64_t id : {0, 1, 5}) EXPECT_EQ(Tile(r, id, kBeta), Payload(kBeta, id)) << id;
  // Child masks were set from the tiles present: 1 has children 5 and 6.
  TileHeader h;
  Tile(r, 1, kAlpha, &h);
  EXPECT_EQ(h.GetChildMask(), 3u);
  Tile(r, 1, kBeta, &h);
  EXPECT_EQ(h.GetChildMask(), 1u);

  // Not there: other nodes, a file without a tile, an unknown file index.
  EXPECT_EQ(Tile(r, 6, kBeta), "(none)");
  EXPECT_EQ(Tile(r, 22, kAlpha), "(none)");
  EXPECT_EQ(Tile(r, 21, kHeaderFile), "(none)");
  EXPECT_EQ(Tile(r, 0, 3), "(none)");

  // The whole file: its header, then its payload from an offset.
  TileHeader fh;
  char text[32] = {};
  ASSERT_TRUE(r.ReadFileHeader(&fh, text, kHeaderFile, 0, sizeof(text)));
  EXPECT_EQ(fh.GetVersion(), 9u);
  EXPECT_EQ(std::string(text), "layer header");
  char tail[8] = {};
  ASSERT_TRUE(r.ReadFileHeader(nullptr, tail, kHeaderFile, 6, 3));
  EXPECT_EQ(std::string(tail), "hea");
  EXPECT_FALSE(r.ReadFileHeader(nullptr, tail, kHeaderFile, 12, 3));  // at the end
  EXPECT_FALSE(r.ReadFileHeader(&fh, nullptr, kAlpha, 0, 0));       // no data
  EXPECT_FALSE(r.ReadFileHeader(&fh, nullptr, 3, 0, 0));            // no such file
}

TEST_F(PackReaderTest, ReadsOnlyTheRecordsOnTheWay) {
  PackReader r;
  ASSERT_TRUE(r.Open(Save(SampleBytes())));
  PackReader::ChunkInfo root = r.FindDataChunk(0, kAlpha);
  ASSERT_NE(root.node, nullptr);
  for (auto* child : root.node->m_children) EXPECT_EQ(child, nullptr);
  PackReader::ChunkInfo deep = r.FindDataChunk(21, kAlpha);
  ASSERT_NE(deep.node, nullptr);
  EXPECT_NE(root.node->m_children[0], nullptr);
  EXPECT_EQ(root.node->m_children[1], nullptr);
  EXPECT_EQ(root.node->m_children[0]->m_children[0]->m_children[0], deep.node);
  // A second lookup reuses what was read.
  EXPECT_EQ(r.FindDataChunk(21, kAlpha).node, deep.node);
}

TEST_F(PackReaderTest, PartialReadsOfAChunk) {
  PackReader r;
  ASSERT_TRUE(r.Open(Save(SampleBytes())));
  PackReader::ChunkInfo c = r.FindDataChunk(5, kAlpha);  // "0:5abcde", 8 bytes
  ASSERT_EQ(r.GetDataChunkInfo(c)->size, 8u);
  std::string out(16, '.');
  EXPECT_TRUE(r.ReadDataChunk(nullptr, &out[0], c, 3, 100));  // cut at the end
  EXPECT_EQ(out, "abcde...........");
  out.assign(16, '.');
  EXPECT_FALSE(r.ReadDataChunk(nullptr, &out[0], c, 8, 4));  // offset at the end
  EXPECT_FALSE(r.ReadDataChunk(nullptr, &out[0], c, 9, 4));
  EXPECT_EQ(out, std::string(16, '.'));
  EXPECT_FALSE(r.ReadDataChunk(nullptr, &out[0], PackReader::ChunkInfo(), 0, 4));
  EXPECT_EQ(r.GetDataChunkInfo(PackReader::ChunkInfo()), nullptr);
}

// Header and payload from the start come in one call, from a file on disk
// and from a pack copied into memory out of a zip: the header whole, the
// payload cut at the chunk's end or at the caller's count, never a byte of
// the next record.
TEST_F(PackReaderTest, HeaderAndPayloadTogether) {
  const std::vector<unsigned char> bytes = SampleBytes();
  filetest::MakeZip(m_dir / "data.zip", {{"zipped.qmp", std::string(bytes.begin(), bytes.end())}});
  core::FileMgr::AddSearchPath(m_dir / "data.zip", true);
  struct Case {
    uint64_t id;
    unsigned n;  // asked for; the chunk holds Payload(kAlpha, id)
  };
  const Case cases[] = {{5, 8}, {5, 100}, {5, 3}, {21, 100}, {0, 1}};
  for (const std::string& path : {Save(bytes), std::string("zipped.qmp")}) {
    PackReader r;
    ASSERT_TRUE(r.Open(path)) << path;
    for (const Case& c : cases) {
      SCOPED_TRACE(path + " tile " + std::to_string(c.id) + " n " + std::to_string(c.n));
      PackReader::ChunkInfo chunk = r.FindDataChunk(c.id, kAlpha);
      ASSERT_NE(r.GetDataChunkInfo(chunk), nullptr);
      TileHeader h;
      std::string out(128, '.');
      ASSERT_TRUE(r.ReadDataChunk(&h, &out[0], chunk, 0, c.n));
      EXPECT_EQ(h.GetVersion(), 100 + c.id);
      const std::string payload = Payload(kAlpha, c.id);
      const size_t got = std::min<size_t>(c.n, payload.size());
      EXPECT_EQ(out.substr(0, got), payload.substr(0, got));
      EXPECT_EQ(out.substr(got), std::string(out.size() - got, '.'));
    }
  }
  core::FileMgr::RemoveSearchPath(m_dir / "data.zip");
}

TEST_F(PackReaderTest, NamesArePaddedToFourBytes) {
  // "alpha" (5 bytes) at 24 + 16, then 3 padding bytes, then the next entry.
  std::vector<unsigned char> b = SampleBytes();
  EXPECT_EQ(std::string(b.begin() + 40, b.begin() + 45), "alpha");
  EXPECT_EQ(b[45], 0);
  EXPECT_EQ(b[46], 0);
  EXPECT_EQ(b[47], 0);
  EXPECT_EQ(b[48 + 10], 4);  // the name length of "beta", in the entry at 48
}

TEST_F(PackReaderTest, ClearChildBitsAndMissingChunksEndTheWalk) {
  pack::PackWriter w;
  FillSample(w);
  w.KeepChildMasks(true);  // every mask 0, although the records exist
  PackReader r;
  ASSERT_TRUE(w.Write(m_dir / "masks.qmp"));
  ASSERT_TRUE(r.Open(m_dir / "masks.qmp"));
  EXPECT_EQ(Tile(r, 0, kAlpha), Payload(kAlpha, 0));
  EXPECT_EQ(Tile(r, 1, kAlpha), "(none)");

  // Masks claiming beta below node 1 where node 5 has no beta tile.
  pack::PackWriter m;
  core::Date d;
  m.AddFile("alpha", pack::kPackImagery, d);
  m.AddFile("beta", pack::kPackImagery, d);
  TileHeader all;
  all.SetChildMask(15);
  for (uint64_t id : {0, 1, 5, 21}) m.AddChunk(kAlpha, id, all, "a", 1);
  for (uint64_t id : {0, 1, 21}) m.AddChunk(kBeta, id, all, "b", 1);
  m.KeepChildMasks(true);
  ASSERT_TRUE(m.Write(m_dir / "gap.qmp"));
  PackReader g;
  ASSERT_TRUE(g.Open(m_dir / "gap.qmp"));
  EXPECT_EQ(Tile(g, 21, kAlpha), "a");
  EXPECT_EQ(Tile(g, 21, kBeta), "(none)");
  EXPECT_EQ(Tile(g, 1, kBeta), "b");
  EXPECT_EQ(Tile(g, 2, kAlpha), "(none)");  // bit set, no record at offset 0
}

TEST_F(PackReaderTest, OpenErrors) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<unsigned char>&);
    const char* log;  // expected line, "" for none of the named ones
  };
  const Case cases[] = {
      {"wrong magic", [](std::vector<unsigned char>& b) { b[3] = 'X'; }, "has an invalid pack header!"},
      {"short header", [](std::vector<unsigned char>& b) { b.resize(20); }, "has an invalid pack header!"},
      {"version 3", [](std::vector<unsigned char>& b) { Poke16(b, 4, 3); }, "has an invalid version number!"},
      {"no root", [](std::vector<unsigned char>& b) { Poke64(b, 8, 0); }, "has no root!"},
      {"directory past the end", [](std::vector<unsigned char>& b) { Poke64(b, 16, b.size() + 1); },
       "has a damaged directory!"},
      {"directory offset near 2^64", [](std::vector<unsigned char>& b) { Poke64(b, 16, ~0ull - 3); },
       "has a damaged directory!"},
      {"count above the directory", [](std::vector<unsigned char>& b) { Poke16(b, 6, 0xFFFF); },
       "has a damaged directory!"},
      {"name past the end", [](std::vector<unsigned char>& b) { Poke16(b, 24 + 10, 0xFFFF); },
       "has a damaged directory!"},
      {"data past the end", [](std::vector<unsigned char>& b) { Poke32(b, 24 + 12, 0xFFFFFFF0u); },
       "has a damaged directory!"},
      {"empty file", [](std::vector<unsigned char>& b) { b.clear(); }, "has an invalid pack header!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = SampleBytes();
    c.damage(b);
    std::string path = Save(b, "bad.qmp");
    filetest::Logged().clear();
    PackReader r;
    EXPECT_FALSE(r.Open(path));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.GetFileCount(), 0u);
    EXPECT_EQ(r.FindDataChunk(0, 0).node, nullptr);
    ASSERT_EQ(filetest::Logged().size(), 1u);
    EXPECT_EQ(filetest::Logged()[0].msg, "\"" + path + "\" " + c.log + "\n");
    EXPECT_EQ(filetest::Logged()[0].src, "packreader");
  }
  PackReader missing;
  EXPECT_FALSE(missing.Open(m_dir / "nothing.qmp"));
}

TEST_F(PackReaderTest, LyingNodeRecordsAreNotFound) {
  // The root record lies at the offset in the header; its chunk count at +32,
  // its first chunk's payload size at +36, its child offsets at +0 to +31.
  struct Case {
    const char* what;
    void (*damage)(std::vector<unsigned char>&, size_t root);
    uint64_t id;  // the lookup that must fail
  };
  const Case cases[] = {
      {"no chunks", [](std::vector<unsigned char>& b, size_t root) { Poke32(b, root + 32, 0); }, 0},
      {"more chunks than files", [](std::vector<unsigned char>& b, size_t root) { Poke32(b, root + 32, 4); }, 0},
      {"huge chunk count", [](std::vector<unsigned char>& b, size_t root) { Poke32(b, root + 32, ~0u); }, 0},
      // The root's last chunk (beta) starts at +52, after alpha's "0:0" and
      // its padding byte; nothing follows it to stop the walk otherwise.
      {"payload past the end", [](std::vector<unsigned char>& b, size_t root) { Poke32(b, root + 52, ~0u - 8); }, 0},
      {"payload one byte too long",
       [](std::vector<unsigned char>& b, size_t root) { Poke32(b, root + 52, uint32_t(b.size() - root - 64 + 1)); }, 0},
      {"root past the end", [](std::vector<unsigned char>& b, size_t) { Poke64(b, 8, b.size() - 10); }, 0},
      {"root in the header", [](std::vector<unsigned char>& b, size_t) { Poke64(b, 8, 4); }, 0},
      {"child past the end", [](std::vector<unsigned char>& b, size_t root) { Poke64(b, root, ~0ull); }, 1},
      {"child offset wraps", [](std::vector<unsigned char>& b, size_t root) { Poke64(b, root, ~0ull - 20); }, 1},
      {"child in the header", [](std::vector<unsigned char>& b, size_t root) { Poke64(b, root, 8); }, 1},
  };
  std::vector<unsigned char> sample = SampleBytes();
  size_t root = size_t(Peek64(sample, 8));
  ASSERT_EQ(sample.size(), root + 64 + 4);  // beta's "1:0" and one padding byte
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = sample;
    c.damage(b, root);
    PackReader r;
    ASSERT_TRUE(r.Open(Save(b, "bad.qmp")));
    EXPECT_EQ(Tile(r, c.id, kAlpha), "(none)");
  }

  // A child offset pointing back at its own parent: every step reads a
  // fresh record, and the walk ends with the id's digits.
  std::vector<unsigned char> b = sample;
  for (int i = 0; i < 4; ++i) Poke64(b, root + 8 * i, root);
  PackReader r;
  ASSERT_TRUE(r.Open(Save(b, "loop.qmp")));
  EXPECT_EQ(Tile(r, 0, kAlpha), Payload(kAlpha, 0));
  EXPECT_EQ(Tile(r, 5, kAlpha), Payload(kAlpha, 0));  // the root's tile, three times over
}

// A lookup of a sibling of the tile found last starts at their parent's
// record, and only while that record is held: each lookup gives what a walk
// from the root gives, for other parents, other files and missing tiles, and
// after the live tree released records on the way.
TEST_F(PackReaderTest, LookupsBesideTheLastGiveWhatAWalkFromTheRootGives) {
  PackReader r;
  ASSERT_TRUE(r.Open(Save(SampleBytes())));
  base::Node root;
  root.setup_root();
  global::root_node = &root;
  root.create_children();
  root.m_children[0]->create_children();
  root.m_children[0]->m_children[0]->create_children();
  base::Node* n1 = root.m_children[0];

  enum Release { kNone, kNode5, kNode1 };
  struct Lookup {
    Release before;
    uint64_t id;
    unsigned file;
    bool present;
  };
  const Lookup lookups[] = {
      {kNone, 21, kAlpha, true},  {kNone, 22, kAlpha, false}, {kNone, 21, kBeta, false},
      {kNone, 5, kAlpha, true},   {kNone, 6, kAlpha, true},   {kNone, 1, kAlpha, true},
      {kNone, 2, kAlpha, true},   {kNone, 21, kAlpha, true},  {kNode5, 21, kAlpha, true},
      {kNone, 5, kBeta, true},    {kNode1, 5, kBeta, true},   {kNone, 6, kAlpha, true},
      {kNode1, 21, kAlpha, true},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(testing::Message() << "tile " << l.id << " of file " << l.file);
    // The records below a released node go with it.
    if (l.before == kNode5 && n1->m_children[0]) n1->m_children[0]->release(false);
    if (l.before == kNode1) root.m_children[0]->release_children(false);
    EXPECT_EQ(Tile(r, l.id, l.file), l.present ? Payload(l.file, l.id) : "(none)");
  }

  r.Close();
  root.release_children(false);
  global::root_node = nullptr;
}

TEST_F(PackReaderTest, ReopeningStartsAfresh) {
  PackReader r;
  ASSERT_TRUE(r.Open(Save(SampleBytes())));
  ASSERT_NE(r.FindDataChunk(21, kAlpha).node, nullptr);
  ASSERT_TRUE(r.Open(r.GetPackFilePath()));
  EXPECT_EQ(Tile(r, 21, kAlpha), Payload(kAlpha, 21));
  r.Close();
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.FindDataChunk(0, kAlpha).node, nullptr);
}

}  // namespace
