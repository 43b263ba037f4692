#pragma once
// Reads a configuration file into a map of settings. "$(NAME)" in a value is
// replaced by the setting NAME read earlier, else the non-empty global NAME,
// else the environment variable NAME, else nothing.
#include "framework/generic/containers.h"

namespace core {

// True when the file was read; otherwise a warning is logged and `settings`
// is left as it was.
bool LoadIni(qm::map<qm::string, qm::string>& settings, const qm::string& path);

// Substitutions allowed in one value before expansion stops (a value whose
// replacement brings back its own reference would never end).
constexpr int kMaxIniSubstitutions = 64;

// Longest value expansion may produce. Each setting can repeat earlier ones,
// so without a bound a few lines of a file grow a value exponentially.
constexpr size_t kMaxIniValueLength = 8192;

}  // namespace core
