// What the resolver reads: resolv.conf's lines and the environment's words
// (page.resolver.options.h), the hosts file (page.hosts.file.h), the test
// seam's list of servers (page.server.address.h), and the files
// themselves (page.resolver.files.h): a FIFO, a device, a folder or a file
// too big in their place is said once and taken as empty, never waited
// for, and a file is read again only once it changed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/page/app/page.hosts.file.h"
#include "framework/pinwheel/platform/page/app/page.resolver.files.h"
#include "framework/pinwheel/platform/page/app/page.resolver.options.h"
#include "framework/pinwheel/platform/page/app/page.server.address.h"
#include "framework/pinwheel/platform/page/test/not.regular.files.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

std::string Servers(const std::vector<page::ServerAddress>& servers) {
  std::string text;
  for (const page::ServerAddress& s : servers)
    text += (text.empty() ? "" : " ") + s.address.Text() + ":" + std::to_string(s.port);
  return text;
}

// resolv.conf as the system's resolver reads it: name servers (the first
// three that are addresses), the last search or domain line (its first
// six names), the last of each option within its bounds; what is not
// understood is passed over.
TEST(ResolverFiles, ResolvConfIsReadAsTheSystemReadsIt) {
  const std::string too_long = "search " + std::string(254, 'x') + " ok.example\n";
  const struct Case {
    const char* text;
    const char* servers;
    const char* search;
    int ndots, timeout_seconds, attempts;
  } cases[] = {
      {"", "", "", 1, 5, 2},
      {"nameserver 10.0.0.1\noptions timeout:1 attempts:3\n", "10.0.0.1:53", "", 1, 1, 3},
      {"options timeout:1\noptions rotate timeout:4\n", "", "", 1, 4, 2},
      {"  options\ttimeout:2 attempts:4", "", "", 1, 2, 4},
      {"options timeout:99 attempts:9 ndots:99\n", "", "", 15, 30, 5},
      {"options timeout:0 attempts:0 ndots:0\n", "", "", 0, 1, 1},
      {"options timeout: attempts:3x timeout:-1 timeout:99999999999999\n", "", "", 1, 30, 2},
      {"# options timeout:1\noptionsx timeout:1\nsearch options timeout:1\n", "", "options timeout:1", 1, 5, 2},
      {"nameserver 10.0.0.1\nnameserver fd00::1\nnameserver 10.0.0.3\nnameserver 10.0.0.4\n",
       "10.0.0.1:53 [fd00::1]:53 10.0.0.3:53", "", 1, 5, 2},
      {"nameserver 10.0.0.300\nnameserver ns.example\nnameserver fe80::1%eth0\nnameserver\nnameserver 10.1\n"
       "nameserver 10.0.0.2 trailing words\n",
       "10.0.0.2:53", "", 1, 5, 2},
      {"search a.example b.example.\ndomain c.example d.example\n", "", "c.example", 1, 5, 2},
      {"domain c.example\nsearch a.example b.example\n", "", "a.example b.example", 1, 5, 2},
      {"search a b c d e f g h\n", "", "a b c d e f", 1, 5, 2},
      {too_long.c_str(), "", "ok.example", 1, 5, 2},
      {"search a.example\r\nnameserver 10.0.0.1\r\n", "10.0.0.1:53", "a.example", 1, 5, 2},
  };
  for (const Case& c : cases) {
    const page::ResolverConfig config = page::ReadResolvConf(c.text);
    EXPECT_EQ(Servers(config.servers), c.servers) << c.text;
    EXPECT_EQ(Joined(config.search), c.search) << c.text;
    EXPECT_EQ(config.ndots, c.ndots) << c.text;
    EXPECT_EQ(config.timeout_seconds, c.timeout_seconds) << c.text;
    EXPECT_EQ(config.attempts, c.attempts) << c.text;
  }
}

