#include "framework/pinwheel/platform/browser.open.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "framework/pinwheel/platform/web.view.h"

extern char** environ;

namespace platform {

bool OpenInBrowser(const std::string& command, const std::string& address, std::string* why) {
  std::string href;
  if (!HttpAddress(address, &href, why)) return false;
  pid_t pid;
  const char* args[] = {command.c_str(), href.c_str(), nullptr};
  const int error = posix_spawnp(&pid, command.c_str(), nullptr, nullptr, const_cast<char* const*>(args), environ);
  if (error != 0) {
    *why = "cannot run the browser " + command + ": " + std::strerror(error);
    return false;
  }
  // The browser may run for as long as the user keeps it: its end is waited
  // for beside the frame loop, never in it.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
