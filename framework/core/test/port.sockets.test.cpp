// TCP and UDP ports exchanging bytes over loopback, and the socket faults that
// must not hurt the process: a closed peer, a refused connect.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "framework/core/port/port.manager.h"
#include "framework/core/port/tcp.port.h"
#include "framework/core/port/udp.port.h"
#include "framework/core/system/thread.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"

namespace {

using port::PortManager;
using port::TcpPort;
using port::UdpPort;

// Updates until `done` holds; bounded (about 3 s of real time at most).
template <typename F>
bool PumpUntil(PortManager& manager, F done) {
  // Both ends of a connection live in this one thread and advance only through the update, so a
  // test can't simply block on one of them. The condition is called once after each update and may
  // therefore also collect data.
  for (int i = 0; i < 3000; ++i) {
    manager.Update();
    if (done()) return true;
    core::Thread::Sleep(1);
  }
  return false;
}

// Empties the receive buffer, so repeated calls have to be joined by the caller to get the whole
// stream.
std::string Take(port::Port* p) {
  std::string out(p->GetDataSize(), '\0');
  out.resize(p->ReadData(&out[0], static_cast<unsigned>(out.size())));
  return out;
}

// A plain loopback listener that counts the connections it accepts.
struct RawListener {
  RawListener() {
    // The bind helper picks the port and stores its number in the member, which the tests then
    // connect to.
    fd = test::BindLoopback(SOCK_STREAM, port);
    // With a backlog the system completes connections by itself, so a client can be connected
    // before AcceptAll has run.
    listen(fd, 8);
  }
  ~RawListener() {
    for (int c : accepted) close(c);
    close(fd);
  }
  // Accepts whatever is waiting, without blocking.
  int AcceptAll() {
    // An accept with nothing waiting would block, so a poll with zero timeout goes before each
    // one.
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) accepted.push_back(accept(fd, nullptr, nullptr));
    return static_cast<int>(accepted.size());
  }
  int fd;
  unsigned port;
  // These sockets belong to the listener, which closes them in its destructor.
  std::vector<int> accepted;
};

struct Ports : testing::Test {
  void SetUp() override { filetest::CaptureLog(); }
  PortManager manager;
};

TEST_F(Ports, TcpListenerAndClientExchangeBothWays) {
  TcpPort* server = manager.CreatePort<TcpPort>(false);
  // Port number 0 lets the system choose a free one, which is read back below; the "l" in the mode
  // asks for listening.
  ASSERT_TRUE(server->Connect(0, "", "rwl"));
  ASSERT_TRUE(server->IsListening());
  unsigned number = server->GetPortNumber();
  ASSERT_NE(number, 0u);

  TcpPort* client = manager.CreatePort<TcpPort>(false);
  ASSERT_TRUE(client->Connect(number, "127.0.0.1", "rw"));
  // Both sides are awaited, because the client may be connected before the server has accepted.
  ASSERT_TRUE(PumpUntil(manager, [&] { return server->IsConnected() && client->IsConnected(); }));
  EXPECT_EQ(ntohl(server->GetRemoteAddress().Ipv4()) >> 24, 127u);

  std::string big(200000, 'x');  // more than one socket buffer: queued, not lost
  // A repeating alphabet instead of one letter, so that swapped or repeated pieces show up in the
  // comparison and not just a wrong length.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  client->WriteData(big.data(), static_cast<unsigned>(big.size()));
  std::string got;
  ASSERT_TRUE(PumpUntil(manager, [&] {
    // Draining the server on each round keeps its buffer from having to hold all 200000 bytes.
    got += Take(server);
    return got.size() >= big.size();
  }));
  EXPECT_EQ(got, big);
  EXPECT_EQ(client->GetPendingWrite(), 0u);

  server->WriteData("pong", 4);
  ASSERT_TRUE(PumpUntil(manager, [&] { return client->GetDataSize() == 4; }));
  EXPECT_EQ(Take(client), "pong");

  // The peer closing is seen as a disconnect.
  manager.DestroyPort(server);
  // Both states are checked, as a client that is trying to connect again isn't connected either.
  ASSERT_TRUE(PumpUntil(manager, [&] { return !client->IsConnected() && !client->IsConnecting(); }));
}

