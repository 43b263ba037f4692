// The pack manager and the pack records on the live tile tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/base/test/pack.fixture.h"

namespace {

using pack::PackReader;
using namespace packtest;

std::string Bytes(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

std::string ReadTile(PackReader* r, uint64_t id, unsigned file) {
  PackReader::ChunkInfo c = r->FindDataChunk(id, file);
  const pack::PackDataHeader* info = r->GetDataChunkInfo(c);
  if (!info) return "(none)";
  std::string out(info->size, '\0');
  r->ReadDataChunk(nullptr, &out[0], c, 0, info->size);
  return out;
}

int Count(const std::string& text) {
  int n = 0;
  for (const filetest::LogLine& l : filetest::Logged())
    if (l.msg.find(text) != std::string::npos) ++n;
  return n;
}

TEST(PackMgr, LoadsEveryPackOfTheFolder) {
  filetest::TempDir dir;
  filetest::CaptureLog();
  std::filesystem::create_directories(dir / "packs/sub");
  filetest::WriteFile(dir / "packs/world.qmp", Bytes(SampleBytes()));
  filetest::WriteFile(dir / "packs/more.qmp", Bytes(SampleBytes()));
  filetest::WriteFile(dir / "packs/world.qmp.old", "not a pack");  // the pattern is not anchored
  filetest::WriteFile(dir / "packs/readme.txt", "no");
  filetest::WriteFile(dir / "packs/sub/deeper.qmp", Bytes(SampleBytes()));

  pack::PackMgr mgr;
  mgr.Initialize(dir / "packs");
  EXPECT_EQ(mgr.GetCount(), 2u);
  EXPECT_EQ(mgr.GetFolder(), dir / "packs/");
  EXPECT_EQ(Count("Searching \"" + dir / "packs/\" for packs...\n"), 1);
  EXPECT_EQ(Count("Loaded pack file: \"" + dir / "packs/world.qmp\"\n"), 1);
  EXPECT_EQ(Count("Loaded pack file: \"" + dir / "packs/more.qmp\"\n"), 1);
  EXPECT_EQ(Count("Failed to load pack file: \"" + dir / "packs/world.qmp.old\"!\n"), 1);
  EXPECT_EQ(Count("deeper"), 0);
  for (const filetest::LogLine& l : filetest::Logged())
    if (l.msg.find("pack file") != std::string::npos) {
      EXPECT_EQ(l.src, "packmgr");
    }
  ASSERT_NE(mgr.FindPack(dir / "packs/more.qmp"), nullptr);
  EXPECT_EQ(ReadTile(mgr.FindPack(dir / "packs/more.qmp"), 21, kAlpha), Payload(kAlpha, 21));
}

TEST(PackMgr, SearchesTheBasePathsWithoutAFolder) {
  filetest::TempDir dir;
  filetest::CaptureLog();
  std::filesystem::create_directories(dir / "base");
  filetest::WriteFile(dir / "base/world.qmp", Bytes(SampleBytes()));
  core::FileMgr::AddSearchPath(dir / "base", true);
  pack::PackMgr mgr;
  mgr.Initialize("");
  EXPECT_EQ(Count("Searching base paths for packs...\n"), 1);
  EXPECT_NE(mgr.FindPack(dir / "base/world.qmp"), nullptr);
}

TEST(PackMgr, LoadPackAddsTheExtensionAndReusesAnOpenReader) {
  filetest::TempDir dir;
  filetest::CaptureLog();
  filetest::WriteFile(dir / "world.qmp", Bytes(SampleBytes()));
  pack::PackMgr mgr;
  PackReader* first = mgr.LoadPack(dir / "world", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPackFilePath(), dir / "world.qmp");
  // Opened again, listed once: two entries would be destroyed twice.
  EXPECT_EQ(mgr.LoadPack(dir / "world.qmp", false), first);
  EXPECT_EQ(mgr.GetCount(), 1u);
  PackReader* second = mgr.LoadPack(dir / "world", true);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(mgr.GetCount(), 2u);

  // A reused reader that fails to open again leaves the list.
  filetest::WriteFile(dir / "world.qmp", "damaged");
  EXPECT_EQ(mgr.LoadPack(dir / "world", false), nullptr);
  EXPECT_EQ(mgr.GetCount(), 1u);
  EXPECT_EQ(mgr.GetPack(0), second);
  EXPECT_EQ(mgr.LoadPack(dir / "missing", false), nullptr);
  EXPECT_EQ(Count("Failed to load pack file: \"" + dir / "missing.qmp\"!\n"), 1);
}

TEST(PackMgr, APackInsideAZipSearchPathIsReadFromMemory) {
  filetest::TempDir dir;
  filetest::MakeZip(dir / "data.zip", {{"world.qmp", Bytes(SampleBytes())}});
  core::FileMgr::AddSearchPath(dir / "data.zip", true);
  pack::PackMgr mgr;
  PackReader* r = mgr.LoadPack("world", false);
  ASSERT_NE(r, nullptr);
  for (uint64_t id : {0, 5, 21}) EXPECT_EQ(ReadTile(r, id, kAlpha), Payload(kAlpha, id));
  char text[32] = {};
  EXPECT_TRUE(r->ReadFileHeader(nullptr, text, kHeaderFile, 0, sizeof(text)));
  EXPECT_EQ(std::string(text), "layer header");
}

// An entry's declared size is only a claim: nothing is reserved beyond the
// bytes the archive really delivers, and a size that does not match what the
// entry holds (too large, or too small so that the copy would be cut short)
// is refused with a logged error. The true size opens, deflated or stored.
TEST(PackMgr, APackInsideAZipIsBoundedByWhatTheArchiveHolds) {
  const std::string pack = Bytes(SampleBytes());
  const int64_t real = static_cast<int64_t>(pack.size());
  struct Case {
    int64_t declared;
    bool opens;
  };
  const Case cases[] = {{-1, true}, {0xFFFFFFF0, false}, {real + 1, false}, {real - 1, false}, {real / 2, false}};
  filetest::CaptureLog();
  for (bool deflate : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(deflate ? "deflated" : "stored") + ", declared " + std::to_string(c.declared));
      filetest::TempDir dir;
      filetest::Logged().clear();
      filetest::MakePythonZip(dir / "claims.zip", "claims.qmp", pack, deflate, c.declared);
      core::FileMgr::AddSearchPath(dir / "claims.zip", false);
      long before = filetest::PeakResidentKiB();
      PackReader reader;
      EXPECT_EQ(reader.Open("claims.qmp"), c.opens);
      EXPECT_LT(filetest::PeakResidentKiB() - before, 64 * 1024);
      if (c.opens) {
        EXPECT_EQ(ReadTile(&reader, 21, kAlpha), Payload(kAlpha, 21));
      } else {
        EXPECT_EQ(Count("\"claims.qmp\" does not hold the " + std::to_string(c.declared) +
                        " bytes its archive declares!\n"),
                  1);
      }
      core::FileMgr::RemoveSearchPath(dir / "claims.zip");
    }
}

// The live tree: the root splits in two, node 1 in four, node 5 in four.
class LiveTree : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root.setup_root();
    m_root.create_children();
    m_root.m_children[0]->create_children();
    m_root.m_children[0]->m_children[0]->create_children();
    global::root_node = &m_root;
    pack::PackWriter w;
    FillSample(w);
    ASSERT_TRUE(w.Write(m_dir / "world.qmp"));
    ASSERT_TRUE(m_reader.Open(m_dir / "world.qmp"));
  }
  void TearDown() override {
    m_reader.Close();
    m_root.release_children(false);
    global::root_node = nullptr;
  }
  filetest::TempDir m_dir;
  base::Node m_root;
  PackReader m_reader;
};

