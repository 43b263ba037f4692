#include "framework/core/test/test.peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace test {
namespace {

void Missing(const std::string& what) {
  const std::string text = "missing test peer: " + what + " (bash scripts/install-deps.sh --test installs it)";
  fprintf(stderr, "%s\n", text.c_str());
  ADD_FAILURE() << text;
}

}  // namespace

std::string RequirePeer(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (access(name.c_str(), X_OK) == 0) return name;
    Missing(name);
    return "";
  }
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  Missing(name + " (not found in PATH)");
  return "";
}

std::string RequirePython(const std::string& modules) {
  const std::string python = RequirePeer("/usr/bin/python3");
  if (python.empty() || modules.empty()) return python;
  std::istringstream names(modules);
  std::string module;
  bool all = true;
  while (names >> module) {
    const std::string command = python + " -c 'import " + module + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      Missing("Python module " + module);
      all = false;
    }
  }
  return all ? python : "";
}

bool RequirePeerFile(const std::string& path, const std::string& package) {
  if (access(path.c_str(), R_OK) == 0) return true;
  Missing(path + " (from the Debian package " + package + ")");
  return false;
}

}  // namespace test
