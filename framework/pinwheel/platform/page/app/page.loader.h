#pragma once
// Fetches a page, or a page's pictures, with the project's HTTP client
// stepped from the caller's loop (no thread of its own): GET, redirects
// followed up to kMaxRedirects hops, "about:blank" as an empty page, and a
// short reason for everything that gives no page (an address that does not
// parse, another scheme, a port or an address the request may not reach, a
// refused connection, a status other than 2xx, a body over the bound, a
// time-out, a name that does not resolve). Every address, a redirect's
// Location included, is parsed as browsers parse it before it goes out
// (page.address.h); its host is looked up once, the address found is
// checked against where the request may go (page.reach.h), and the client
// connects to that address and no other. A name's lookup (the limits'
// names) runs on the resolver's thread (page.lookup.h), so a slow name
// server holds no step: its answer is one of the wake sources, and a
// request whose lookup cannot be made (no thread for the resolver) fails
// at once. A lookup not answered by the deadline is cancelled and fails
// saying so, not blaming a server that was never asked.
// An address written as one needs no lookup.
// Everything one Start fetches shares one deadline, redirects included,
// on the monotonic clock: a frozen process clock (a headless run's) never
// holds a load, and no hop starts a deadline of its own. Between steps the
// caller may sleep on the client's sockets and the deadline (WakeSources).
// Main thread; results are the loader's until the next Start.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.answer.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"

namespace http {
class HttpManager;
class Request;
}  // namespace http

namespace page {

// What a step of the client receives from one connection at a time: a
// step's work is bounded by its time, looked at between reads, whatever a
// socket holds. What is left waits in the kernel, its socket ready for the
// next step.
constexpr size_t kReceiveBytesPerRead = 64 << 10;
// What makes a request's socket wake a caller sleeping on it (WakeSources):
// a good share of a read waiting, the end of a body of known length, the
// server's close or an error, and any byte of the answer's header. Bytes
// that trickle in below it wait in the kernel for the caller's next step at
// its own pace (the frame loop's next tick), so a turn taken for them
// carries a share of a read, not a byte.
constexpr size_t kWakeBytes = kReceiveBytesPerRead / 4;

struct LoaderLimits {
  size_t body_bytes = 2u << 20;  // a larger page (or picture) is refused
  double seconds = 10;           // a page, from its Start to its last byte, redirects included
  double picture_seconds = 10;   // each picture of a page, from its request's start (page.pictures.fetch.h)
  SpaceOfAddress space_of = SpaceOf;
  // Who looks a request's name up, and keeps the answer a while.
  std::shared_ptr<Names> names = SystemNames();
};

struct Fetched {
  bool ok = false;
  std::string address;  // after redirects
  std::string content_type;
  std::string body;
  std::string error;  // when not ok: why, in a few words
  unsigned status = 0;  // of the last answer, 0 when none came
  // Where the last answer came from: what the page's own requests may reach.
  AddressSpace space = AddressSpace::kPublic;
};

class PageLoader {
 public:
  explicit PageLoader(LoaderLimits limits = LoaderLimits());
  ~PageLoader();
  PageLoader(const PageLoader&) = delete;
  PageLoader& operator=(const PageLoader&) = delete;

  // Starts fetching the addresses in order (a page is one address), ending
  // whatever was being fetched; what is not in `seconds` from now (0: the
  // limits' page seconds) fails as not answered in time. `requester` is
  // the space of the page that asks for them; loopback, the most private,
  // may reach anything (what the user opens).
  void Start(const std::vector<std::string>& addresses, double seconds = 0,
             AddressSpace requester = AddressSpace::kLoopback);
  void Stop();
  bool Busy() const { return m_next < m_results.size(); }
  // Runs the client while it has work ready, a read at a time, for at most
  // `budget_seconds` of the monotonic clock (and a read past it), and about
  // `budget_bytes` received (a caller's piece, for one that steps several in
  // turn; at least one read of the client is made), and with `one_result`
  // only until a result has ended (for a caller that bounds what it holds);
  // true once every address has its result (then Results() holds them, in
  // order). The body is moved out of the client as it comes, so it is held
  // once and the end of a fetch copies no more than a read.
  bool Step(double budget_seconds = 0.005, bool one_result = false, size_t budget_bytes = SIZE_MAX);
  // What the last Step received, headers included.
  size_t StepBytes() const { return m_step_bytes; }
  const std::vector<Fetched>& Results() const { return m_results; }
  // The same, for a caller that takes a body away instead of copying it.
  std::vector<Fetched>& Results() { return m_results; }
  // How many results, from the first, have ended: each is final as soon
  // as its own fetch ends, before Step says all are (for a caller that
  // takes them as they come).
  size_t Finished() const { return m_next; }
  const LoaderLimits& Limits() const { return m_limits; }
  // The bytes of the answer received so far (for a caller bounding what it
  // holds); 0 between requests.
  size_t Receiving() const;
  // While Busy(), what the next Step waits on: the client's sockets, with
  // the poll events wanted, are appended (readable once kWakeBytes wait or
  // the answer's end has come); `due_us` is lowered to the
  // deadline or the client's next time-out (core::Clock's monotonic
  // microseconds), to now when the client has work before any socket is
  // ready. The descriptors stay the loader's and change with its steps.
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const;

 private:
  void Begin(const std::string& address);
  // The host's address is in: judged, then asked for from exactly there.
  void Looked(const port::NetAddress& ip);
  void Finish(bool ok, const std::string& error);
  // The request's answer read (page.answer.h) and acted on.
  void Check();
  // Every address not fetched yet fails: the deadline has passed.
  void TimeOut();
  // Whether one of the client's sockets is ready, or it has none yet.
  bool ClientReady() const;
  // The body received so far is appended to the result's.
  void KeepBody();

  LoaderLimits m_limits;
  std::vector<std::string> m_addresses;
  std::vector<Fetched> m_results;
  size_t m_next = 0;
  int m_hops = 0;
  double m_seconds = 0;     // the current Start's time, for its time-out text
  uint64_t m_deadline = 0;  // monotonic microseconds
  AddressSpace m_requester = AddressSpace::kLoopback;
  std::unique_ptr<HostLookup> m_lookup;  // while the request's host is looked up
  std::string m_host, m_target;          // the request's host, and the address the client is given
  std::unique_ptr<http::HttpManager> m_client;
  http::Request* m_request = nullptr;
  size_t m_step_bytes = 0;
};

}  // namespace page