TEST_F(Ports, TcpConnectTwiceKeepsTheConnectionAnotherPortReopens) {
  RawListener a, b;
  TcpPort* client = manager.CreatePort<TcpPort>(false);
  ASSERT_TRUE(client->Connect(a.port, "127.0.0.1", "rw"));
  ASSERT_TRUE(PumpUntil(manager, [&] { return client->IsConnected(); }));
  // The same address and port again: the call succeeds and the existing connection stays.
  ASSERT_TRUE(client->Connect(a.port, "127.0.0.1", "rw"));
  EXPECT_TRUE(client->IsConnected());
  ASSERT_TRUE(PumpUntil(manager, [&] { return a.AcceptAll() >= 1; }));
  // Leaves time for a wrongly opened second connection to arrive, which the count would otherwise
  // miss.
  core::Thread::Sleep(20);
  EXPECT_EQ(a.AcceptAll(), 1);

  ASSERT_TRUE(client->Connect(b.port, "127.0.0.1", "rw"));
  ASSERT_TRUE(PumpUntil(manager, [&] { return client->IsConnected() && b.AcceptAll() == 1; }));
}

TEST_F(Ports, RefusedConnectFailsFastAndIsReported) {
  TcpPort* client = manager.CreatePort<TcpPort>(false);
  // The result isn't checked, since a refusal may show at once or only in a later update.
  client->Connect(test::UnusedPort(), "127.0.0.1", "rw");
  // A writable socket is not a connected one: the real result is read back.
  int updates = 0;
  while ((client->IsConnecting() || client->IsConnected()) && updates < 2000) {
    manager.Update();
    ++updates;
    core::Thread::Sleep(1);
  }
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(client->IsConnecting());
  // Shows that the refusal ended the loop and not its limit of 2000 updates.
  EXPECT_LT(updates, 1000);
  EXPECT_TRUE(filetest::LoggedContaining("Failed to connect TCP port!"));
}

TEST_F(Ports, WritingToAClosedPeerDoesNotKillTheProcess) {
  RawListener peer;
  TcpPort* client = manager.CreatePort<TcpPort>(false);
  ASSERT_TRUE(client->Connect(peer.port, "127.0.0.1", "w"));
  ASSERT_TRUE(PumpUntil(manager, [&] { return client->IsConnected() && peer.AcceptAll() == 1; }));
  // Reset the connection from the peer's side.
  linger hard{1, 0};
  // Lingering switched on with a time of zero makes close send a reset instead of an orderly
  // shutdown.
  setsockopt(peer.accepted[0], SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  close(peer.accepted[0]);
  // The descriptor is already closed; left in the list, the destructor would close it a second
  // time.
  peer.accepted.clear();
  core::Thread::Sleep(20);
  std::string chunk(4096, 'z');
  // The first write after a reset need not be the one that reveals it, so writing goes on until
  // the port notices, for at most 50 chunks.
  for (int i = 0; i < 50 && client->IsConnected(); ++i) {
    client->WriteData(chunk.data(), static_cast<unsigned>(chunk.size()));
    manager.Update();
  }
  EXPECT_FALSE(client->IsConnected());  // still alive: no SIGPIPE
}

TEST_F(Ports, UdpDropsItsOwnDatagramsUnlessEchoIsAsked) {
  for (const char* mode : {"rw", "rwe"}) {
    SCOPED_TRACE(mode);
    unsigned number = test::UnusedPort(SOCK_DGRAM);
    UdpPort* udp = manager.CreatePort<UdpPort>(false);
    ASSERT_TRUE(udp->Connect(number, "127.0.0.1", mode));
    udp->WriteData("self", 4);
    // Then a datagram from elsewhere, so the own one has surely arrived first.
    int other = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = test::LoopbackAddress(number);
    sendto(other, "peer", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    close(other);
    std::string got;
    ASSERT_TRUE(PumpUntil(manager, [&] {
      got += Take(udp);
      // Waits for the foreign datagram and not for a length, because the expected total is 4 bytes
      // in one mode and 8 in the other.
      return got.find("peer") != std::string::npos;
    }));
    EXPECT_EQ(got, std::string(mode) == "rwe" ? "selfpeer" : "peer");
    manager.DestroyPort(udp);
  }
}

TEST_F(Ports, UdpWriterReachesAReaderOnAnotherPort) {
  unsigned number = test::UnusedPort(SOCK_DGRAM);
  UdpPort* reader = manager.CreatePort<UdpPort>(false);
  // The reader is given a name and the writer a numeric address, and both must lead to the same
  // place.
  ASSERT_TRUE(reader->Connect(number, "localhost", "r"));
  UdpPort* writer = manager.CreatePort<UdpPort>(false);
  ASSERT_TRUE(writer->Connect(number, "127.0.0.1", "w"));  // unbound: its own source port
  writer->WriteData("one", 3);
  writer->WriteData("two", 3);
  std::string got;
  ASSERT_TRUE(PumpUntil(manager, [&] {
    got += Take(reader);
    return got.size() >= 6;
  }));
  // The two datagrams are joined in the receive buffer, so their boundaries are lost to whoever
  // reads it.
  EXPECT_EQ(got, "onetwo");
  EXPECT_EQ(writer->GetDataSize(), 0u);
}

}  // namespace
