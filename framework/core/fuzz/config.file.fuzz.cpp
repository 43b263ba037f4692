// Feeds arbitrary bytes to the configuration reader as a file of its own
// below TMPDIR; every setting it keeps must stay of modest size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/core/resource/load.ini.h"

namespace {

const std::string& IniPath() {
  static const std::string path = fuzz::MakeTempFolder("qminifuzz") + "/config.ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(IniPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  qm::map<qm::string, qm::string> settings;
  core::LoadIni(settings, IniPath());
  for (const auto& s : settings) {
    if (s.second.size() > core::kMaxIniValueLength) abort();
  }
  return 0;
}
