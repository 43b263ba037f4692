#include "framework/pinwheel/platform/browser.open.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "framework/pinwheel/platform/web.view.h"

extern char** environ;

namespace platform {

bool OpenInBrowser(const std::string& command, const std::string& address, std::string* why) {
  std::string href;
  if (!HttpAddress(address, &href, why)) return false;
  // The browser may run for as long as the user keeps it: its end is waited
  // for beside the frame loop, never in it. The waiting thread comes first:
  // when none can be made, no browser is started that nothing would reap.
  std::promise<pid_t> started;
  std::future<pid_t> child = started.get_future();
  try {
    std::thread([child = std::move(child)]() mutable {
      const pid_t pid = child.get();
      while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    *why = "cannot run the browser " + command + ": no thread to wait for it (" + e.what() + ")";
    return false;
  }
  pid_t pid = -1;
  const char* args[] = {command.c_str(), href.c_str(), nullptr};
  const int error = posix_spawnp(&pid, command.c_str(), nullptr, nullptr, const_cast<char* const*>(args), environ);
  started.set_value(error == 0 ? pid : -1);
  if (error != 0) {
    *why = "cannot run the browser " + command + ": " + std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace platform
