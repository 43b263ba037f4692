// Where a page's requests may go, against loopback servers of the test's
// own. The check's notion of "public" is the one thing rewritten: here
// 127.0.0.2 stands for a public server, every other address is sorted as
// the view sorts it. A page from that "public" server asks for pictures on
// 127.0.0.1, by number and by a name that resolves there: the loopback
// server sees none of them, while a picture from the page's own server
// comes. Ports browsers keep pages off are refused for every request. A
// name is looked up once, by a name server of the test's own where it
// matters, beside the loader's steps, and the address judged is the one
// connected to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/port/port.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/test/name.server.h"
#include "framework/core/test/scripted.server.h"
#include "framework/pinwheel/platform/page/app/page.loader.h"
#include "framework/pinwheel/platform/page/app/page.view.h"
#include "framework/pinwheel/platform/page/test/names.fixture.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

page::AddressSpace TestSpaceOf(const port::NetAddress& address) {
  const bool stand_in = address.family == port::NetAddress::kIpv4 && ntohl(address.Ipv4()) == 0x7F000002u;
  return stand_in ? page::AddressSpace::kPublic : page::SpaceOf(address);
}

page::LoaderLimits Limits() {
  page::LoaderLimits limits{2u << 20, 5.0};
  limits.space_of = TestSpaceOf;
  return limits;
}

void RunUntilDone(page::PageLoader& loader) {
  const auto start = std::chrono::steady_clock::now();
  while (!loader.Step()) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// One request made for a page of the space `from`.
struct ReachCase {
  const char* name;
  page::AddressSpace from;
  std::string address;
  const char* error;  // "" when it loads
};

page::Fetched LoadFor(const ReachCase& c) {
  page::PageLoader loader(Limits());
  loader.Start({c.address}, 0, c.from);
  RunUntilDone(loader);
  return loader.Results().front();
}

// A 1 x 1 PNG.
const std::string kPixel(
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89"
    "\x00\x00\x00\x0dIDAT\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d"
    "\x00\x00\x00\x00IEND\xae\x42\x60\x82",
    70);

TEST(PageReach, APublicPageLoadsNoPictureFromLoopbackNorFromABadPort) {
  test::ScriptedServer local([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; });
  const std::string loopback = std::to_string(local.Port());
  test::ScriptedServer site(
      [&](const std::string& request) {
        if (request.rfind("GET /page ", 0) != 0) return test::Reply{test::HttpResponse(200, kPixel)};
        return test::Reply{test::HttpResponse(200,
                                              "<p>a page</p>"
                                              "<img src=\"http://127.0.0.1:" + loopback + "/by-number.png\">"
                                              "<img src=\"http://localhost:" + loopback + "/by-name.png\">"
                                              "<img src=\"http://0x7f.1:" + loopback + "/by-hex.png\">"
                                              "<img src=\"own.png\">",
                                              "Content-Type: text/html\r\n")};
      },
      "127.0.0.2");
  const std::string public_host = "http://127.0.0.2:" + std::to_string(site.Port());

  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::PageView view(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight, Limits());
  view.Open(public_host + "/page");
  const auto start = std::chrono::steady_clock::now();
  do {
    view.Tick();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (view.Loading());
  ASSERT_EQ(view.State(), page::PageView::Shown::kPage) << view.Error();
  EXPECT_EQ(local.Connections(), 0);
  const std::vector<std::string> seen = site.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].rfind("GET /own.png ", 0), 0u) << seen[1];

  // The loader's reasons, request by request, for a page of each space.
  const ReachCase cases[] = {
      {"loopback from public", page::AddressSpace::kPublic, "http://127.0.0.1:" + loopback + "/a.png",
       "a page from a public address may not load from a loopback one"},
      {"a name for loopback from public", page::AddressSpace::kPublic, "http://localhost:" + loopback + "/a.png",
       "a page from a public address may not load from a loopback one"},
      {"a full-width name for loopback from public", page::AddressSpace::kPublic,
       "http://\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54:" + loopback + "/a.png",
       "a page from a public address may not load from a loopback one"},
      {"private from public", page::AddressSpace::kPublic, "http://192.168.1.1:" + loopback + "/a.png",
       "a page from a public address may not load from a private one"},
      {"link-local from public", page::AddressSpace::kPublic, "http://169.254.169.254/latest/meta-data/",
       "a page from a public address may not load from a private one"},
      {"loopback from private", page::AddressSpace::kPrivate, "http://127.0.0.1:" + loopback + "/a.png",
       "a page from a private address may not load from a loopback one"},
      {"loopback from loopback", page::AddressSpace::kLoopback, "http://127.0.0.1:" + loopback + "/a.png", ""},
      {"a full-width name from loopback", page::AddressSpace::kLoopback,
       "http://\uff2c\uff2f\uff23\uff21\uff2c\uff28\uff2f\uff33\uff34:" + loopback + "/wide.png", ""},
      {"public from public", page::AddressSpace::kPublic, public_host + "/b.png", ""},
      {"a bad port, even for the user", page::AddressSpace::kLoopback, "http://127.0.0.1:25/", "the port 25 is not for the web"},
      {"another bad port", page::AddressSpace::kLoopback, "http://127.0.0.1:6667/x", "the port 6667 is not for the web"},
      {"port 0", page::AddressSpace::kLoopback, "http://127.0.0.1:0/x", "the port 0 is not for the web"},
  };
  const int before = local.Connections();
  int allowed_to_local = 0;
  for (const auto& c : cases) {
    const page::Fetched f = LoadFor(c);
    EXPECT_EQ(f.error, c.error) << c.name;
    EXPECT_EQ(f.ok, !*c.error) << c.name;
    if (!*c.error && c.address.find(public_host) != 0) ++allowed_to_local;
  }
  EXPECT_EQ(local.Connections() - before, allowed_to_local);  // a refused request never connects
  // A name in another form goes out as the one name it maps to.
  bool wide_seen = false;
  for (const std::string& request : local.Requests()) {
    if (request.rfind("GET /wide.png ", 0) != 0) continue;
    wide_seen = true;
    EXPECT_NE(request.find("\r\nHost: localhost:" + loopback + "\r\n"), std::string::npos) << request;
  }
  EXPECT_TRUE(wide_seen);
}

