#pragma once
// The committed image fixtures (made by fixtures/make.fixtures.sh with
// independent tools) and a reader of their PPM/PGM references.
#include <string>
#include <vector>

namespace imagetest {

std::string FixturePath(const std::string& name);
std::string ReadFixture(const std::string& name);

// A binary PPM (P6) or PGM (P5) with maxval 255: rows top first, packed.
struct Pnm {
  unsigned width = 0, height = 0, channels = 0;
  std::vector<unsigned char> pixels;
  const unsigned char* at(unsigned x, unsigned y) const { return &pixels[(y * width + x) * channels]; }
};
Pnm ReadPnm(const std::string& name);

}  // namespace imagetest
