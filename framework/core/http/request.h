#pragma once
// One HTTP GET: its request text, the response header and the body buffer.
// The manager's thread writes every field and stores the state last; the
// owner reads the other fields only after it has seen a final state.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/core/port/net.address.h"
#include "framework/core/system/date.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/range.h"

namespace core {
class File;
}

namespace http {

class Connection;

enum State : uint16_t {
  kNew = 0,
  kConnecting = 1,
  kWaitingForHeader = 2,
  kTransferring = 3,
  kComplete = 4,
  kFailed = 5,
  kTimedOut = 6,
};

inline bool IsFinal(unsigned state) { return state >= kComplete; }

// No Range line: the range {0, 0}.
extern const Range<unsigned> no_range;
inline bool IsNoRange(const Range<unsigned>& r) { return r.min == no_range.min && r.max == no_range.max; }

// Next line at `cursor` (leading CR/LF skipped), at most 255 characters; the
// cursor stops on the character that ended it. The buffer is per thread.
const char* ReadLine(const char*& cursor);

// What one request may take beyond the per-phase time-outs; 0 = no bound.
struct Limits {
  uint32_t body_bytes = 0;  // a body announced or grown larger fails the request
  double seconds = 0;       // the whole request, from the moment it has a connection
};

class Request {
 public:
  typedef void (*Callback)(Request*);

  Request();
  void Clear();

  qm::string BuildHeader(bool keepalive, const qm::string& extra) const;
  // 0 not yet, -1 not HTTP (the request fails), -2 header too large, n > 0
  // the header length.
  int DetectHeader() const;
  // False when the header is no HTTP/1.0 or 1.1 response or is malformed.
  bool ProcessHeader();
  // Processes the response header on the first call (the connection's, as
  // soon as the header is in, so the body's length bounds its first bytes);
  // every later call returns that first verdict.
  bool HeaderUsable();
  qm::string GetHeaderField(const qm::string& name) const;

  // What the response received so far amounts to, judged while the request
  // transfers: the header is processed on the first call, the body checked
  // against its length, its limits and the connection's state (a body longer
  // than announced is cut to it).
  struct BodyStep {
    bool done = false;   // the request ends now...
    unsigned state = 0;  // ...in this final state
    bool close = false;  // the connection cannot carry another request
  };
  BodyStep CheckBody(bool connected);
  // For an owner that steps the manager on its own thread (kNoThread) and
  // keeps the body itself as it comes, so that it is held once: appends the
  // body bytes in the buffer to `body`, empties the buffer and counts them
  // as written (what the request received stays bytes_written plus the
  // buffer's size). Only once the header is in; the bytes it moved.
  size_t TakeBody(qm::string* body);

  unsigned GetState() const { return state.load(std::memory_order_acquire); }
  // Still held back for a free slot: nothing has been sent for it yet.
  bool WaitsForSlot() const { return behind_busy_slots && GetState() == kNew; }
  void SetState(unsigned s) { state.store(static_cast<uint16_t>(s), std::memory_order_release); }

  qm::string path;
  qm::string host;
  qm::string response_header;
  double timeout;
  core::Date if_modified_since;
  Range<unsigned> range;
  int32_t content_length;  // -1 header not processed, -2 unknown
  uint32_t bytes_written;
  // Received past the announced length: no body, so neither kept nor written.
  uint64_t bytes_dropped;
  port::NetAddress address;  // invalid: it fails at its start
  uint32_t port;
  core::File* target_file;  // an open file that receives the body, when set
  Connection* socket;
  qm::vector<unsigned char>* buffer;
  Callback callback;
  void* user_data;
  std::atomic<uint16_t> state;
  uint16_t status;
  bool write_failed;  // the target file refused bytes
  // The connection was made: a failure without a status is a server that
  // closed it without answering, not one that could not be reached.
  bool reached_server;
  bool refused;  // its address or the extra lines would break the request text
  int8_t header_verdict;  // -1 not processed yet, 0 refused, 1 usable
  Limits limits;
  bool close_delimited;  // no Content-Length: the body ended when the server closed
  // Set by an owner that takes the body out as it comes (TakeBody), right
  // after Get on its own thread: the buffer is never reserved for the whole
  // body, as it holds one step's bytes at most.
  bool body_taken_out;
  // Get found every slot taken: the request waits in the manager's queue until
  // it starts (leaves kNew). Written by Get, read by the owner's thread.
  bool behind_busy_slots;
  // 0 with the manager, 1 finished, 2 released by the owner: whichever of
  // the manager and the owner marks second recycles the request.
  std::atomic<int> handoff;
};

}  // namespace http
