/*
 * Builds one small pack in memory for the pack tests, and patches or reads integers at byte
 * offsets in it. Text and versions are computed from file and node id, so a test can recompute
 * what a read must return.
 */
#include "quillmoor/base/test/pack.fixture.h"

namespace packtest {

std::string Payload(unsigned file, uint64_t id) {
  std::string text = std::to_string(file) + ":" + std::to_string(id);
  // Node 5 of file 0 gives "0:5abcde", 8 bytes; node 21 adds no letters, as 21 % 7 is 0.
  for (uint64_t i = 0; i < id % 7; ++i) text += char('a' + i);
  return text;
}

TileHeader VersionHeader(uint32_t version) {
  TileHeader h;
  h.SetVersion(version);
  return h;
}

void FillSample(pack::PackWriter& w) {
  core::Date date;
  date.year = 2026;
  date.month = 12;
  date.day_of_month = 12;
  // The order of these calls must match kAlpha, kBeta and kHeaderFile, which the chunks below use
  // as file indexes.
  w.AddFile("alpha", pack::kPackImagery, date);
  w.AddFile("beta", pack::kPackImagery, date);
  std::string header = "layer header";
  TileHeader h = VersionHeader(9);
  w.AddFile("layer", pack::kPackLayer, date, &h, header.data(), uint32_t(header.size()));
  for (uint64_t id : {0, 1, 2, 5, 6, 21}) {
    std::string p = Payload(kAlpha, id);
    w.AddChunk(kAlpha, id, VersionHeader(uint32_t(100 + id)), p.data(), uint32_t(p.size()));
  }
  for (uint64_t id : {0, 1, 5}) {
    std::string p = Payload(kBeta, id);
    w.AddChunk(kBeta, id, VersionHeader(uint32_t(200 + id)), p.data(), uint32_t(p.size()));
  }
}

std::vector<unsigned char> SampleBytes() {
  pack::PackWriter w;
  FillSample(w);
  qm::vector<unsigned char> bytes;
  w.Build(bytes);
  return bytes;
}

// The caller keeps at + 2 within the buffer, since operator[] checks no bounds.
void Poke16(std::vector<unsigned char>& b, size_t at, uint16_t v) {
  for (int i = 0; i < 2; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Poke32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Poke64(std::vector<unsigned char>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint64_t Peek64(const std::vector<unsigned char>& b, size_t at) {
  uint64_t v = 0;
  // Widened before the shift, because a byte promotes to int, too narrow for shifts up to 56.
  for (int i = 0; i < 8; ++i) v |= uint64_t(b[at + i]) << (8 * i);
  return v;
}

}  // namespace packtest
