#pragma once
// One host looked up on a thread of its own, so the thread that asks (the
// frame loop's) never waits for a name server: it asks Done() between its
// steps, or sleeps on Descriptor(), readable once the answer is in.
// Dropping a lookup never waits either: its thread ends by itself when the
// resolver returns, holding only what is its own. Every method is the
// owner's thread's; the resolver runs on the lookup's thread.
#include <memory>
#include <string>

#include "framework/core/port/net.address.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"

namespace page {

class HostLookup {
 public:
  HostLookup(const ResolveHost& resolve, const std::string& host, unsigned port);
  ~HostLookup();
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  bool Done() const;
  // The answer once Done (invalid: the name does not resolve).
  port::NetAddress Address() const;
  // Readable once Done; stays the lookup's.
  int Descriptor() const;

 private:
  struct Answer;
  std::shared_ptr<Answer> m_answer;
};

}  // namespace page
