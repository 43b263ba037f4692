/*
 * Runs outside programs and reads back what the world builder produced, so tests can compare it
 * with results from independent tools. BuildWorld, DecodeWithDjpeg and DumpWithNcdump all go
 * through Shell, which captures a command's text and exit status; the two decoders then parse that
 * text. ReadPackTile goes through PackReader instead. Failures are recorded with EXPECT, which
 * doesn't end the test, so callers may still receive an empty or partial result.
 */
#include "tools/worldbuilder/test/world.test.util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "framework/core/test/test.peer.h"
#include "quillmoor/base/pack/pack.reader.h"

namespace worldtest {

// The path is returned even when the file is missing, since ASSERT can't be used in a function
// that returns a value.
std::string Source(const std::string& package, const std::string& file) {
  std::string path = std::string(QM_SOURCE_CACHE_DIR) + "/" + package + "/" + file;
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path << " is missing: run bash scripts/fetch-sources.sh";
  return path;
}

int Shell(const std::string& command, std::string* out) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  // Appended by count, not as a C string, so zero bytes in djpeg's binary output survive.
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (out) *out = text;
  // A command ended by a signal gives -1, the same as a pipe that could not be opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BuildWorld(const std::string& sources, const std::string& bundle, std::string* log) {
  return Shell(std::string(QM_WORLD_BUILDER) + " --sources '" + sources + "' --manifest " + QM_WORLD_DIR +
                   "/sources.manifest --credits " + QM_REPO_DIR + "/data/CREDITS --out '" + bundle + "'",
               log);
}

std::string ReadPackTile(const std::string& bundle, const std::string& map, uint64_t id, TileHeaderBytes* header) {
  pack::PackReader reader;
  EXPECT_TRUE(reader.Open(bundle + "/packs/world.qmp"));
  int file = reader.FindFile(map, pack::kPackImagery);
  EXPECT_GE(file, 0) << map;
  // Must come before the cast below, which would turn a negative index into a huge one.
  if (file < 0) return "";
  pack::PackReader::ChunkInfo chunk = reader.FindDataChunk(id, unsigned(file));
  const pack::PackDataHeader* info = reader.GetDataChunkInfo(chunk);
  if (!info) return "";
  std::string bytes(info->size, '\0');
  TileHeader tile_header;
  EXPECT_TRUE(reader.ReadDataChunk(&tile_header, &bytes[0], chunk, 0, info->size));
  if (header) header->child_mask = tile_header.GetChildMask();
  return bytes;
}

Rgb8 DecodeWithDjpeg(const std::string& path) {
  Rgb8 image;
  std::string djpeg = test::RequirePeer("djpeg");
  if (djpeg.empty()) return image;
  std::string ppm;
  EXPECT_EQ(Shell(djpeg + " -ppm '" + path + "'", &ppm), 0);
  // "P6\n<w> <h>\n255\n" then the pixels.
  std::istringstream head(ppm);
  std::string magic;
  unsigned maxval = 0;
  head >> magic >> image.width >> image.height >> maxval;
  // The stream stops right after the maximum value, and one whitespace byte precedes the pixels.
  // For "P6\n2 1\n255\n" it stands at 10, so the pixels start at 11.
  size_t start = size_t(head.tellg()) + 1;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255u);
  EXPECT_EQ(ppm.size() - start, size_t(image.width) * image.height * 3);
  image.pixels.assign(ppm.begin() + start, ppm.end());
  return image;
}

std::vector<double> DumpWithNcdump(const std::string& path, const std::string& variable) {
  std::vector<double> values;
  std::string ncdump = test::RequirePeer("ncdump");
  if (ncdump.empty()) return values;
  std::string text;
  // 9 and 17 significant digits are enough to restore a float and a double exactly.
  EXPECT_EQ(Shell(ncdump + " -p 9,17 -v " + variable + " '" + path + "'", &text), 0);
  // The data section: "<variable> = v, v, ... ;".
  size_t at = text.find("\n " + variable + " =");
  EXPECT_NE(at, std::string::npos) << text.substr(0, 400);
  if (at == std::string::npos) return values;
  at = text.find('=', at) + 1;
  size_t end = text.find(';', at);
  std::string numbers = text.substr(at, end - at);
  for (char& c : numbers)
    if (c == ',') c = ' ';
  std::istringstream in(numbers);
  // Reading ends at the first token that is not a number.
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

}  // namespace worldtest
