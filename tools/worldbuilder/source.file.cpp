/*
 * Loads a whole file into memory, taking its length from a seek to the end before sizing the
 * buffer, and starts each error text with the path.
 */
#include "tools/worldbuilder/source.file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace world {

bool ReadSourceFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno) + "; run bash scripts/fetch-sources.sh";
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // ftell gives -1 on failure; that must stop here, before the cast to size_t turns it into a huge
  // length.
  if (size < 0 || size > (512L << 20)) {
    std::fclose(f);
    error = path + ": size " + std::to_string(size) + " (expected at most 512 MiB)";
    return false;
  }
  bytes.resize(size_t(size));
  bool ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) error = path + ": could not be read";
  return ok;
}

}  // namespace world