// The answers a name server of the test's own gives a name in turn (an
// invalid address: the name does not exist), the last one from then on;
// any other name does not exist. Its rule runs on the server's thread.
struct ScriptedAnswers {
  std::string name;
  std::vector<const char*> answers;  // nullptr: no such name
  std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
  std::function<test::NameAnswer(const std::string&)> Rule() const {
    return [name = name, answers = answers, lookups = lookups](const std::string& asked) {
      if (asked != name) return test::NoSuchName();
      const char* answer = answers[std::min(size_t((*lookups)++), answers.size() - 1)];
      return answer ? test::AddressAnswer(answer) : test::NoSuchName();
    };
  }
};

// A request's host is looked up once, and the client connects to the address
// judged, never looking the name up again: the test's name server answers
// the name with loopback from its second answer on, so a second lookup
// would reach the loopback server. A name server that fails the first
// lookup and answers loopback after: the
// public page's picture fails as a name that does not resolve, then is
// refused as loopback, and the loopback server sees neither. One that
// answers a public address first and loopback after: the picture comes from
// the public one, its Host line naming the name.
TEST(PageReach, TheAddressJudgedIsTheOneConnectedTo) {
  test::ScriptedServer local([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; });
  test::ScriptedServer site([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; },
                            "127.0.0.2");
  ScriptedAnswers fails_first{"rebound.test", {nullptr, "127.0.0.1"}};
  test::NameServer fails_first_server(fails_first.Rule());
  pagetest::TestResolver fails_first_resolver(fails_first_server);
  page::LoaderLimits limits = Limits();
  // Kept for no time when it fails: the next load asks again.
  limits.names = fails_first_resolver.Names(page::kKeepSeconds, 0);
  page::PageLoader loader(limits);
  const std::string picture = "http://rebound.test:" + std::to_string(local.Port()) + "/a.png";
  loader.Start({picture}, 0, page::AddressSpace::kPublic);
  RunUntilDone(loader);
  EXPECT_EQ(loader.Results().front().error, "the host rebound.test does not resolve");
  EXPECT_EQ(*fails_first.lookups, 1);
  loader.Start({picture}, 0, page::AddressSpace::kPublic);
  RunUntilDone(loader);
  EXPECT_EQ(loader.Results().front().error, "a page from a public address may not load from a loopback one");
  EXPECT_EQ(*fails_first.lookups, 2);
  EXPECT_EQ(local.Connections(), 0);

  ScriptedAnswers rebinds{"rebound.test", {"127.0.0.2", "127.0.0.1"}};
  test::NameServer rebinds_server(rebinds.Rule());
  pagetest::TestResolver rebinds_resolver(rebinds_server);
  limits.names = rebinds_resolver.Names();
  page::PageLoader public_first(limits);
  public_first.Start({"http://rebound.test:" + std::to_string(site.Port()) + "/b.png"}, 0, page::AddressSpace::kPublic);
  RunUntilDone(public_first);
  const page::Fetched& f = public_first.Results().front();
  EXPECT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.body, kPixel);
  EXPECT_EQ(page::NameOf(f.space), "public");
  EXPECT_EQ(*rebinds.lookups, 1);
  ASSERT_EQ(site.Requests().size(), 1u);
  EXPECT_EQ(site.Requests()[0].rfind("GET /b.png HTTP/1.1\r\nHost: rebound.test:" + std::to_string(site.Port()) + "\r\n", 0),
            0u)
      << site.Requests()[0];
  EXPECT_EQ(local.Connections(), 0);
}

