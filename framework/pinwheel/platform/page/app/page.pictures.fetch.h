#pragma once
// A page's pictures fetched side by side, as browsers fetch them: up to six
// requests to one host (its name and port) at once and twelve in all, each
// picture a PageLoader of its own with a time bound of its own from when
// its request starts, so a server that never answers leaves its pictures'
// boxes empty and holds none of the others. Pictures are asked for in the
// page's order (one whose host is full waits; another host's goes first)
// and handed out as each ends, in the order they end.
// What the caller holds of them (fetched, not yet passed on) and what is
// coming (received by requests not yet ended) together stay within the
// bound it gives: past it no request starts, and only the request furthest
// along reads on, and that only while the caller holds none, so the fetch
// never stalls on its own bytes and never holds more than the bound and
// one picture; the others' sockets fill meanwhile.
// Main thread; stepped from the caller's loop like PageLoader, whose
// results it hands out (their bodies are the caller's).
#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.loader.h"

namespace page {

constexpr int kPictureRequestsPerHost = 6;
constexpr int kPictureRequests = 12;

class PictureFetch {
 public:
  // `bound`: what the caller's held pictures and those coming may reach.
  PictureFetch(LoaderLimits limits, size_t bound);
  ~PictureFetch();
  PictureFetch(const PictureFetch&) = delete;
  PictureFetch& operator=(const PictureFetch&) = delete;

  // Ends whatever was being fetched and starts on `addresses`; each
  // request has `seconds` from its start (0: the limits' picture seconds)
  // and may reach what `requester`, the page's space, may.
  void Start(const std::vector<std::string>& addresses, double seconds, AddressSpace requester);
  void Stop();
  // A picture still waiting for its turn or coming.
  bool Busy() const { return m_next < m_addresses.size() || !m_running.empty(); }
  // Runs the requests that may read for at most `budget_seconds` (and a
  // read past it), a read of each in turn, starting waiting ones as room
  // allows; `held` is what the caller holds now. Each picture whose request
  // ended (fetched or not) is appended to `ended`.
  void Step(double budget_seconds, size_t held, std::vector<Fetched>* ended);
  // The bytes received by requests not yet ended (each holds them once,
  // moved out of its client as they come).
  size_t Coming() const;
  // While Busy(): what the next Step waits on, for the requests that may
  // read with `held` held (see PageLoader::WakeSources); a request to be
  // started makes `due_us` now.
  void WakeSources(size_t held, std::vector<pollfd>* fds, uint64_t* due_us) const;

 private:
  struct Running {
    std::unique_ptr<PageLoader> loader;
    std::string host;
  };
  // Starts the waiting pictures whose hosts have room, in the page's order.
  void StartWaiting(size_t held);
  bool MayStart(size_t held) const;
  // Fewer than six requests run to the picture's host.
  bool HostHasRoom(size_t picture) const;
  // The requests that may read now: all within the bound; past it the one
  // furthest along while nothing is held, else none.
  std::vector<size_t> Reading(size_t held) const;

  LoaderLimits m_limits;
  size_t m_bound;
  double m_seconds = 0;
  AddressSpace m_requester = AddressSpace::kPublic;
  std::vector<std::string> m_addresses;
  std::vector<std::string> m_hosts;  // each address's host and port ("" when it does not parse)
  std::vector<bool> m_started;
  size_t m_next = 0;  // the first picture not started
  std::vector<Running> m_running;
  size_t m_turn = 0;  // which request reads first in a step, in turn
};

}  // namespace page
