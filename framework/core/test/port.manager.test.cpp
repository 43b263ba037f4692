// The port manager's slot table, its deferred destruction, the buffer and
// filter plumbing of the port base, port log records and throughput.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>
#include <string>

#include "framework/core/port/port.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/file.fixtures.h"

namespace {

using port::Port;
using port::NetAddress;
using port::PortManager;

// A port that "receives" what the test gives it on each update.
class FakePort : public Port {
 public:
  FakePort(PortManager* m, bool external) : Port(m, external) {}
  bool Connect(unsigned, const qm::string&, const qm::string&) override {
    m_connected = true;
    return ReConnect();
  }
  // The callback runs first and may destroy this very port, yet the members are used again after
  // it returns. That works only because the manager defers the deletion.
  void Update() override {
    ++updates;
    if (on_update) on_update(this);
    if (next.empty()) return;
    // The size before appending marks where the new bytes begin, so that only these are logged and
    // not a tail left by an earlier update.
    unsigned start = GetDataSize();
    AppendBuffer(reinterpret_cast<const unsigned char*>(next.data()), static_cast<unsigned>(next.size()));
    m_received += static_cast<unsigned>(next.size());
    // Logging has to come before filtering, since the filter may remove the bytes from the buffer.
    Log(start);
    DoFilter();
    next.clear();
  }
  bool Wait(double) override { return false; }
  void WriteData(const char*, unsigned) override {}

