// The browser of --browser, stood in for by a script that writes down what
// it was given: only an http: address reaches it, as its one argument in
// the parser's form, and every command started is reaped once it ends; a
// process that can make no thread to reap one starts none.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/threads.refused.h"
#include "framework/pinwheel/platform/browser.open.h"

namespace {

// This process's children, each as its state letter ('Z' for a zombie).
std::string ChildStates() {
  std::string states;
  DIR* proc = opendir("/proc");
  if (!proc) return "?";
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // "pid (name) S ppid ...": the name may hold anything, up to the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    long ppid = 0;
    if (fields >> state >> ppid && ppid == long(getpid())) states += state;
  }
  closedir(proc);
  return states;
}

// A browser that writes its arguments' count and first one to `opened`.
std::string RecordingBrowser(const filetest::TempDir& dir, const std::string& opened) {
  const std::string browser = dir / "browser";
  filetest::WriteFile(browser, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >>'" + opened + "'\n");
  EXPECT_EQ(chmod(browser.c_str(), 0755), 0);
  return browser;
}

TEST(Browser, OnlyAnHttpAddressReachesItAndItIsReaped) {
  filetest::TempDir dir;
  const std::string opened = dir / "opened";
  const std::string browser = RecordingBrowser(dir, opened);

  const char* refused[] = {"--an-option", "-", "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x",
                           "https://h/", "mailto:a@h", "http://", ""};
  for (const char* address : refused) {
    std::string why;
    EXPECT_FALSE(platform::OpenInBrowser(browser, address, &why)) << address;
    EXPECT_FALSE(why.empty()) << address;
  }
  std::string why;
  EXPECT_FALSE(platform::OpenInBrowser(dir / "no-such-browser", "http://h/", &why));
  EXPECT_NE(why.find("cannot run the browser"), std::string::npos) << why;

  ASSERT_TRUE(platform::OpenInBrowser(browser, " HTTP://H:80/a b?q=1 ", &why)) << why;
  // Once every command started has ended and been reaped, what the browser
  // was given is all there is.
  const auto start = std::chrono::steady_clock::now();
  std::string states = ChildStates();
  while (!states.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    states = ChildStates();
  }
  EXPECT_EQ(states, "") << "children left (Z: a zombie)";
  EXPECT_EQ(filetest::ReadFile(opened), "1|http://h/a%20b?q=1\n");
}

// With no thread to be had (a user's process limit, say) the application
// goes on, says why, and has started no browser that nothing would reap.
TEST(Browser, NoThreadToReapItStartsNoBrowser) {
  filetest::TempDir dir;
  const std::string opened = dir / "opened";
  const std::string browser = RecordingBrowser(dir, opened);
  std::string why;
  ASSERT_TRUE(test::RefuseNewThreads(&why)) << why;
  EXPECT_FALSE(platform::OpenInBrowser(browser, "http://h/", &why));
  EXPECT_EQ(why, "cannot run the browser " + browser + ": no thread to wait for it (Resource temporarily unavailable)");
  EXPECT_EQ(ChildStates(), "") << "a browser was started";
  EXPECT_NE(access(opened.c_str(), F_OK), 0) << "a browser was started";
}

}  // namespace
