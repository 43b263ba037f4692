// End to end: the threaded manager fetches files from a real nginx that the
// fixture runs unprivileged on a loopback port from a throw-away config.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "framework/core/http/http.manager.h"
#include "framework/core/http/url.h"
#include "framework/core/system/date.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/scripted.server.h"

namespace {

const char* kNginx = "/usr/sbin/nginx";

struct Nginx : testing::Test {
  void SetUp() override {
    if (access(kNginx, X_OK) != 0) GTEST_SKIP() << "nginx binary missing at " << kNginx << ": end-to-end HTTP test skipped";
    core::Timer::Initialize();
    char tmpl[] = "/tmp/qm-nginx-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    mkdir((dir + "/www").c_str(), 0755);
    mkdir((dir + "/tmp").c_str(), 0755);
    port = test::UnusedPort();
    std::ofstream conf(dir + "/nginx.conf");
    conf << "daemon off; master_process off; worker_processes 1; pid " << dir << "/nginx.pid; error_log " << dir
         << "/error.log;\nevents { worker_connections 256; }\nhttp { access_log off; client_body_temp_path " << dir
         << "/tmp; proxy_temp_path " << dir << "/tmp; fastcgi_temp_path " << dir << "/tmp; uwsgi_temp_path " << dir
         << "/tmp; scgi_temp_path " << dir << "/tmp;\n keepalive_requests 1000; server { listen 127.0.0.1:" << port
         << "; root " << dir << "/www; } }\n";
    conf.close();
  }
  void Launch() {
    pid = fork();
    if (pid == 0) {
      execl(kNginx, kNginx, "-c", (dir + "/nginx.conf").c_str(), "-p", dir.c_str(), "-e", (dir + "/error.log").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait (bounded) until it accepts connections.
    for (int i = 0; i < 500; ++i) {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
      close(s);
      if (up) return;
      usleep(10000);
    }
    FAIL() << "nginx did not start";
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string dir;
  unsigned port = 0;
  pid_t pid = -1;
};

TEST_F(Nginx, ThreadedManagerFetchesFilesByteIdentical) {
  const int kFiles = 300;
  std::vector<std::string> contents(kFiles);
  std::mt19937 random(7);
  for (int i = 0; i < kFiles; ++i) {
    contents[i].resize(random() % 20000 + (i % 10 == 0 ? 0 : 1));
    for (char& c : contents[i]) c = static_cast<char>(random());
    std::ofstream(dir + "/www/f" + std::to_string(i), std::ios::binary) << contents[i];
  }
  Launch();
  http::HttpManager manager;
  core::EventSync finished;
  manager.finish_event = &finished;
  manager.keepalive_max = 50;
  manager.Initialize(0, 4, 16, 0xFFFFFFFFu);
  std::string base = "127.0.0.1:" + std::to_string(port) + "/f";
  std::vector<http::Request*> inFlight;
  std::vector<int> ids;
  int next = 0, done = 0;
  for (int round = 0; round < 100000 && done < kFiles; ++round) {
    http::Request* r = nullptr;
    while (next < kFiles && manager.Get(r, (base + std::to_string(next)).c_str(), 5, nullptr, nullptr, nullptr,
                                        http::no_range, core::Date::invalid) == 0) {
      inFlight.push_back(r);
      ids.push_back(next++);
    }
    finished.WaitMSec(20);
    for (size_t i = 0; i < inFlight.size();) {
      if (!http::IsFinal(inFlight[i]->GetState())) {
        ++i;
        continue;
      }
      http::Request* f = inFlight[i];
      EXPECT_EQ(f->GetState(), http::kComplete) << ids[i];
      EXPECT_EQ(f->status, 200) << ids[i];
      std::string body = f->buffer ? std::string(f->buffer->begin(), f->buffer->end()) : "";
      EXPECT_TRUE(body == contents[ids[i]]) << "file " << ids[i] << " differs";
      manager.Release(f);
      inFlight.erase(inFlight.begin() + i);
      ids.erase(ids.begin() + i);
      ++done;
    }
  }
  EXPECT_EQ(done, kFiles);
  manager.Shutdown();
}

http::Request* FetchOne(http::HttpManager& m, const std::string& url, core::Date date) {
  http::Request* r = nullptr;
  if (m.Get(r, url.c_str(), 5, nullptr, nullptr, nullptr, http::no_range, date) != 0) return nullptr;
  for (int i = 0; i < 5000 && !http::IsFinal(r->GetState()); ++i) core::Thread::Sleep(1);
  return r;
}

TEST_F(Nginx, IfModifiedSinceGives304AndMissingFile404) {
  std::ofstream(dir + "/www/tile", std::ios::binary) << "tile bytes";
  Launch();
  http::HttpManager manager;
  manager.Initialize(0, 4, 4, 0xFFFFFFFFu);
  std::string base = "127.0.0.1:" + std::to_string(port);
  http::Request* r = FetchOne(manager, base + "/tile", core::Date::invalid);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetState(), http::kComplete);
  std::string modified = r->GetHeaderField("Last-Modified");
  manager.Release(r);

  struct stat st;
  ASSERT_EQ(stat((dir + "/www/tile").c_str(), &st), 0);
  core::Date date = core::Date::FromFileTime(static_cast<uint64_t>(st.st_mtime));
  core::Date::SetDayOfWeek(date);
  EXPECT_EQ(modified, http::GetHttpTimeString(date));  // the same text the server writes
  r = FetchOne(manager, base + "/tile", date);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->status, 304);
  EXPECT_EQ(r->GetState(), http::kComplete);
  manager.Release(r);

  r = FetchOne(manager, base + "/missing", core::Date::invalid);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->GetState(), http::kFailed);
  manager.Release(r);
  manager.Shutdown();
}

}  // namespace
