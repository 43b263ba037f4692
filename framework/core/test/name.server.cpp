/*
 * Answers DNS queries on a loopback UDP socket from a single thread, which parses each packet,
 * asks the rule and queues a finished reply until it is due or let go. Run sleeps in poll, then
 * calls Receive to fill the queue and SendDue to empty it; an eventfd wakes it for LetGo and for
 * destruction. The queue belongs to that thread and needs no lock, while the query counts, names,
 * send times and let-go flag are shared with the test's threads under m_lock.
 */
#include "framework/core/test/name.server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "framework/core/test/scripted.server.h"

namespace test {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kHeader = 12;
constexpr uint16_t kTypeA = 1;

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}

// The query's name and type, and where its question ends; false when the
// bytes do not hold one question, read to its end.
bool ReadQuestion(const uint8_t* q, size_t size, std::string* name, uint16_t* type, size_t* end) {
  // The size check comes first because the other two read header bytes. A packet with the response
  // bit set is refused, so an answer is never answered.
  if (size < kHeader || (q[2] & 0x80) || Read16(q + 4) != 1) return false;
  size_t at = kHeader;
  for (;;) {
    if (at >= size) return false;
    const size_t length = q[at++];
    if (length == 0) break;
    // A query's name is never compressed; a label has at most 63 bytes.
    if (length > 63 || length > size - at || name->size() + length + 1 > 255) return false;
    // Labels are joined with dots: the bytes 1 'a' 4 'test' 0 give "a.test", and a lone 0 gives an
    // empty name.
    if (!name->empty()) *name += '.';
    name->append(reinterpret_cast<const char*>(q + at), length);
    at += length;
  }
  // Type and class take two bytes each; the class is stepped over without being looked at.
  if (size - at < 4) return false;
  *type = Read16(q + at);
  *end = at + 4;
  return true;
}

// The answer to the query whose question ends at `end`: its header and
// question, then the address when one is given for an A query.
std::vector<uint8_t> ReplyTo(const uint8_t* q, size_t end, uint16_t type, const NameAnswer& answer, bool no_such_name) {
  // Keeps the query's id and question, and drops whatever followed the question.
  std::vector<uint8_t> r(q, q + end);
  // A known name asked for another type gets no error and no records, which tells a resolver that
  // the name exists without such data.
  const bool address = !no_such_name && type == kTypeA;
  r[2] = uint8_t(0x80 | (q[2] & 0x01));  // an answer, recursion as asked
  r[3] = uint8_t(0x80 | (no_such_name ? 3 : 0));
  r[6] = 0;
  r[7] = address ? 1 : 0;
  // The copy ends with the question, so the authority and additional counts must not carry over
  // from the query.
  std::fill(r.begin() + 8, r.begin() + kHeader, 0);
  if (address) {
    // The two top bits mark a pointer; the rest is 12, the offset just past the header where the
    // question's name begins.
    Put16(&r, 0xC00C);  // the question's name
    Put16(&r, kTypeA);
    Put16(&r, 1);       // IN
    // The time to live is 32 bits wide: a zero upper half, then 60.
    Put16(&r, 0);
    Put16(&r, 60);      // seconds to keep it
    Put16(&r, 4);
    // The address is already in network order, so its bytes go out as they lie in memory.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&answer.ipv4);
    r.insert(r.end(), bytes, bytes + 4);
  }
  return r;
}

}  // namespace

NameAnswer LoopbackAnswer() { return AddressAnswer("127.0.0.1"); }

NameAnswer AddressAnswer(const char* dotted, double after_seconds) {
  NameAnswer a;
  a.is = NameAnswer::Is::kAddress;
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  a.ipv4 = address.s_addr;
  a.after_seconds = after_seconds;
  return a;
}

NameAnswer NoSuchName(double after_seconds) {
  NameAnswer a;
  a.is = NameAnswer::Is::kNoSuchName;
  a.after_seconds = after_seconds;
  return a;
}

NameServer::NameServer(std::function<NameAnswer(const std::string&)> rule) : m_rule(std::move(rule)) {
  m_socket = BindLoopback(SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, m_port);
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Started last, since Run uses the socket and the eventfd from its first pass.
  m_thread = std::thread([this] { Run(); });
}