  std::string next;
  int updates = 0;
  std::function<void(FakePort*)> on_update;
};

// Consumes a fixed number of bytes per call.
struct Consume : port::IPortReadFilter {
  explicit Consume(unsigned n) : n(n) {}
  // On entry the length is what the buffer holds, on return what is to stay in it. With 8 bytes
  // and n = 5, 3 stay. The comparison keeps the unsigned subtraction from wrapping when n is
  // larger than the length.
  bool OnReceive(Port*, unsigned char const*, unsigned& length) override {
    length = length > n ? length - n : 0;
    return true;
  }
  unsigned n;
};

TEST(PortManager, DestroyedSlotIsSkippedThenReusedUnknownIgnored) {
  PortManager manager;
  FakePort* a = manager.CreatePort<FakePort>(false);
  FakePort* b = manager.CreatePort<FakePort>(false);
  manager.DestroyPort(a);
  // The first port was destroyed before this update, so only the second may be reached.
  manager.Update();
  EXPECT_EQ(b->updates, 1);
  FakePort* c = manager.CreatePort<FakePort>(false);
  // The third port took over the freed slot; a table that only grew would now hold three.
  EXPECT_EQ(manager.GetSlotCount(), 2u);
  EXPECT_TRUE(manager.HasPort(c));
  // This port lives on the stack and was never in the table, so the manager must neither delete it
  // nor empty a slot for it.
  FakePort stranger(&manager, true);
  manager.DestroyPort(&stranger);  // not the manager's: untouched
  EXPECT_EQ(manager.GetSlotCount(), 2u);
}

TEST(PortManager, PortsDestroyedOrCreatedDuringUpdateAreSafe) {
  PortManager manager;
  FakePort* victim = nullptr;
  // Created before the victim, so that in slot order the callback runs while the victim's turn in
  // the same update is still to come.
  FakePort* killer = manager.CreatePort<FakePort>(false);
  victim = manager.CreatePort<FakePort>(false);
  FakePort* born = nullptr;
  killer->on_update = [&](FakePort* self) {
    manager.DestroyPort(victim);
    manager.DestroyPort(self);  // its own port, as a read callback may do
    // Creating a port here changes the slot table while the manager is walking through it.
    born = manager.CreatePort<FakePort>(false);
    self->on_update = nullptr;
  };
  manager.Update();
  EXPECT_FALSE(manager.HasPort(killer));
  EXPECT_FALSE(manager.HasPort(victim));
  ASSERT_TRUE(manager.HasPort(born));
  manager.Update();
  // Whether the new port already gets a turn in the update that created it is left open, hence "at
  // least one".
  EXPECT_GE(born->updates, 1);
}

TEST(PortManager, FilterLeavesTheUnconsumedTailAndReadDataEmpties) {
  PortManager manager;
  // From eight bytes the filter takes a part, exactly all, more than there are, or none; the
  // second field is the tail that must stay readable.
  struct Case {
    unsigned consume;
    std::string left;
  } cases[] = {{5, "567"}, {8, ""}, {100, ""}, {0, "01234567"}};
  for (const Case& c : cases) {
    FakePort* p = manager.CreatePort<FakePort>(false);
    p->Connect(0, "", "r");
    Consume filter(c.consume);
    p->SetFilter(&filter);
    p->next = "01234567";
    p->Update();
    std::string rest(16, '\0');
    // The read asks for 16 bytes and returns how many it copied, so the resize cuts the string to
    // the real tail, for instance 3 characters when 5 were consumed.
    rest.resize(p->ReadData(&rest[0], 16));  // more than there is
    EXPECT_EQ(rest, c.left) << c.consume;
    EXPECT_EQ(p->GetDataSize(), 0u);
    // The filter ends with this pass of the loop, while the port's deletion may come later.
    p->SetFilter(nullptr);
    manager.DestroyPort(p);
  }
}

TEST(PortManager, LogRecordsAreLittleEndianAndAppended) {
  filetest::TempDir dir;
  core::Timer::Initialize();
  core::Clock::Set(1700000000500000ull);  // a fractional second survives
  PortManager manager;
  std::string path = dir / "port.log";
  // Each round opens the same log with a new port, so the second record survives next to the first
  // only if the file is appended to.
  for (int round = 0; round < 2; ++round) {
    FakePort* p = manager.CreatePort<FakePort>(false);
    p->SetLogFile(path, false);
    p->Connect(0, "", "r");
    p->next = "0123456789";
    p->Update();
    manager.DestroyPort(p);
  }
  std::string log = filetest::ReadFile(path);
  // Two records of 16 header bytes and 10 data bytes: 2 * 26 = 52.
  ASSERT_EQ(log.size(), 52u);
  uint32_t zero, length;
  double stamp;
  // The second record starts at offset 26. Its fields are copied out because an offset such as 34
  // isn't aligned for a double.
  memcpy(&zero, log.data() + 26, 4);
  memcpy(&length, log.data() + 30, 4);
  memcpy(&stamp, log.data() + 34, 8);
  EXPECT_EQ(zero, 0u);
  EXPECT_EQ(length, 10u);
  EXPECT_DOUBLE_EQ(stamp, 1700000000.5);
  EXPECT_EQ(log.substr(42), "0123456789");

  FakePort* raw = manager.CreatePort<FakePort>(false);
  // With true, the log receives the bare bytes without record headers, so the file equals the
  // input.
  raw->SetLogFile(dir / "raw.log", true);
  raw->Connect(0, "", "r");
  raw->next = "abc";
  raw->Update();
  EXPECT_EQ(filetest::ReadFile(dir / "raw.log"), "abc");
  core::Clock::UseSystem();
}

TEST(PortManager, ThroughputIsMeasuredOverAtLeastOneSecond) {
  core::Timer::Initialize();
  core::Clock::Set(1700000000ull * 1000000ull);
  PortManager manager;
  FakePort* p = manager.CreatePort<FakePort>(false);
  p->Connect(0, "", "r");
  p->next = std::string(1000, 'x');
  core::Clock::Advance(500000);
  // The update goes through the manager, as it is the manager that works out the rate; half a
  // second has passed so far.
  manager.Update();
  EXPECT_EQ(manager.GetBytesPerSecond(), 0);  // not before a full second
  p->next = std::string(2000, 'x');
  core::Clock::Advance(1000000);
  manager.Update();
  // 3000 bytes in 1.5 seconds come to 2000 per second, which is also the rate of the last second
  // alone.
  EXPECT_DOUBLE_EQ(manager.GetBytesPerSecond(), 2000);
  core::Clock::UseSystem();
}

TEST(PortManager, LocalhostResolvesToIPv4AndIsCached) {
  PortManager manager;
  uint32_t a = manager.DNSLookup("localhost", 80);
  // Zero stands for "no address", as the empty name below shows.
  ASSERT_NE(a, 0u);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&a)[0], 127);  // network order: first octet first
  EXPECT_EQ(manager.DNSLookup("localhost", 80), a);
  EXPECT_EQ(manager.DNSLookup("", 80), 0u);
}

