#pragma once
// A resolver for tests that asks the test's own name server
// (test::NameServer) and reads a resolv.conf and a hosts file of the
// test's own, so the machine's search list, time-outs and hosts play no
// part: the hosts file first (localhost), then the server, which c-ares
// is pointed at by its address and port. The files stay while the fixture
// does; each lookup reads them again once they change. The resolver's
// lines for standard error are kept (Said).
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/name.server.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"

namespace pagetest {

class TestResolver {
 public:
  // `options`: resolv.conf's lines besides its server ("search ...",
  // "options ..."); by default the search domain "search.test" (not the
  // machine's) and the longest tries there are (the resolver would give
  // up after a quarter of an hour, past any case's guard), so a lookup
  // ends only as its asker says.
  explicit TestResolver(const test::NameServer& server,
                        const std::string& options = "search search.test\noptions timeout:30 attempts:5\n",
                        const char* lookups = "fb") {
    filetest::WriteFile(m_dir / "resolv.conf", "nameserver 127.0.0.1\n" + options);
    filetest::WriteFile(m_dir / "hosts", "127.0.0.1 localhost\n");
    m_servers.resolv_conf = m_dir / "resolv.conf";
    m_servers.hosts = m_dir / "hosts";
    m_servers.servers = server.Address();
    m_servers.lookups = lookups;
    // Shared: a resolver may outlive the fixture.
    m_servers.say = [said = m_said](std::string_view line) {
      std::lock_guard<std::mutex> hold(said->lock);
      said->lines.emplace_back(line);
    };
  }
  std::shared_ptr<page::Names> Names(double keep_seconds = page::kKeepSeconds,
                                     double keep_failed_seconds = page::kKeepFailedSeconds) const {
    page::NameServers servers = m_servers;
    servers.keep_seconds = keep_seconds;
    servers.keep_failed_seconds = keep_failed_seconds;
    return std::make_shared<page::Names>(servers);
  }
  // The fixture's own files and folder, to be written or put aside.
  std::string File(const char* name) const { return m_dir / name; }
  // Where the resolvers made from now on read, and which servers they are
  // given.
  page::NameServers& Servers() { return m_servers; }
  // The lines said so far.
  std::vector<std::string> Said() const {
    std::lock_guard<std::mutex> hold(m_said->lock);
    return m_said->lines;
  }

 private:
  filetest::TempDir m_dir;
  page::NameServers m_servers;
  struct SaidLines {
    std::mutex lock;
    std::vector<std::string> lines;
  };
  std::shared_ptr<SaidLines> m_said = std::make_shared<SaidLines>();
};

}  // namespace pagetest
