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
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/page/app/page.hosts.file.h"
#include "framework/pinwheel/platform/page/app/page.resolver.files.h"
#include "framework/pinwheel/platform/page/app/page.resolver.options.h"
#include "framework/pinwheel/platform/page/app/page.server.address.h"
#include "framework/pinwheel/platform/page/test/glibc.hosts.h"
#include "framework/pinwheel/platform/page/test/many.hosts.h"
#include "framework/pinwheel/platform/page/test/not.regular.files.h"
#include "framework/pinwheel/platform/page/test/plain.hosts.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

// The resolver's files in `dir`: its "resolv.conf" and "hosts", either
// of which may be missing.
page::ResolverSources SourcesIn(const filetest::TempDir& dir) {
  page::ResolverSources sources;
  sources.resolv_conf = dir / "resolv.conf";
  sources.hosts = dir / "hosts";
  return sources;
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

// The hosts file's line forms, each name answered as glibc answers it
// from the same file (getent ahostsv4 its first address; getent hosts its
// first where that is IPv4): a name's first IPv4 line, an IPv4-mapped or
// ::1 line as that IPv4 address, in any case of its letters, its last dot
// part of it; comments, a NUL, other IPv6 lines and addresses that are not
// dotted quads end or pass over what they stand in. A line longer than the
// resolver reads (64 KiB) is passed over, where glibc reads it.
TEST(ResolverFiles, TheHostsFileAnswersAsGlibcDoes) {
  const std::string long_name(300, 'n');
  std::string text =
      "127.0.0.1 localhost\n"
      "# 10.0.0.9 commented\n"
      "10.0.0.1\tfirst.example\tAlias # 10.0.0.8 after.comment\n"
      "10.0.0.2 first.example second.example\r\n"
      "::1 six.one ip6-localhost\n"
      "::ffff:127.0.0.5 mapped\n"
      "::ffff:10.1.2.3 mapped.private\n"
      "fe80::1%lo scoped\n"
      "fe80::2 linklocal\n"
      "fd00::3 unique.local\n"
      "10.0.0.3 dotted.\n"
      "10.0.0.4 plain\n"
      "10.0.0.5 nul" + std::string(1, '\0') + "after also.after\n"
      "10.0.0.6 Upper.Case\n"
      "127.1 short.form\n"
      "0x7f.0.0.1 hex.form\n"
      "010.0.0.1 octal.form\n"
      "10.0.0.300 bad.address\n"
      "banana named.banana\n"
      "10.0.0.7name glued\n"
      "10.0.0.8 x#y z\n"
      "10.0.0.10 a\vvt\fff\n"
      "::1 sixdup\n"
      "10.0.0.11 sixdup\n"
      "10.0.0.12 .\n"
      "10.0.0.13 trail..\n"
      "  10.0.0.14 lead.space\n"
      "10.0.0.15 " + long_name + " after.long.name\n"
      "10.0.0.16 dup\n"
      "10.0.0.17 dup\n"
      "10.0.0.18 " + std::string(70000, 'l') + " long.line\n"
      "10.0.0.19 last.line";
  const struct Case {
    std::string name;
    const char* answer;  // "" for none
    const char* glibc = nullptr;  // where glibc answers otherwise
  } cases[] = {
      {"localhost", "127.0.0.1"},        {"commented", ""},
      {"first.example", "10.0.0.1"},     {"alias", "10.0.0.1"},
      {"ALIAS", "10.0.0.1"},             {"after.comment", ""},
      {"second.example", "10.0.0.2"},    {"six.one", "127.0.0.1"},
      {"ip6-localhost", "127.0.0.1"},    {"mapped", "127.0.0.5"},
      {"mapped.private", "10.1.2.3"},    {"scoped", ""},
      {"linklocal", ""},                 {"unique.local", ""},
      {"dotted.", "10.0.0.3"},           {"dotted", ""},
      {"plain", "10.0.0.4"},             {"plain.", ""},
      {"nul", "10.0.0.5"},               {"after", ""},
      {"also.after", ""},
      {"upper.case", "10.0.0.6"},        {"UPPER.CASE", "10.0.0.6"},
      {"short.form", ""},                {"hex.form", ""},
      {"octal.form", ""},                {"bad.address", ""},
      {"named.banana", ""},              {"glued", ""},
      {"x", "10.0.0.8"},                 {"y", ""},
      {"z", ""},                         {"a", "10.0.0.10"},
      {"vt", "10.0.0.10"},               {"ff", "10.0.0.10"},
      {"sixdup", "127.0.0.1"},           {".", "10.0.0.12"},
      {"trail..", "10.0.0.13"},          {"trail.", ""},
      {"lead.space", "10.0.0.14"},       {long_name, "10.0.0.15"},
      {"after.long.name", "10.0.0.15"},  {"dup", "10.0.0.16"},
      {"long.line", "", "10.0.0.18"},    {"last.line", "10.0.0.19"},
      {"unknown.example", ""},
  };
  filetest::TempDir dir;
  filetest::WriteFile(dir / "hosts", text);
  page::ResolverSources sources = SourcesIn(dir);
  std::vector<std::string> said;
  page::ResolverFiles files(sources, [&said](std::string_view line) { said.emplace_back(line); });
  files.Refresh();
  EXPECT_EQ(Joined(said), "resolver: " + (dir / "hosts") +
                              ":31: expected a line of at most 65536 bytes, found more; passed over (1 line)\n");

  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  std::string error;
  const std::vector<pagetest::GlibcAnswer> glibc = pagetest::GlibcHostsAnswers(dir / "hosts", names, &error);
  ASSERT_EQ(glibc.size(), names.size()) << error;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name.substr(0, 40));
    const port::NetAddress found = files.Hosts().Find(c.name);
    EXPECT_EQ(found.Valid() ? found.Text() : "", c.answer);
    EXPECT_EQ(glibc[i].ipv4, c.glibc ? c.glibc : c.answer) << "getent ahostsv4";
    if (!c.glibc && glibc[i].hosts.find(':') == std::string::npos)
      EXPECT_EQ(glibc[i].hosts, c.answer) << "getent hosts";
  }
}

