#pragma once
// One host looked up beside the frame loop, so the thread that asks (the
// frame loop's) never waits for a name server: it asks Done() between its
// steps, or sleeps on Descriptor(), readable once the answer is in.
// A name is looked up once: the lookups of the same name of one resolver
// (Names) share the answer in flight, and a found address is reused for
// kKeepSeconds (a name that does not resolve for kKeepFailedSeconds), so a
// page's pictures from a few hosts cost a few lookups, and opening it again
// none.
// The lookups of the whole process share a few threads. A lookup someone
// waits for is a live one: at most kLookupThreads run at once, of which
// pictures' at most kPictureLookups, so a page's own lookup (its address,
// a link's, Back's) never waits behind its pictures. A lookup dropped by
// everyone waiting for it (its page left, or its time bound passed) leaves
// the queue, or, when a thread is already asking the resolver, is let go:
// it no longer counts, another thread takes the next lookup, and its
// answer still fills the table when it comes. Threads in all, live and let
// go, stay within kMostLookupThreads, and pictures start none past
// kPictureThreads busy, so name servers that never answer hold at most
// that many threads and still leave some to pages. Threads are started as
// needed and kept. When no thread runs and none can be started (address
// space, a process limit), the lookup is refused at once and never made,
// here or anywhere.
// HostLookup's methods are the owner's thread's (one thread per lookup);
// Names may be shared by any threads. The resolver runs on a lookup
// thread and must keep nothing of the owner's.
#include <memory>
#include <string>

#include "framework/core/port/net.address.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"

namespace page {

// Lookups waited for at once, in the process.
constexpr int kLookupThreads = 4;
// Of those, pictures' (the rest is kept for pages).
constexpr int kPictureLookups = 3;
// Threads in all, those let go in a hung lookup included.
constexpr int kMostLookupThreads = 8;
// Pictures' lookups start while fewer threads than this are busy.
constexpr int kPictureThreads = 6;
// How long an answer is reused: found, and not resolving.
constexpr double kKeepSeconds = 60;
constexpr double kKeepFailedSeconds = 2;

// Who waits for a lookup: pages go first.
enum class LookupFor { kPage, kPicture };

// One resolver and the answers it gave, kept a while. Any thread; shared
// by the loaders that use it (what the lookup threads hold of it outlives
// it).
class Names {
 public:
  explicit Names(ResolveHost resolve, double keep_seconds = kKeepSeconds,
                 double keep_failed_seconds = kKeepFailedSeconds);
  ~Names();
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;

  struct Entry;  // a name's lookup, in flight or answered

 private:
  friend class HostLookup;
  ResolveHost m_resolve;
  double m_keep_seconds, m_keep_failed_seconds;
  struct Table;
  std::unique_ptr<Table> m_table;  // under the lookup threads' lock
};

// The system's resolver (LookUpHost) with the process's one table.
const std::shared_ptr<Names>& SystemNames();

// The process's lookup threads now (named "page lookup"): those started,
// and of them those in a lookup, live or let go. For tests and figures.
struct LookupThreadCount {
  int threads = 0, busy = 0;
};
LookupThreadCount LookupThreadsNow();

class HostLookup {
 public:
  HostLookup(const std::shared_ptr<Names>& names, const std::string& host, unsigned port,
             LookupFor who = LookupFor::kPage);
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

 private:
  std::shared_ptr<Names> m_names;
  std::shared_ptr<Names::Entry> m_entry;
  LookupFor m_who;
  int m_fd = -1;
  bool m_refused = false;
};

}  // namespace page
