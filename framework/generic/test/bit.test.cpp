// The bit packer and the packed-sample codec.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "framework/generic/bit.h"
#include "framework/generic/cbr.h"

namespace {

// A heap copy of exactly these bytes, so that AddressSanitizer sees any
// read past them.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.size()]);
  std::memcpy(p.get(), bytes.data(), bytes.size());
  return p;
}

// Packs fields LSB-first, one bit at a time (the reference writer).
class BitWriter {
 public:
  void put(uint64_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++m_bit) {
      // A zero byte is appended when its first bit arrives, so 0 bits need no store and the unused
      // top bits of the last byte stay 0.
      if (m_bit / 8 >= m_bytes.size()) m_bytes.push_back(0);
      if ((value >> i) & 1) m_bytes[m_bit / 8] |= uint8_t(1u << (m_bit % 8));
    }
  }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_bit = 0;
};

// Worked by hand, independent of BitWriter. 0xB4 is 10110100, read from the low end: bits 0-2 give
// 100 = 4, bits 3-5 give 110 = 6, and bits 6-8 take 10 from this byte and the low 1 of the next as
// their top bit, giving 110 = 6 again.
TEST(BitPacker, ByteExamples) {
  auto in = Exact({0xB4, 0x01, 0x00, 0x00});
  bit::packer p(in.get(), 4);
  EXPECT_EQ(p.extract(3), 4u);
  EXPECT_EQ(p.extract(3), 6u);
  EXPECT_EQ(p.extract(3), 6u);
  EXPECT_EQ(p.extract(3), 0u);

  auto words = Exact({0x78, 0x56, 0x34, 0x12, 0xF5, 0x00, 0x00, 0x00});
  bit::packer whole(words.get(), 8);
  EXPECT_EQ(whole.extract(32), 0x12345678u);  // little-endian word
  EXPECT_EQ(whole.extract(8), 0xF5u);

  bit::packer straddle(words.get(), 8);
  straddle.extract(30);
  // 2 bits from the first word (0b00) and 3 from the next (0b101).
  EXPECT_EQ(straddle.extract(5), 0b10100u);
  EXPECT_EQ(straddle.position(), 35u);
}