// A name server that takes its time holds no step: the loader's step returns
// while the lookup is under way, the loop sleeps on the lookup's descriptor,
// and the answer wakes it.
TEST(PageReach, ALookupHoldsNoStep) {
  test::ScriptedServer local([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; });
  test::NameServer dns([](const std::string& name) {
    test::NameAnswer held;
    held.is = test::NameAnswer::Is::kHeld;
    held.ipv4 = htonl(INADDR_LOOPBACK);
    held.no_such_name = name != "slow.test";
    return held;
  });
  pagetest::TestResolver resolver(dns);
  page::LoaderLimits limits = Limits();
  limits.seconds = 120;
  limits.names = resolver.Names();
  page::PageLoader loader(limits);
  loader.Start({"http://slow.test:" + std::to_string(local.Port()) + "/a.png"});
  EXPECT_FALSE(loader.Step());
  std::vector<pollfd> fds;
  uint64_t due = UINT64_MAX;
  loader.WakeSources(&fds, &due);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0) << "nothing to do before the answer";
  EXPECT_GT(due, core::Clock::MonotonicMicroseconds() + 60000000u) << "the loop sleeps until the deadline";
  dns.LetGo();
  EXPECT_EQ(poll(fds.data(), fds.size(), 60000), 1) << "the answer wakes the loop";
  RunUntilDone(loader);
  EXPECT_TRUE(loader.Results().front().ok) << loader.Results().front().error;
  EXPECT_EQ(loader.Results().front().body, kPixel);
  EXPECT_EQ(local.Connections(), 1);
}

