#pragma once
// A host's address looked up without the asker ever waiting for a name
// server: the asker (the frame loop) asks Done() between its steps, or
// sleeps on Descriptor(), readable once the answer is in.
// Names are looked up as the system's resolver looks them up: the hosts
// file first, then `localhost` (loopback whatever the files say), then DNS
// by c-ares with resolv.conf's name servers, search list, ndots, timeout
// and attempts (NSS modules other than files and dns, mDNS among them, are
// not consulted). Both files are read by this resolver, never by c-ares,
// as regular files only and without waiting (page.resolver.files.h), and
// handed to each channel as its options: a FIFO, a device or a folder in
// their place is said once and taken as empty, and holds no lookup. They
// are read on the resolver's thread, never the asker's: the first lookup
// after the hosts file changed reads it into its index there (a 10 MB
// file of 300,000 lines, about 0.15 s), and holds the lookups asked
// meanwhile, never the frame loop.
// Every lookup of a resolver (Names) runs on its one resolver thread,
// which waits on the lookups' sockets and time-outs together, so a name
// server that never answers holds no thread and no other lookup: a lookup
// costs a socket and a little memory while it runs, and ends when its
// asker stops waiting (its page left, its time bound passed, the picture
// dropped). A thread of its own rather than the frame loop's poll set:
// c-ares' retries and answers then go on whoever the loop steps (a
// picture waiting for its turn is not stepped, nor the view while the
// globe is shown), and the loop still sleeps on one descriptor a lookup. A name is looked up once: the askers of a name share its
// lookup in flight, which is cancelled when the last of them goes, and its
// answer is reused for kKeepSeconds (a name that does not resolve for
// kKeepFailedSeconds), so a page's pictures from a few hosts cost a few
// lookups, and opening it again none.
// HostLookup's methods are its owner's thread's (any thread, one per
// lookup); Names may be shared by lookups of any threads.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/core/port/net.address.h"
#include "framework/pinwheel/platform/page/app/page.names.table.h"
#include "framework/pinwheel/platform/page/app/page.resolver.files.h"
#include "framework/pinwheel/platform/page/app/page.server.address.h"

struct ares_addrinfo;

namespace page {

// How long an answer is reused: found, and not resolving.
constexpr double kKeepSeconds = 60;
constexpr double kKeepFailedSeconds = 2;

// Where the resolver asks. The defaults are the system's; tests point it
// at a name server and files of their own.
struct NameServers {
  std::string resolv_conf;  // the file read for servers and options ("": /etc/resolv.conf)
  std::string hosts;        // the hosts file ("": /etc/hosts)
  // "127.0.0.1:5300,[::1]:5300" (page.server.address.h): these instead of
  // the file's. A list that does not read is said once and not used.
  std::string servers;
  std::string lookups = "fb";  // 'f' the hosts file, 'b' DNS, in that order
  double keep_seconds = kKeepSeconds;
  double keep_failed_seconds = kKeepFailedSeconds;
  // Takes a line (with its end) for standard error, on the resolver's
  // thread ({}: standard error's line queue, standard.lines.h).
  std::function<void(std::string_view)> say;
};

class HostLookup;

// One resolver: its thread (named "page resolver", started with the first
// lookup it makes, ended with it) and the answers it gave, kept a while.
// Shared by the lookups that use it: the last to go ends it.
class Names {
 public:
  explicit Names(NameServers servers = NameServers());
  ~Names();
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;

  // Lookups someone waits for, and queries the resolver's thread still
  // runs (it ends those cancelled as it takes the order). For tests and
  // figures.
  size_t Running() const;
  size_t Queries() const { return m_queries.load(std::memory_order_relaxed); }

 private:
  friend class HostLookup;
  struct Query;
  // Starts the thread if it is not running; false when it cannot be.
  bool Started();
  void Wake() const;
  void Serve();
  void StartQuery(uint64_t lookup, const std::string& host, std::vector<std::unique_ptr<Query>>* running);
  // The answer of the hosts file or of `localhost`'s own, when the name
  // has one.
  port::NetAddress AnswerOfFiles(const std::string& host) const;
  static void Answered(void* query, int status, int timeouts, ares_addrinfo* answer);
  void Tell(uint64_t lookup, const port::NetAddress& address);

  const NameServers m_servers;
  std::vector<ServerAddress> m_listed;  // m_servers.servers as read
  ResolverFiles m_files;                // the resolver's thread's
  mutable std::mutex m_lock;
  NameTable m_table;  // under m_lock
  // What the thread is to do next, under m_lock: lookups to start (id,
  // name) and to cancel (id); and whether it is to end.
  std::vector<std::pair<uint64_t, std::string>> m_to_start;
  std::vector<uint64_t> m_to_cancel;
  bool m_ending = false;
  std::atomic<size_t> m_queries{0};
  int m_wake = -1;  // an eventfd the thread sleeps on beside its sockets
  std::thread m_thread;
};

// The system's resolver, shared by the whole process (never freed). The
// variable QM_NAME_SERVERS ("127.0.0.1:5300") gives it other servers than
// resolv.conf's: the window's tests run it against a name server of their
// own. One that does not read is said once on standard error and not used.
const std::shared_ptr<Names>& SystemNames();

// The address in a lookup's answer as c-ares hands it over (`status`, and
// the answer, which stays the caller's): its first IPv4 address, invalid
// when the lookup failed or gave none. Any thread.
port::NetAddress AddressOfAnswer(int status, const ares_addrinfo* answer);

class HostLookup {
 public:
  HostLookup(const std::shared_ptr<Names>& names, const std::string& host);
  // Cancels the lookup unless someone else waits for the name.
  ~HostLookup();
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // The resolver's thread could not be started: the lookup is never made
  // (Done, too).
  bool Refused() const { return m_refused; }
  bool Done() const { return m_refused || m_done.load(std::memory_order_acquire); }
  // The answer once Done (invalid: the name does not resolve, or Refused).
  port::NetAddress Address() const { return Done() && !m_refused ? m_address : port::NetAddress(); }
  // Readable once Done (-1 when no descriptor could be made: then Done is
  // to be asked); stays the lookup's, closed when it is dropped.
  int Descriptor() const { return m_fd; }

 private:
  friend class Names;
  // The answer is in: kept, and the descriptor made readable (under the
  // resolver's lock).
  void Tell(const port::NetAddress& address);

  std::shared_ptr<Names> m_names;
  std::string m_host;
  int m_fd = -1;
  bool m_refused = false;
  port::NetAddress m_address;  // written once, before m_done
  std::atomic<bool> m_done{false};
};

}  // namespace page
