// The first-run unpack on arbitrary archive bytes into a fresh home: nothing
// may be written outside the home's Documents, and the marker only when
// every entry came out.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/pinwheel/shell/first.run.h"

namespace {

// True when everything below `folder` lies in the bundle or the Documents.
bool OnlyInside(const std::string& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string p = e.path().string();
    if (p == folder + "/bundle" || p == folder + "/home" || p == folder + "/home/Documents") continue;
    if (p.rfind(folder + "/bundle/", 0) != 0 && p.rfind(folder + "/home/Documents/", 0) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzz::MakeTempFolder("first-run-");
  static unsigned run = 0;
  const std::string folder = root + "/" + std::to_string(run++);
  mkdir(folder.c_str(), 0700);
  mkdir((folder + "/bundle").c_str(), 0700);
  FILE* f = std::fopen((folder + "/bundle/init_app_data.zip").c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string error;
  const bool ok = shell::UnpackDataFilesIfNeeded(folder + "/bundle", folder + "/home", false, error);
  struct stat st;
  const bool marker = stat((folder + "/home/Documents/initialized.bin").c_str(), &st) == 0;
  if (marker != ok) abort();
  if (!OnlyInside(folder)) abort();
  std::filesystem::remove_all(folder);
  return 0;
}