// Checks extract against the bit-by-bit writer. The 7-bit lead-in puts field i at bit 7 + i *
// bits, so even the 8-, 16- and 32-bit fields cross byte boundaries, and each 32-bit field is
// split over two words.
TEST(BitPacker, RoundTripsEveryWidthAtEveryOffset) {
  std::mt19937_64 rng(13);
  for (int bits = 1; bits <= 32; ++bits) {
    BitWriter w;
    std::vector<uint32_t> values;
    w.put(rng() & 0x7F, 7);  // start off a byte and word boundary
    for (int i = 0; i < 100; ++i) {
      // Width 32 needs its own mask, because shifting a 32-bit 1 by 32 is undefined.
      uint32_t v = uint32_t(rng()) & (bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
      values.push_back(v);
      w.put(v, bits);
    }
    auto in = Exact(w.bytes());
    bit::packer p(in.get(), w.bytes().size());
    p.extract(7);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(p.extract(bits), values[i]) << bits << " bits, field " << i;
  }
}

TEST(BitPacker, NeverReadsPastItsInput) {
  // 5 bytes: the second word is only one byte long; what lies beyond reads as 0.
  auto in = Exact({0xFF, 0xFF, 0xFF, 0xFF, 0x81});
  bit::packer p(in.get(), 5);
  EXPECT_EQ(p.extract(32), 0xFFFFFFFFu);
  EXPECT_EQ(p.extract(32), 0x81u);
  EXPECT_EQ(p.extract(32), 0u);
  // With a size of 0 the pointer is valid but nothing may be taken from it, so the result must be
  // 0 and not the 0xFF bytes that lie there.
  bit::packer empty(in.get(), 0);
  EXPECT_EQ(empty.extract(17), 0u);
}

// Sizes round up to whole bytes: three 3-bit fields are 9 bits, so 2 bytes. With a stride, the gap
// after the last field does not count: two 10-bit fields 20 bits apart end at bit 30, so 4 bytes
// and not 5.
TEST(Cbr, RequiredBytes) {
  EXPECT_EQ(bit::required_bytes(0, 12), 0u);
  EXPECT_EQ(bit::required_bytes(3, 3), 2u);
  EXPECT_EQ(bit::required_bytes(4, 32), 16u);
  EXPECT_EQ(bit::required_bytes(2, 10, 20), 4u);  // fields at bits 0 and 20
  EXPECT_EQ(bit::required_bytes(0xFFFFFFFFu, 32), 0x3FFFFFFFCull);  // no 32-bit overflow
}

TEST(Cbr, Decompress3ReproducesBytesAndEnds) {
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = uint8_t(i);
  auto in = Exact(bytes);
  std::vector<float> out(256);
  CBR c;
  c.dst = out.data();
  c.src = in.get();
  c.src_size = bytes.size();
  c.dst_stride = sizeof(float);
  c.count = 256;
  // With 8 bits over 0 to 255 one code step is worth exactly 1, so each output should equal its
  // source byte. The tolerance scales with i, which demands an exact 0 for the first one.
  c.bits = 8;
  c.min = 0;
  c.max = 255;
  ASSERT_TRUE(c.decompress3());
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(out[i], float(i), 1e-4f * i) << i;

  // The same codes over a new range: code 0 must land on min and code 255 on max.
  c.min = -1;
  c.max = 1;
  ASSERT_TRUE(c.decompress3());
  EXPECT_EQ(out[0], -1.f);
  EXPECT_NEAR(out[255], 1.f, 1e-6f);
}

TEST(Cbr, Decompress3StridedOutput) {
  auto in = Exact({0x10, 0x32});  // 4-bit fields 0, 1, 2, 3
  float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  CBR c;
  c.dst = out;
  c.src = in.get();
  c.src_size = 2;
  // dst_stride is in bytes, so two floats' worth writes every other element; the 9s in between
  // show any stray write.
  c.dst_stride = 2 * sizeof(float);
  c.count = 4;
  c.bits = 4;
  c.min = 0;
  c.max = 15;
  ASSERT_TRUE(c.decompress3());
  EXPECT_FLOAT_EQ(out[0], 0);
  EXPECT_FLOAT_EQ(out[2], 1);
  EXPECT_FLOAT_EQ(out[4], 2);
  EXPECT_FLOAT_EQ(out[6], 3);
  EXPECT_EQ(out[1], 9);  // untouched between the strides
}

// Pairs of 11-bit x and y fields share one stream, 22 bits from one x to the next. The x fields
// are decoded from the start of the stream, the y fields from a copy that begins 11 bits later.
TEST(Cbr, Decompress2SeparatesInterleavedFields) {
  const int bits = 11;
  BitWriter w;
  std::vector<uint32_t> xs, ys;
  for (uint32_t i = 0; i < 20; ++i) {
    xs.push_back((i * 97) & 0x7FF);
    ys.push_back((2047 - i * 31) & 0x7FF);
    w.put(xs.back(), bits);
    w.put(ys.back(), bits);
  }
  const std::vector<uint8_t>& bytes = w.bytes();
  auto in = Exact(bytes);
  std::vector<double> x(20), y(20);
  CBR c;
  c.src_stride = 2 * bits;
  c.dst_stride = sizeof(double);
  c.count = 20;
  c.bits = bits;
  c.min = -10;
  c.max = 10;
  c.dst = x.data();
  c.src = in.get();
  c.src_size = bytes.size();
  ASSERT_TRUE((c.decompress2<double, unsigned>()));
  // Started at bit `bits`: the y fields.
  BitWriter shifted;
  // src is a byte pointer and cannot point at bit 11, so the stream is packed again without its
  // first 11 bits.
  for (size_t i = bits; i < bytes.size() * 8; ++i) shifted.put((bytes[i / 8] >> (i % 8)) & 1, 1);
  auto in_y = Exact(shifted.bytes());
  c.dst = y.data();
  c.src = in_y.get();
  // The last y field starts at bit 19 * 22 = 418 and ends at 429, so 54 bytes are enough.
  c.src_size = bit::required_bytes(20, bits, 2 * bits);
  ASSERT_LE(c.src_size, shifted.bytes().size());
  ASSERT_TRUE((c.decompress2<double, unsigned>()));
  for (int i = 0; i < 20; ++i) {
    EXPECT_DOUBLE_EQ(x[i], -10 + (1.0 / 2047) * xs[i] * 20) << i;
    EXPECT_DOUBLE_EQ(y[i], -10 + (1.0 / 2047) * ys[i] * 20) << i;
  }
}

// The top code must give max with no rounding error, hence EXPECT_EQ on doubles; the second field,
// all zeros, must give min just as exactly.
TEST(Cbr, ThirtyTwoBitAllOnesGivesMaxExactly) {
  auto in = Exact({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  for (double max : {1.0, 255.0, 6372795.0, 1e-3}) {
    double out[2];
    CBR c;
    c.dst = out;
    c.src = in.get();
    c.src_size = 8;
    c.dst_stride = sizeof(double);
    // src_stride counts bits, while dst_stride counts bytes.
    c.src_stride = 32;
    c.count = 2;
    c.bits = 32;
    c.min = -max;
    c.max = max;
    ASSERT_TRUE((c.decompress2<double, unsigned>()));
    EXPECT_EQ(out[0], max);
    EXPECT_EQ(out[1], -max);
  }
}

TEST(Cbr, RejectsShortStreamsAndBadWidths) {
  auto in = Exact({1, 2, 3});
  float out[16];
  CBR c;
  c.dst = out;
  c.src = in.get();
  c.src_size = 3;
  c.dst_stride = sizeof(float);
  c.count = 4;
  c.bits = 7;  // 28 bits: 4 bytes needed
  c.min = 0;
  c.max = 1;
  EXPECT_FALSE(c.decompress3());
  EXPECT_FALSE((c.decompress2<double, unsigned>()));
  c.count = 3;  // 21 bits fit
  EXPECT_TRUE(c.decompress3());
  // Three fields of width 0 take up no input at all, so it is the width itself that must be
  // refused here.
  c.bits = 0;
  EXPECT_FALSE(c.decompress3());
  c.bits = 33;
  EXPECT_FALSE(c.decompress3());
}

}  // namespace