// The hosts file: a name's first IPv4 line answers it, in any case and
// with or without its last dot; comments, IPv6 lines and lines that are
// not understood give nothing.
TEST(ResolverFiles, TheHostsFileGivesANamesFirstIpv4Address) {
  const page::HostsFile hosts(
      "127.0.0.1\tlocalhost loopback\n"
      "::1 localhost ip6-only\n"
      "# 10.0.0.9 commented\n"
      "10.0.0.1 first.example Alias # 10.0.0.8 after.comment\n"
      "10.0.0.2 first.example second.example\r\n"
      "10.0.0.300 bad.address\n"
      "banana named.banana\n"
      "10.0.0.3 " + std::string(254, 'x') + " short.enough\n"
      "10.0.0.4");
  const struct Case {
    const char* name;
    const char* address;  // "" for none
  } cases[] = {
      {"localhost", "127.0.0.1"}, {"LOOPBACK.", "127.0.0.1"},    {"ip6-only", ""},
      {"commented", ""},          {"first.example", "10.0.0.1"}, {"alias", "10.0.0.1"},
      {"after.comment", ""},      {"second.example", "10.0.0.2"}, {"bad.address", ""},
      {"named.banana", ""},       {"short.enough", "10.0.0.3"},  {"", ""},
      {".", ""},
  };
  for (const Case& c : cases) {
    const port::NetAddress found = hosts.Find(c.name);
    EXPECT_EQ(found.Valid() ? found.Text() : "", c.address) << c.name;
  }
  EXPECT_EQ(hosts.Names(), 6u);
}

// The test seam's list of servers: addresses with ports, or refused saying
// where and what was expected.
TEST(ResolverFiles, AServerListReadsOrSaysWhereItFails) {
  const struct Case {
    const char* text;
    const char* servers;  // as read, or
    const char* error;    // why not
  } cases[] = {
      {"127.0.0.1:5300", "127.0.0.1:5300", ""},
      {"127.0.0.1", "127.0.0.1:53", ""},
      {"127.0.0.1:5300,[::1]:5301,::1,[::2]", "127.0.0.1:5300 [::1]:5301 [::1]:53 [::2]:53", ""},
      {"127.0.0.1:5300 ", "", "at byte 14: expected ',' or the end, found \" \""},
      {" 127.0.0.1", "", "at byte 0: expected an IPv4 or IPv6 address, found \" 127.0.0.1\""},
      {"127.0.0.l:53", "", "at byte 0: expected an IPv4 or IPv6 address, found \"127.0.0.l:53\""},
      {"localhost:53", "", "at byte 0: expected an IPv4 or IPv6 address, found \"localhost:53\""},
      {"127.0.0.1:", "", "at byte 10: expected a port from 1 to 65535, found the end"},
      {"127.0.0.1:0", "", "at byte 10: expected a port from 1 to 65535, found \"0\""},
      {"127.0.0.1:65536", "", "at byte 10: expected a port from 1 to 65535, found \"65536\""},
      {"127.0.0.1:5300,", "", "at byte 15: expected an IPv4 or IPv6 address, found the end"},
      {"127.0.0.1;127.0.0.2", "", "at byte 0: expected an IPv4 or IPv6 address, found \"127.0.0.1;127.0.0.2\""},
      {"[127.0.0.1]:53", "", "at byte 1: expected an IPv6 address, found \"127.0.0.1]:53\""},
      {"[::1:53", "", "at byte 0: expected an IPv6 address in brackets, found \"[::1:53\""},
      {"127.0.0.1:53\x1b[2J", "", "at byte 12: expected ',' or the end, found \"\\x1b[2J\""},
      {"", "", "at byte 0: expected an IPv4 or IPv6 address, found the end"},
  };
  for (const Case& c : cases) {
    std::vector<page::ServerAddress> servers;
    std::string error;
    const bool read = page::ReadServerList(c.text, &servers, &error);
    EXPECT_EQ(read, *c.error == '\0') << c.text;
    EXPECT_EQ(Servers(servers), c.servers) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// What may stand where resolv.conf or the hosts file is expected, and what
// is made of it: a regular file is read, anything else (a FIFO no one
// writes, a device that never ends, a folder, a file past its bound, one
// that cannot be read) is taken as empty and said once, and none is
// waited for. A file is read again only once it changed; a missing one is
// empty and said nothing of.
TEST(ResolverFiles, AFileThatIsNoRegularOneIsSaidOnceAndTakenAsEmpty) {
  const pagetest::NotRegularFiles files;
  const filetest::TempDir& dir = files.Dir();
  const std::string fifo = files.Fifo(), folder = files.Folder(), big = files.Big();
  const struct Case {
    const char* name;
    std::string path;
    const char* said;  // "" for nothing
  } cases[] = {
      {"a FIFO", fifo, ": expected a regular file, found a FIFO; taken as empty\n"},
      {"a device that never ends", "/dev/zero", ": expected a regular file, found a character device; taken as empty\n"},
      {"a folder", folder, ": expected a regular file, found a folder; taken as empty\n"},
      {"100 MB", big, ": expected at most BOUND bytes, found 104857600; taken as empty\n"},
      {"missing", dir / "missing", ""},
      {"below a file", big + "/resolv.conf", ""},
  };
  for (const bool as_hosts : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (as_hosts ? " as the hosts file" : " as resolv.conf"));
      const std::string good = dir / "good";
      filetest::WriteFile(good, "nameserver 10.0.0.1\nsearch a.example\n127.0.0.2 files.test\n");
      page::ResolverSources sources;
      (as_hosts ? sources.hosts : sources.resolv_conf) = c.path;
      (as_hosts ? sources.resolv_conf : sources.hosts) = good;
      std::vector<std::string> said;
      page::ResolverFiles files(sources, [&said](std::string_view line) { said.emplace_back(line); });
      for (int lookup = 0; lookup < 3; ++lookup) files.Refresh();
      std::string expected;
      if (*c.said) {
        expected = "resolver: " + c.path + c.said;
        const size_t bound = expected.find("BOUND");
        if (bound != std::string::npos)
          expected.replace(bound, 5, std::to_string(as_hosts ? page::kMostHostsBytes : page::kMostResolvConfBytes));
      }
      EXPECT_EQ(Joined(said), expected) << "said once, on the first lookup";
      EXPECT_EQ(files.Reads(), *c.said ? 2u : 1u) << "each file read once for the three lookups";
      // The other file is read as ever; the refused one is empty.
      EXPECT_EQ(Servers(files.Config().servers), as_hosts ? "10.0.0.1:53" : "");
      EXPECT_EQ(files.Hosts().Find("files.test").Valid(), !as_hosts);
      EXPECT_EQ(files.Hosts().Names(), as_hosts ? 0u : 1u);
    }
  }
}