TEST_F(LiveTree, RecordsAreAttachedWhereTheTreeHasTheNode) {
  PackReader::ChunkInfo deep = m_reader.FindDataChunk(21, kAlpha);
  ASSERT_NE(deep.node, nullptr);
  base::Node* n1 = m_root.m_children[0];
  base::Node* n5 = n1->m_children[0];
  base::Node* n21 = n5->m_children[0];
  PackReader::PackNode* p0 = static_cast<PackReader::PackNode*>(m_root.m_data);
  ASSERT_NE(p0, nullptr);
  EXPECT_EQ(p0->m_owner, &m_root);
  EXPECT_EQ(n1->m_data, p0->m_children[0]);
  EXPECT_EQ(n5->m_data, p0->m_children[0]->m_children[0]);
  EXPECT_EQ(n21->m_data, deep.node);

  // Releasing node 5 drops its pack record and everything below it.
  n5->release(false);
  EXPECT_EQ(n1->m_children[0], nullptr);
  EXPECT_EQ(p0->m_children[0]->m_children[0], nullptr);
  EXPECT_EQ(n1->m_data, p0->m_children[0]);
  // Read again, and attached to the node made in its place.
  n1->create_children();
  EXPECT_EQ(ReadTile(&m_reader, 5, kAlpha), Payload(kAlpha, 5));
  EXPECT_EQ(n1->m_children[0]->m_data, p0->m_children[0]->m_children[0]);
}

TEST_F(LiveTree, RecordsBelowTheLiveTreeStayWithTheirParentRecord) {
  m_root.m_children[0]->m_children[0]->release_children(false);  // node 21 gone
  PackReader::ChunkInfo deep = m_reader.FindDataChunk(21, kAlpha);
  ASSERT_NE(deep.node, nullptr);
  EXPECT_EQ(deep.node->m_owner, nullptr);
  // Closing the reader unlinks every record from the tree.
  m_reader.Close();
  EXPECT_EQ(m_root.m_data, nullptr);
  EXPECT_EQ(m_root.m_children[0]->m_data, nullptr);
}

TEST_F(LiveTree, ATreeFreedBeforeThePackLeavesNoOwnerBehind) {
  ASSERT_NE(m_reader.FindDataChunk(21, kAlpha).node, nullptr);
  m_root.release_children(false);
  m_root.reset();
  m_reader.Close();  // would write into freed nodes if the records kept them
  SUCCEED();
}

}  // namespace
