#pragma once
// One host looked up beside the frame loop, so the thread that asks (the
// frame loop's) never waits for a name server: it asks Done() between its
// steps, or sleeps on Descriptor(), readable once the answer is in.
// The lookups of the whole process share a few threads (kLookupThreads,
// started as they are needed and kept): a name server that never answers
// holds those and nothing more, and a lookup asked meanwhile waits its turn
// in a queue. A lookup dropped (its page left) leaves the queue, or, when a
// thread is already asking the resolver, has its answer thrown away there;
// its descriptor is closed at once either way. When no thread runs and none
// can be started (address space, a process limit), the lookup is refused
// at once and never made, here or anywhere.
// Every method is the owner's thread's (one thread per lookup); the
// resolver runs on a lookup thread and must keep nothing of the owner's.
#include <memory>
#include <string>

#include "framework/core/port/net.address.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"

namespace page {

// At most this many names are being looked up at once in the process.
constexpr int kLookupThreads = 4;

class HostLookup {
 public:
  HostLookup(const ResolveHost& resolve, const std::string& host, unsigned port);
  ~HostLookup();
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // No thread could be had for it: it will never be made (Done, too).
  bool Refused() const { return m_refused; }
  bool Done() const;
  // The answer once Done (invalid: the name does not resolve, or Refused).
  port::NetAddress Address() const;
  // Readable once Done (-1 when no descriptor could be made: then Done is
  // to be asked); stays the lookup's, closed when it is dropped.
  int Descriptor() const { return m_fd; }

  struct Asked;  // what the lookup threads hold of it

 private:
  std::shared_ptr<Asked> m_asked;
  int m_fd = -1;
  bool m_refused = false;
};

}  // namespace page
