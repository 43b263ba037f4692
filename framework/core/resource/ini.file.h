#pragma once
// The one place that talks to iniparser. Its messages (syntax errors name the
// file and line) go to the log.
#include <utility>

#include "framework/generic/containers.h"

namespace core {

struct IniEntry {
  qm::string key;  // "section:key", lower-cased by the library; sections have no ":"
  qm::string value;
  bool hasValue;  // false for sections
};

// Every entry of the file in the library's order. False, with the reason and
// the file's name (and line) logged, when the file is missing or no regular
// file, or has a syntax error or an over-long line anywhere (the library
// rejects the whole file).
bool ReadIniFile(const qm::string& path, qm::vector<IniEntry>& entries);

}  // namespace core
