#pragma once
// A TCP client connection (IPv4, or IPv6 to a bracketed literal such as
// "[::1]"), or an IPv4 listener that accepts one connection. Non-blocking
// throughout: connecting finishes in Update, unsent bytes wait in
// a queue, and writes to a closed peer never raise SIGPIPE.
#include <cstddef>
#include <cstdint>

#include "framework/core/port/net.address.h"
#include "framework/core/port/port.h"

namespace port {

class TcpPort : public Port {
 public:
  TcpPort(PortManager* manager, bool externalBuffersOnly);
  ~TcpPort() override;

  // Mode letters: "r" read, "w" write, "l" listen on `port` (0 picks a free one).
  bool Connect(unsigned port, const qm::string& location, const qm::string& mode) override;
  // A client connection to `address` as it is, nothing looked up (mode "r",
  // "w" or "rw"): what was judged before is what is reached.
  bool ConnectTo(unsigned port, const NetAddress& address, const qm::string& mode);
  bool ReConnect() override;
  void Disconnect() override;
  void Update() override;
  bool Wait(double seconds) override;
  void WriteData(const char* data, unsigned length) override;

  const NetAddress& GetRemoteAddress() const { return m_remote; }
  // The connection's socket (-1 when closed), for owners that poll() on it.
  int GetDescriptor() const { return m_socket; }
  size_t GetPendingWrite() const { return m_pending.size(); }
  bool IsListening() const { return m_listening; }
  // An idle connection the peer has closed is disconnected; true while it lives.
  bool ProbeAlive();
  // The latest outgoing connection was established, whether or not it is
  // still open (a peer that accepts and closes at once).
  bool WasEstablished() const { return m_established; }
  // For an owner that polls the descriptor before each Update: what its
  // poll saw. Not readable: the next Update does not try to receive.
  // Readable: it receives until a read comes back short, the kernel's queue
  // then emptied, and leaves any later bytes to the next poll instead of
  // asking again until the kernel says there is nothing. Used up by the
  // next Update (and by any reconnection); without it Update receives
  // until there is nothing, as for an owner that does not poll.
  void SetPolledReadable(bool readable) { m_polled = readable ? Polled::kReadable : Polled::kQuiet; }
  // The most one Update receives, for an owner that bounds its step's work
  // (0: up to 256 reads of 64 KiB). What is left stays in the kernel, and
  // the descriptor stays readable for the owner's poll.
  void SetReceiveBound(size_t bytes) { m_receive_bound = bytes; }
  // For an owner that polls the descriptor: it reports readable only once
  // `bytes` wait (the socket's low-water mark), or at the peer's close or an
  // error whatever waits, or when the kernel's buffer is nearly full. A
  // receive still takes whatever waits. Applies to the connection open now
  // (a new one starts at 1, any byte); set again only when it changes.
  void SetReadableBytes(int bytes);

 private:
  // Connect's and ConnectTo's common part; `shown` names the peer in logs.
  bool Open(unsigned port, const NetAddress& address, const qm::string& shown, const qm::string& mode);
  bool Fail(const char* message);
  void Established();
  void FlushPending();
  // `until_short`: stop at the first short read (the owner polls).
  void Receive(bool until_short);
  void StopListening();

  int m_listener = -1;
  int m_socket = -1;
  NetAddress m_remote;
  bool m_established = false;
  qm::string m_pending;
  enum class Polled : uint8_t { kUnknown, kQuiet, kReadable };
  Polled m_polled = Polled::kUnknown;
  size_t m_receive_bound = 0;
  int m_readable_bytes = 1;  // the socket's low-water mark
};

}  // namespace port
