// The byte buffer and its length-prefixed record.
#include <gtest/gtest.h>

#include "framework/core/file/file.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/util/buffer.h"

using core::Buffer;
using core::File;

namespace {

std::string Record(uint32_t n, const std::string& tail) {
  std::string r(4, '\0');
  for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(n >> (8 * i));
  return r + tail;
}

TEST(Buffer, InternedTextsAndOffsets) {
  Buffer b;
  const char raw[] = {1, 2, 3};
  EXPECT_EQ(b.append(raw, raw + 3), 0u);
  EXPECT_EQ(b.append_text("wood"), 3u);
  EXPECT_EQ(b.append_text("wood"), 3u);
  EXPECT_EQ(b.size(), 8u);  // grown once: 4 characters and a zero
  EXPECT_STREQ(reinterpret_cast<char*>(b(3)), "wood");
  qm::vector<uint16_t> indices = {7, 8};
  EXPECT_EQ(b.append(indices), 8u);
  EXPECT_EQ(b.size(), 12u);
  EXPECT_EQ(b.resize(14), 14u);
  EXPECT_EQ(*b(13), 0);
}

TEST(Buffer, RecordRoundTripEmptiesTheTable) {
  filetest::TempDir dir;
  File f;
  f.SetPath(dir / "rec");
  ASSERT_TRUE(f.Create());
  Buffer b;
  b.append_text("name");
  const char ten[] = "0123456789";
  b.resize(0);
  b.append(ten, ten + 10);
  EXPECT_EQ(b.write(f), 14u);
  EXPECT_EQ(b.append_text("name"), 10u);  // the table was emptied: stored again
  Buffer empty;
  EXPECT_EQ(empty.write(f), 4u);
  f.Close();
  EXPECT_EQ(filetest::ReadFile(dir / "rec"), Record(10, "0123456789") + Record(0, ""));

  ASSERT_TRUE(f.OpenReadOnly(false));
  Buffer back;
  back.append_text("x");
  EXPECT_EQ(back.read(f), 14u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back(0)), 10), "0123456789");
  EXPECT_EQ(back.append_text("x"), 10u);
  EXPECT_EQ(back.read(f), 4u);
  EXPECT_EQ(back.size(), 0u);
  EXPECT_EQ(back.read(f), 0u);  // end of file
}

TEST(Buffer, HostileAndTruncatedLengths) {
  struct {
    std::string bytes;
    uint64_t returned;
    size_t size;
  } cases[] = {
      {Record(10, "abc"), 7, 10},                  // short tail reads as zero
      {Record(0xFFFFFFF0u, "abc"), 0, 0},          // near 4 GiB: refused
      {Record(Buffer::kMaxRecord + 1, ""), 0, 0},  // above the cap
      // Below the cap, but further past the end of the file than a short tail may run.
      {Record(3 + Buffer::kMaxShortfall + 1, "abc"), 0, 0},
      {Record(3 + Buffer::kMaxShortfall, "abc"), 4 + 3, 3 + Buffer::kMaxShortfall},
      {Record(3, "abc").substr(0, 2), 2, 0},       // not even a length
  };
  for (const auto& c : cases) {
    File f;
    ASSERT_TRUE(f.OpenReadOnly(c.bytes.data(), c.bytes.size()));
    Buffer b;
    const char stale[] = "zz";
    b.append(stale, stale + 2);
    EXPECT_EQ(b.read(f), c.returned);
    EXPECT_EQ(b.size(), c.size);
    if (c.size == 10) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(b(0)), 10), std::string("abc") + std::string(7, '\0'));
    }
  }
}

TEST(Buffer, WriteReportsFailure) {
  File f;
  f.SetPath("/dev/full");
  ASSERT_TRUE(f.Open());
  Buffer b;
  b.resize(10);
  EXPECT_EQ(b.write(f), 0u);
}

TEST(Buffer, LiteResizeGivesAFreshBlock) {
  core::BufferLite lite;
  lite.resize(16);
  EXPECT_EQ(lite.count, 16u);
  lite.data[15] = 1;
  lite.resize(16);
  ASSERT_NE(lite.data, nullptr);
  lite.data[15] = 2;  // the new block is fully usable (ASan checks the bounds)
  EXPECT_EQ(lite.count, 16u);
}

}  // namespace
