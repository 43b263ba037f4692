#pragma once
// A private folder for a fuzz target's files, made once per process below
// TMPDIR (else /tmp), so the fuzzing script keeps every run's files in its
// own folder. Aborts when the folder cannot be made.
#include <stdlib.h>

#include <string>

namespace fuzz {

inline std::string MakeTempFolder(const char* prefix) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (!mkdtemp(&pattern[0])) abort();
  return pattern;
}

}  // namespace fuzz