NameServer::~NameServer() {
  // The flag must be set before the wake-up: a thread woken earlier could find it false, sleep
  // again without a time-out and leave join waiting. The descriptors are closed once nobody polls
  // them.
  m_stop = true;
  eventfd_write(m_wake, 1);
  m_thread.join();
  close(m_socket);
  close(m_wake);
}

std::string NameServer::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

int NameServer::Queries() const {
  std::lock_guard<std::mutex> hold(m_lock);
  int n = 0;
  for (const auto& name : m_queries) n += name.second;
  return n;
}

int NameServer::Queries(const std::string& name) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto found = m_queries.find(name);
  return found == m_queries.end() ? 0 : found->second;
}

std::vector<std::string> NameServer::Names() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_names;
}

int NameServer::Answered() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_answered;
}

SteadyClock::time_point NameServer::AnsweredAt(const std::string& name) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto found = m_answered_at.find(name);
  return found == m_answered_at.end() ? SteadyClock::time_point() : found->second;
}

void NameServer::LetGo() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_let_go = true;
  }
  // Held replies set no time-out, so without this wake-up they could wait until the next query.
  eventfd_write(m_wake, 1);
}

void NameServer::Run() {
  while (!m_stop) {
    int timeout_ms = -1;
    const auto now = SteadyClock::now();
    for (const Pending& p : m_pending) {
      if (p.held) continue;
      // The cast drops the fraction, so one is added to avoid waking early: 2.4 ms left gives 3. A
      // reply 5 ms late gives -4, which becomes 0 below.
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count() + 1;
      timeout_ms = int(std::max<long long>(0, timeout_ms < 0 ? ms : std::min<long long>(timeout_ms, ms)));
    }
    pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
    poll(fds, 2, timeout_ms);
    if (fds[1].revents & POLLIN) {
      // Reading resets the counter; left as it is, poll would return at once on every pass.
      eventfd_t ignored;
      eventfd_read(m_wake, &ignored);
    }
    // Receiving first lets a reply without delay leave in this same pass.
    if (fds[0].revents & POLLIN) Receive();
    SendDue();
  }
}

void NameServer::Receive() {
  uint8_t query[512];
  sockaddr_in from{};
  // Takes every waiting datagram; the non-blocking socket returns -1 when none is left.
  for (;;) {
    socklen_t from_size = sizeof from;
    const ssize_t n = recvfrom(m_socket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 0) return;
    std::string name;
    uint16_t type = 0;
    size_t end = 0;
    if (!ReadQuestion(query, size_t(n), &name, &type, &end)) {
      ++m_bad;
      continue;
    }
    bool let_go;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_queries[name]++ == 0) m_names.push_back(name);
      let_go = m_let_go;
    }
    // Called without the lock, so the rule may itself ask for the counts, which already include
    // this query.
    const NameAnswer answer = m_rule(name);
    if (answer.is == NameAnswer::Is::kNever) continue;
    const bool held = answer.is == NameAnswer::Is::kHeld;
    const bool no_such_name = held ? answer.no_such_name : answer.is == NameAnswer::Is::kNoSuchName;
    Pending p;
    p.due = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                     std::chrono::duration<double>(held ? 0 : answer.after_seconds));
    p.name = name;
    p.reply = ReplyTo(query, end, type, answer, no_such_name);
    const auto* sender = reinterpret_cast<const uint8_t*>(&from);
    p.from.assign(sender, sender + sizeof from);
    // Once LetGo has been called, a held answer is queued as an ordinary one that is due now.
    p.held = held && !let_go;
    m_pending.push_back(std::move(p));
  }
}

void NameServer::SendDue() {
  const auto now = SteadyClock::now();
  bool let_go;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    let_go = m_let_go;
  }
  for (auto p = m_pending.begin(); p != m_pending.end();) {
    // A held reply waits for the flag alone, any other for its time alone.
    if (p->held ? !let_go : p->due > now) {
      ++p;
      continue;
    }
    // Counted before it is sent: a test that saw the answer come sees it
    // counted.
    {
      std::lock_guard<std::mutex> hold(m_lock);
      ++m_answered;
      // emplace leaves an existing entry as it is, so a repeated name keeps the time of its first
      // answer.
      m_answered_at.emplace(p->name, SteadyClock::now());
    }
    sendto(m_socket, p->reply.data(), p->reply.size(), 0, reinterpret_cast<const sockaddr*>(p->from.data()),
           socklen_t(p->from.size()));
    p = m_pending.erase(p);
  }
}

}  // namespace test