// The index against the plain way (the lines read from the first until
// one answers the name) on random hosts files of the line forms above:
// every word asked, as it stands and in another case, answers alike.
TEST(ResolverFiles, TheHostsFilesIndexAnswersAsTheLinesReadInOrderDo) {
  const char* const addresses[] = {"10.0.0.1", "10.0.0.2", "::1", "::ffff:10.0.0.3", "fe80::1", "fe80::1%lo",
                                   "127.1", "010.0.0.1", "0.0.0.0", "banana", "#10.0.0.4"};
  const char* const names[] = {"a", "A", "a.", "b.example", "B.Example.", ".", "x#y", "c", "C"};
  const char* const blanks[] = {" ", "\t", "  ", "\v", "\r"};
  std::mt19937 random(85);
  for (int file = 0; file < 300; ++file) {
    std::string text;
    for (unsigned line = random() % 12; line > 0; --line) {
      if (random() % 3) text += blanks[random() % std::size(blanks)];
      text += addresses[random() % std::size(addresses)];
      for (unsigned n = random() % 4; n > 0; --n) {
        text += blanks[random() % std::size(blanks)];
        text += names[random() % std::size(names)];
        if (random() % 20 == 0) text += std::string(1, '\0');
      }
      text += random() % 10 ? "\n" : "\r\n";
    }
    const page::HostsFile hosts(text);
    for (const char* name : names) {
      const port::NetAddress plain = pagetest::PlainHostsAnswer(text, name);
      ASSERT_EQ(hosts.Find(name), plain) << name << " in:\n" << text;
    }
  }
}

