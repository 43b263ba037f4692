#pragma once
// A name server for tests, on 127.0.0.1 over UDP: each query for a name's
// IPv4 address (an A record) is answered as the test's rule says for the
// name: an address or "no such name" at once, or after a while, or held
// until the test lets it go, or never. It counts the queries by name and
// notes when each answer left. Runs on a thread of its own, which sleeps
// until a query comes or an answer is due; the rule is called there.
// A query it cannot read (cut short, a label past its bytes) is counted as
// bad and never answered.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct NameAnswer {
  enum class Is { kAddress, kNoSuchName, kHeld, kNever };
  Is is = Is::kNever;
  uint32_t ipv4 = 0;           // network order (kAddress)
  double after_seconds = 0;    // how long after the query it leaves (kAddress, kNoSuchName)
  bool no_such_name = false;   // kHeld: what it says once let go (else `ipv4`)
};

// Answers at once with 127.0.0.1, with `ipv4`, with "no such name".
NameAnswer LoopbackAnswer();
NameAnswer AddressAnswer(const char* dotted, double after_seconds = 0);
NameAnswer NoSuchName(double after_seconds = 0);

class NameServer {
 public:
  // `rule` is asked once for each query, with the name as it came
  // ("a.example.test").
  explicit NameServer(std::function<NameAnswer(const std::string& name)> rule);
  ~NameServer();
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;

  unsigned Port() const { return m_port; }
  // "127.0.0.1:PORT", as a resolver's server list names it.
  std::string Address() const;
  // Queries received in all, and for one name; names queried, in order
  // of their first query; queries it could not read.
  int Queries() const;
  int Queries(const std::string& name) const;
  std::vector<std::string> Names() const;
  int Bad() const { return m_bad.load(); }
  // Answers sent in all.
  int Answered() const;
  // When the first answer for the name left (steady clock; epoch when none).
  std::chrono::steady_clock::time_point AnsweredAt(const std::string& name) const;
  // Held queries are answered now (those still to come too).
  void LetGo();

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::string name;
    std::vector<uint8_t> reply;
    std::vector<uint8_t> from;  // the sender's sockaddr_in
    bool held = false;
  };
  void Run();
  void Receive();
  void SendDue();

  std::function<NameAnswer(const std::string&)> m_rule;
  int m_socket = -1;
  int m_wake = -1;
  unsigned m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_bad{0};
  mutable std::mutex m_lock;
  std::map<std::string, int> m_queries;
  std::vector<std::string> m_names;
  std::map<std::string, std::chrono::steady_clock::time_point> m_answered_at;
  int m_answered = 0;
  bool m_let_go = false;
  std::vector<Pending> m_pending;  // the thread's own
  std::thread m_thread;
};

}  // namespace test