// Addresses sorted into spaces, IPv4 and IPv6, at the edges of each range.
TEST(PageReach, EveryAddressFallsInItsSpace) {
  using page::AddressSpace;
  const struct {
    const char* host;  // as the client resolves it: IPv6 in brackets
    AddressSpace space;
  } cases[] = {
      {"127.0.0.1", AddressSpace::kLoopback},       {"127.255.255.255", AddressSpace::kLoopback},
      {"0.1.2.3", AddressSpace::kLoopback},         {"10.1.2.3", AddressSpace::kPrivate},
      {"172.16.0.1", AddressSpace::kPrivate},       {"172.31.255.255", AddressSpace::kPrivate},
      {"172.32.0.1", AddressSpace::kPublic},        {"192.168.0.1", AddressSpace::kPrivate},
      {"169.254.169.254", AddressSpace::kPrivate},  {"8.8.8.8", AddressSpace::kPublic},
      {"[::1]", AddressSpace::kLoopback},           {"[::]", AddressSpace::kLoopback},
      {"[::2]", AddressSpace::kPublic},             {"[fc00::1]", AddressSpace::kPrivate},
      {"[fdff:ffff::1]", AddressSpace::kPrivate},   {"[fe00::1]", AddressSpace::kPublic},
      {"[fe80::1]", AddressSpace::kPrivate},        {"[febf:ffff::1]", AddressSpace::kPrivate},
      {"[fec0::1]", AddressSpace::kPublic},         {"[2001:db8::1]", AddressSpace::kPublic},
      // An IPv4-mapped address reaches the IPv4 one: judged as that.
      {"[::ffff:127.0.0.1]", AddressSpace::kLoopback},
      {"[::ffff:10.0.0.1]", AddressSpace::kPrivate},
      {"[::ffff:169.254.1.1]", AddressSpace::kPrivate},
      {"[::ffff:8.8.8.8]", AddressSpace::kPublic},
      {"[::fffe:127.0.0.1]", AddressSpace::kPublic},
  };
  port::PortManager resolver;
  for (const auto& c : cases) {
    const port::NetAddress a = resolver.Resolve(c.host, 80);
    ASSERT_TRUE(a.Valid()) << c.host;
    EXPECT_EQ(page::NameOf(page::SpaceOf(a)), page::NameOf(c.space)) << c.host;
  }
}