// A hosts file of 300,000 lines (10 MB) is read once, until it changes,
// into an index of a little more than its names' bytes: the user's names
// on its first and last lines and the blocked ones between answered as
// glibc answers them, whatever the lookups. Past the bound a file is read
// within, the lines within it answer and the rest is said once.
TEST(ResolverFiles, AHostsFileOfHundredsOfThousandsOfLinesIsReadOnceIntoAnIndex) {
  filetest::TempDir dir;
  const std::string text = pagetest::ManyHostsText();
  filetest::WriteFile(dir / "hosts", text);
  const std::string blocked = pagetest::BlockedOfManyHosts(123456);
  const std::string last_blocked = pagetest::BlockedOfManyHosts(pagetest::kManyHostsLines - 2);
  const std::vector<std::string> names = {pagetest::FirstOfManyHosts(), pagetest::LastOfManyHosts(), blocked,
                                          last_blocked, "unknown.example"};
  const std::vector<std::string> answers = {"10.1.0.1", "10.1.0.2", "0.0.0.0", "0.0.0.0", ""};
  // glibc reads the whole file for each: the names at its ends and one between.
  const size_t asked = 3;
  std::string error;
  const std::vector<pagetest::GlibcAnswer> glibc =
      pagetest::GlibcHostsAnswers(dir / "hosts", {names.begin(), names.begin() + asked}, &error, false);
  ASSERT_EQ(glibc.size(), asked) << error;

  page::ResolverSources sources = SourcesIn(dir);
  std::vector<std::string> said;
  page::ResolverFiles files(sources, [&said](std::string_view line) { said.emplace_back(line); });
  for (int lookup = 0; lookup < 3; ++lookup) {
    files.Refresh();
    for (size_t i = 0; i < names.size(); ++i) {
      const port::NetAddress found = files.Hosts().Find(names[i]);
      EXPECT_EQ(found.Valid() ? found.Text() : "", answers[i]) << names[i];
      if (i < asked) EXPECT_EQ(glibc[i].ipv4, answers[i]) << names[i] << " by getent ahostsv4";
    }
  }
  EXPECT_EQ(files.Reads(), 1u) << "read once for three lookups";
  EXPECT_EQ(files.Hosts().Names(), pagetest::kManyHostsLines);
  EXPECT_LE(files.Hosts().Bytes(), 2 * text.size()) << "the index within twice the file";
  EXPECT_EQ(Joined(said), "");
  std::printf("%zu lines, %zu bytes: an index of %zu bytes (%.2f of the file)\n", pagetest::kManyHostsLines,
              text.size(), files.Hosts().Bytes(), double(files.Hosts().Bytes()) / double(text.size()));


  // Within a bound that ends in its second line: its first line answers.
  filetest::WriteFile(dir / "hosts", "10.0.0.1 one.test\n10.0.0.2 two.test\n10.0.0.3 three.test\n");
  sources.most_hosts_bytes = 24;
  page::ResolverFiles cut(sources, [&said](std::string_view line) { said.emplace_back(line); });
  cut.Refresh();
  cut.Refresh();
  EXPECT_EQ(cut.Hosts().Find("one.test").Text(), "10.0.0.1");
  EXPECT_FALSE(cut.Hosts().Find("two.test").Valid());
  EXPECT_FALSE(cut.Hosts().Find("three.test").Valid());
  EXPECT_EQ(Joined(said), "resolver: " + (dir / "hosts") +
                              ": expected at most 24 bytes, found more; the lines within them are used\n");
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
// writes, a device that never ends, a folder, one that cannot be read) is
// taken as empty and said once, and none is waited for. A file is read again only once it changed; a missing one is
// empty and said nothing of.
TEST(ResolverFiles, AFileThatIsNoRegularOneIsSaidOnceAndTakenAsEmpty) {
  const pagetest::NotRegularFiles files;
  const filetest::TempDir& dir = files.Dir();
  const std::string fifo = files.Fifo(), folder = files.Folder();
  const struct Case {
    const char* name;
    std::string path;
    const char* said;  // "" for nothing
  } cases[] = {
      {"a FIFO", fifo, ": expected a regular file, found a FIFO; taken as empty\n"},
      {"a device that never ends", "/dev/zero", ": expected a regular file, found a character device; taken as empty\n"},
      {"a folder", folder, ": expected a regular file, found a folder; taken as empty\n"},
      {"missing", dir / "missing", ""},
      {"below a file", "/dev/zero/resolv.conf", ""},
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
      const std::string expected = *c.said ? "resolver: " + c.path + c.said : "";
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

// A resolv.conf longer than any bound an earlier reader put on it (80 KB
// of comments before its server) is read to its end.
TEST(ResolverFiles, AResolvConfOfAnyLengthIsReadToItsEnd) {
  filetest::TempDir dir;
  std::string text;
  while (text.size() < 80000) text += "# " + std::string(78, '-') + "\n";
  filetest::WriteFile(dir / "resolv.conf", text + "nameserver 10.0.0.7\nsearch long.example\n");
  page::ResolverSources sources = SourcesIn(dir);
  std::vector<std::string> said;
  page::ResolverFiles files(sources, [&said](std::string_view line) { said.emplace_back(line); });
  files.Refresh();
  EXPECT_EQ(Servers(files.Config().servers), "10.0.0.7:53");
  EXPECT_EQ(Joined(files.Config().search), "long.example");
  EXPECT_EQ(Joined(said), "");
}

// The environment's words over the file: LOCALDOMAIN is the search list,
// RES_OPTIONS' options win over the file's.
TEST(ResolverFiles, TheEnvironmentsWordsWinOverTheFile) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "resolv.conf", "search a.example\noptions ndots:3 timeout:2 attempts:3\n");
  page::ResolverSources sources = SourcesIn(dir);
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
