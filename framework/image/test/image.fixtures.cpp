/*
 * Reads committed fixture files whole and parses the PNM references that decoded images are
 * compared with. A missing, unexpected or short file throws, so a broken fixture is not mistaken
 * for a decoder's result.
 */
#include "framework/image/test/image.fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace imagetest {

std::string FixturePath(const std::string& name) { return std::string(QM_IMAGE_FIXTURES) + "/" + name; }

std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Pnm ReadPnm(const std::string& name) {
  std::istringstream in(ReadFixture(name));
  std::string magic;
  unsigned maxval = 0;
  Pnm pnm;
  in >> magic >> pnm.width >> pnm.height >> maxval;
  in.get();  // the one white-space byte before the pixels
  // This also catches a header that fails to parse, as maxval is then not 255, before the sizes
  // are used to allocate.
  if ((magic != "P6" && magic != "P5") || maxval != 255) throw std::runtime_error("unexpected PNM " + name);
  pnm.channels = magic == "P6" ? 3 : 1;
  pnm.pixels.resize(size_t{pnm.width} * pnm.height * pnm.channels);
  in.read(reinterpret_cast<char*>(pnm.pixels.data()), static_cast<std::streamsize>(pnm.pixels.size()));
  if (!in) throw std::runtime_error("short PNM " + name);
  return pnm;
}

}  // namespace imagetest