// The same rules over IPv6: a "public" page's pictures at ::1, or at an
// IPv4-mapped loopback address, never reach those servers; a page the user
// opens at ::1 loads, and its own pictures with it.
TEST(PageReach, IPv6AddressesAreReachedAndJudgedByTheirSpace) {
  test::ScriptedServer six([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; }, "::1");
  ASSERT_NE(six.Port(), 0u) << "this machine needs the IPv6 loopback address ::1";
  test::ScriptedServer four([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; });
  const std::string at6 = "http://[::1]:" + std::to_string(six.Port());
  const std::string mapped = "http://[::ffff:127.0.0.1]:" + std::to_string(four.Port());
  const ReachCase cases[] = {
      {"::1 from public", page::AddressSpace::kPublic, at6 + "/a.png",
       "a page from a public address may not load from a loopback one"},
      {"::1 from private", page::AddressSpace::kPrivate, at6 + "/a.png",
       "a page from a private address may not load from a loopback one"},
      {"mapped loopback from public", page::AddressSpace::kPublic, mapped + "/a.png",
       "a page from a public address may not load from a loopback one"},
      {"unique-local from public", page::AddressSpace::kPublic, "http://[fd00::1]:8080/a.png",
       "a page from a public address may not load from a private one"},
      {"link-local from public", page::AddressSpace::kPublic, "http://[fe80::1]:8080/a.png",
       "a page from a public address may not load from a private one"},
      {"a bad port over IPv6", page::AddressSpace::kLoopback, "http://[::1]:25/", "the port 25 is not for the web"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadFor(c).error, c.error) << c.name;
  EXPECT_EQ(six.Connections(), 0);
  EXPECT_EQ(four.Connections(), 0);

  page::PageLoader loader(Limits());
  loader.Start({at6 + "/pic.png", mapped + "/pic.png"});
  RunUntilDone(loader);
  for (const page::Fetched& f : loader.Results()) {
    EXPECT_TRUE(f.ok) << f.address << ": " << f.error;
    EXPECT_EQ(f.body, kPixel) << f.address;
    EXPECT_EQ(page::NameOf(f.space), "loopback") << f.address;
  }
  EXPECT_EQ(loader.Results()[1].address, "http://[::ffff:7f00:1]:" + std::to_string(four.Port()) + "/pic.png");
  ASSERT_EQ(six.Requests().size(), 1u);
  EXPECT_EQ(six.Requests()[0].rfind("GET /pic.png HTTP/1.1\r\nHost: [::1]:" + std::to_string(six.Port()) + "\r\n", 0), 0u)
      << six.Requests()[0];
}

// A server that answers only a Host line naming it with its port, as one
// that builds its addresses from Host needs: reached by its address, by a
// name and over IPv6.
TEST(PageReach, TheHostLineNamesThePort) {
  const auto answers_its_port = [](const char* host, unsigned* port) {
    return [host, port](const std::string& request) {
      const std::string wanted = "\r\nHost: " + std::string(host) + ":" + std::to_string(*port) + "\r\n";
      if (request.find(wanted) == std::string::npos) return test::Reply{test::HttpResponse(400, "wrong host")};
      return test::Reply{test::HttpResponse(200, kPixel)};
    };
  };
  unsigned four_port = 0, name_port = 0, six_port = 0;
  test::ScriptedServer four(answers_its_port("127.0.0.1", &four_port));
  four_port = four.Port();
  test::ScriptedServer named(answers_its_port("localhost", &name_port));
  name_port = named.Port();
  test::ScriptedServer six(answers_its_port("[::1]", &six_port), "::1");
  six_port = six.Port();
  ASSERT_NE(six_port, 0u) << "this machine needs the IPv6 loopback address ::1";
  page::LoaderLimits limits = Limits();
  test::NameServer dns([](const std::string&) { return test::LoopbackAnswer(); });
  pagetest::TestResolver resolver(dns);
  limits.names = resolver.Names();
  for (const std::string& address : {"http://127.0.0.1:" + std::to_string(four_port) + "/a.png",
                                     "http://localhost:" + std::to_string(name_port) + "/a.png",
                                     "http://[::1]:" + std::to_string(six_port) + "/a.png"}) {
    page::PageLoader loader(limits);
    loader.Start({address});
    RunUntilDone(loader);
    EXPECT_TRUE(loader.Results().front().ok) << address << ": " << loader.Results().front().error;
    EXPECT_EQ(loader.Results().front().body, kPixel) << address;
  }
}

// A redirect is checked as the request it makes: a public page's picture
// sent on to loopback is refused there.
TEST(PageReach, ARedirectIsCheckedWhereItLeads) {
  test::ScriptedServer local([](const std::string&) { return test::Reply{test::HttpResponse(200, kPixel)}; });
  const std::string target = "http://127.0.0.1:" + std::to_string(local.Port()) + "/secret";
  test::ScriptedServer site(
      [&](const std::string&) { return test::Reply{test::HttpResponse(302, "", "Location: " + target + "\r\n")}; },
      "127.0.0.2");
  page::PageLoader loader(Limits());
  loader.Start({"http://127.0.0.2:" + std::to_string(site.Port()) + "/pic.png"}, 0, page::AddressSpace::kPublic);
  RunUntilDone(loader);
  EXPECT_EQ(loader.Results().front().error, "a page from a public address may not load from a loopback one");
  EXPECT_EQ(local.Connections(), 0);
  // The user's own navigation may follow it.
  loader.Start({"http://127.0.0.2:" + std::to_string(site.Port()) + "/page"});
  RunUntilDone(loader);
  EXPECT_TRUE(loader.Results().front().ok) << loader.Results().front().error;
  EXPECT_EQ(loader.Results().front().address, target);
  EXPECT_EQ(local.Connections(), 1);
}

}  // namespace
