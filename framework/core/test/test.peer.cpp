/*
 * Finds the outside programs, Python modules and files a test depends on, and runs shell commands
 * for it. The Require functions share one way to fail: Missing reports the peer, then the caller
 * gets an empty string or false. That failure doesn't stop the test, so the caller has to check
 * the result before going on.
 */
#include "framework/core/test/test.peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace test {
namespace {

void Missing(const std::string& what) {
  const std::string text = "missing test peer: " + what + " (bash scripts/install-deps.sh --test installs it)";
  fprintf(stderr, "%s\n", text.c_str());
  ADD_FAILURE() << text;
}

// Every executable `name` in the folders of PATH, in order.
std::vector<std::string> FindInPath(const std::string& name) {
  std::vector<std::string> found;
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH stands for the current folder: "/a::/b" looks in /a, then ".", then
    // /b.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) found.push_back(candidate);
  }
  return found;
}

}  // namespace

std::string RequirePeer(const std::string& name) {
  // A name with a slash is taken as a path, relative or absolute, and PATH isn't searched.
  if (name.find('/') != std::string::npos) {
    if (access(name.c_str(), X_OK) == 0) return name;
    Missing(name);
    return "";
  }
  const std::vector<std::string> found = FindInPath(name);
  if (!found.empty()) return found.front();
  Missing(name + " (not found in PATH)");
  return "";
}

std::string RequirePython(const std::string& modules) {
  const std::vector<std::string> pythons = FindInPath("python3");
  if (pythons.empty()) {
    Missing("python3 (not found in PATH)");
    return "";
  }
  std::istringstream names(modules);
  std::string imports, module;
  while (names >> module) imports += (imports.empty() ? "" : ", ") + module;
  if (imports.empty()) return pythons.front();
  for (const std::string& python : pythons) {
    // "a b" becomes "import a, b", which exits with 0 only if every import succeeds.
    const std::string command = python + " -c 'import " + imports + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0) return python;
  }
  Missing("Python modules " + imports + " (no python3 in PATH imports them)");
  return "";
}

bool RequirePeerFile(const std::string& path, const std::string& package) {
  if (access(path.c_str(), R_OK) == 0) return true;
  Missing(path + " (from the Debian package " + package + ")");
  return false;
}

std::string RunPeer(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char chunk[65536];
  // Read to the end before closing, as a command that fills the pipe would otherwise block or be
  // cut off.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  // This is a wait status, not the bare exit code: on Linux an exit code of 3 arrives as 768, and
  // WEXITSTATUS extracts it.
  status = pclose(pipe);
  return output;
}

}  // namespace test