// A file read again once it changed: replaced (another inode), rewritten
// in place to another size, or made something else and back.
TEST(ResolverFiles, AFileIsReadAgainOnceItChanges) {
  filetest::TempDir dir;
  const std::string path = dir / "resolv.conf", other = dir / "other";
  filetest::WriteFile(path, "nameserver 10.0.0.1\n");
  page::ResolverSources sources;
  sources.resolv_conf = path;
  sources.hosts = dir / "hosts";
  std::vector<std::string> said;
  page::ResolverFiles files(sources, [&said](std::string_view line) { said.emplace_back(line); });
  files.Refresh();
  EXPECT_EQ(Servers(files.Config().servers), "10.0.0.1:53");

  filetest::WriteFile(path, "nameserver 10.0.0.22\n");  // in place, another size
  files.Refresh();
  EXPECT_EQ(Servers(files.Config().servers), "10.0.0.22:53");

  filetest::WriteFile(other, "nameserver 10.0.0.3\n");
  ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  files.Refresh();
  EXPECT_EQ(Servers(files.Config().servers), "10.0.0.3:53");

  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  files.Refresh();
  files.Refresh();
  EXPECT_EQ(Servers(files.Config().servers), "");
  EXPECT_EQ(said.size(), 1u);

  ASSERT_EQ(unlink(path.c_str()), 0);
  filetest::WriteFile(path, "nameserver 10.0.0.4\n");
  files.Refresh();
  EXPECT_EQ(Servers(files.Config().servers), "10.0.0.4:53");
  EXPECT_EQ(files.Reads(), 5u);
}

// The environment's words over the file: LOCALDOMAIN is the search list,
// RES_OPTIONS' options win over the file's.
TEST(ResolverFiles, TheEnvironmentsWordsWinOverTheFile) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "resolv.conf", "search a.example\noptions ndots:3 timeout:2 attempts:3\n");
  page::ResolverSources sources;
  sources.resolv_conf = dir / "resolv.conf";
  sources.hosts = dir / "hosts";
  sources.localdomain = "b.example c.example";
  sources.res_options = "timeout:7 rotate";
  page::ResolverFiles files(sources, [](std::string_view) {});
  files.Refresh();
  EXPECT_EQ(Joined(files.Config().search), "b.example c.example");
  EXPECT_EQ(files.Config().ndots, 3);
  EXPECT_EQ(files.Config().timeout_seconds, 7);
  EXPECT_EQ(files.Config().attempts, 3);
}

}  // namespace
