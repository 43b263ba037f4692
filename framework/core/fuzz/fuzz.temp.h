#pragma once
// A private folder for a fuzz target's files, made once per process below
// TMPDIR (else /tmp), so the fuzzing script keeps every run's files in its
// own folder. Aborts when the folder cannot be made. WriteFile puts a part of
// the input into one of its files.
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fuzz {

inline std::string MakeTempFolder(const char* prefix) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (!mkdtemp(&pattern[0])) abort();
  return pattern;
}

inline void WriteFile(const std::string& path, const unsigned char* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

}  // namespace fuzz