// A bracketed IPv6 literal is taken as itself; every other host resolves as
// DNSLookup does (IPv4), and what is neither is invalid.
TEST(PortManager, ResolveTakesBracketedIpv6LiteralsAndNamesAsIpv4) {
  PortManager manager;
  const uint8_t loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // An IPv4 address mapped into IPv6: ten zero bytes, two of 0xFF, then the four octets. The
  // groups 7f00 and 1 are the bytes 127, 0 and 0, 1, so both spellings in the table must give this
  // same array.
  const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
  // The refused entries cover a missing closing bracket, empty brackets, a second "::", an IPv4
  // address in brackets and text after the bracket.
  const struct {
    const char* host;
    NetAddress::Family family;
    const uint8_t* bytes;  // for IPv6
  } cases[] = {
      {"[::1]", NetAddress::kIpv6, loopback6},
      {"[0:0:0:0:0:0:0:1]", NetAddress::kIpv6, loopback6},
      {"[::ffff:127.0.0.1]", NetAddress::kIpv6, mapped},
      {"[::ffff:7f00:1]", NetAddress::kIpv6, mapped},
      {"localhost", NetAddress::kIpv4, nullptr},
      {"127.0.0.2", NetAddress::kIpv4, nullptr},
      {"[::1", NetAddress::kNone, nullptr},
      {"[]", NetAddress::kNone, nullptr},
      {"[1::2::3]", NetAddress::kNone, nullptr},
      {"[127.0.0.1]", NetAddress::kNone, nullptr},
      {"[::1]x", NetAddress::kNone, nullptr},
      {"::1", NetAddress::kNone, nullptr},  // unbracketed: a name, which does not resolve
  };
  for (const auto& c : cases) {
    const NetAddress a = manager.Resolve(c.host, 80);
    EXPECT_EQ(a.family, c.family) << c.host;
    if (c.bytes) EXPECT_EQ(std::memcmp(a.bytes, c.bytes, 16), 0) << c.host << " read as " << a.Text();
    if (c.family == NetAddress::kIpv4) EXPECT_EQ(a.Ipv4(), manager.DNSLookup(c.host, 80)) << c.host;
  }
  // The text form puts the brackets back, so it can be given to Resolve again.
  EXPECT_EQ(manager.Resolve("[::1]", 80).Text(), "[::1]");
  EXPECT_EQ(manager.Resolve("127.0.0.2", 80).Text(), "127.0.0.2");
  // Connecting needs the family's own socket address.
  sockaddr_storage storage;
  // The return value is the size of the address written, which a socket call needs next to the
  // pointer. An address without a family gives 0, as checked below.
  EXPECT_EQ(manager.Resolve("[::1]", 8080).ToSockaddr(8080, &storage), sizeof(sockaddr_in6));
  EXPECT_EQ(storage.ss_family, AF_INET6);
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port), 8080);
  EXPECT_EQ(NetAddress().ToSockaddr(80, &storage), 0u);
}

// The HTTP manager's owner and its thread both resolve names: lookups from
// several threads at once share the cache and agree.
TEST(PortManager, LookupsFromManyThreadsAgree) {
  PortManager manager;
  const char* hosts[] = {"localhost", "127.0.0.1", "127.0.0.2", "name.invalid"};
  // All four lists exist before a thread starts and each thread appends only to its own, so they
  // need no lock.
  std::vector<std::vector<uint32_t>> answers(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Starting at its own index makes each thread begin with a different host, so different
      // names are looked up at the same time. The index is captured by value because the loop goes
      // on changing it.
      for (int i = 0; i < 50; ++i) answers[t].push_back(manager.DNSLookup(hosts[(t + i) % 4], 80));
    });
  }
  for (std::thread& t : threads) t.join();
  // Taken after the joins, from the same cache. The last entry is 0 because the top-level domain
  // "invalid" is reserved and never resolves.
  const uint32_t expected[] = {manager.DNSLookup("localhost", 80), manager.DNSLookup("127.0.0.1", 80),
                               manager.DNSLookup("127.0.0.2", 80), 0};
  // Ensures that the comparisons below aren't merely zeros agreeing with zeros.
  EXPECT_NE(expected[2], 0u);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i) EXPECT_EQ(answers[t][i], expected[(t + i) % 4]) << t << " " << i;
  }
}

}  // namespace
