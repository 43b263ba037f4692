#pragma once
// A resolver for tests that asks the test's own name server
// (test::NameServer) and reads a resolv.conf of the test's own, so the
// machine's search list and time-outs play no part: the hosts file first
// (localhost), then the server, which c-ares is pointed at by its address
// and port. The file stays while the fixture does; every lookup reads it.
#include <memory>
#include <string>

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
    m_servers.resolv_conf = m_dir / "resolv.conf";
    m_servers.servers = server.Address();
    m_servers.lookups = lookups;
  }
  std::shared_ptr<page::Names> Names(double keep_seconds = page::kKeepSeconds,
                                     double keep_failed_seconds = page::kKeepFailedSeconds) const {
    page::NameServers servers = m_servers;
    servers.keep_seconds = keep_seconds;
    servers.keep_failed_seconds = keep_failed_seconds;
    return std::make_shared<page::Names>(servers);
  }

 private:
  filetest::TempDir m_dir;
  page::NameServers m_servers;
};

}  // namespace pagetest
