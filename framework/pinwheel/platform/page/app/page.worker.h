#pragma once
// The application's side of the page worker: a child process (qmpageworker,
// started with fork + exec at the first request, restarted after it ends)
// that parses, styles, lays out and draws pages and decodes their pictures,
// so a page's cost in time and memory falls on it and not on the frame loop.
// Requests are queued and written without blocking as the socket takes
// them; replies are read as they come, one Step at a time, and checked
// against what was asked. The worker is ended (SIGKILL) when one request's
// work passes the time bound or, in the sanitizer builds (where the kernel's
// address-space limit cannot hold a sanitized process), its resident memory
// passes the memory bound; then Step reports why, and the next request
// starts a fresh worker. Between requests the worker's CPU-time limit is
// lowered to a second or two past what it used, and a worker that uses
// more while idle (one that blocked SIGXCPU) is ended too: an alarm on its
// CPU clock (page.cpu.alarm.h) wakes the caller then, and nothing else
// looks at an idle worker. Its standard
// error is a pipe read at each step (page.worker.errors.h). The
// application never waits for the process: an ended worker is reaped at a
// later step, or by ReapEnded while nothing steps it (a view left).
// Main thread; the worker process, its socket and the shared memory are the
// PageWorker's, and end with it.
#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.cpu.alarm.h"
#include "framework/pinwheel/platform/page/app/page.worker.errors.h"
#include "framework/pinwheel/platform/page/shared/page.picture.h"
#include "framework/pinwheel/platform/page/shared/page.sanitized.h"
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

namespace page {

// A page's bounds, enforced by the kernel and by the application watching
// the worker, whatever the page holds.
struct WorkerOptions {
  // One request's work: a page's parse, style and layout, a layout with its
  // pictures, a draw. Also the worker's CPU-time limit per request.
  double seconds = 10;
  // The worker's address space (its resident memory in sanitizer builds).
  size_t memory_bytes = size_t(512) << 20;
  // Decoded pixels of one page's pictures, and their decoding time (at
  // most half of `seconds`, so that no picture's decode passes a
  // request's bound); pictures past either stay empty boxes.
  int64_t picture_pixels = kMaxPagePicturePixels;
  double picture_seconds = kMaxPagePictureSeconds;
  // The worker program; empty: qmpageworker beside this program.
  std::string program;
};

class PageWorker {
 public:
  // `stylesheet` is the user-agent style sheet's text; `font_folder` holds
  // the page faces, which the worker reads before its filter is in.
  PageWorker(std::string stylesheet, std::string font_folder, WorkerOptions options = WorkerOptions());
  ~PageWorker();
  PageWorker(const PageWorker&) = delete;
  PageWorker& operator=(const PageWorker&) = delete;

  // Each queues a request and returns its sequence number; 0 when no worker
  // could be started (Step then reports why). Each reply is awaited within
  // the time bound, counted from when the worker began on it.
  // A page for a view `view_width` x `view_height`: the worker lays it out
  // at the width its viewport asks for and says which in kLoaded.
  // The page's text is taken, not copied (a page may be megabytes); each
  // <details> named in `details` is laid out open or closed as it says.
  uint32_t Load(int view_width, int view_height, const std::string& address, std::string html,
                const std::vector<DetailsState>& details = {});
  // The picture's bytes are moved to the socket as they are.
  uint32_t AddPicture(const std::string& address, std::string bytes);
  // The page laid out again; (x, y, width, height) is the document
  // rectangle the view shows, and the reply says how far its top text moved.
  uint32_t Relayout(int x, int y, int width, int height);
  // The document from (x, y) at `scale` drawn `width` x `height` pixels
  // into the shared memory. The point may lie between page pixels, so a
  // zoomed page is placed to the view pixel. Scale 0 draws the page's
  // layout width across `width` (a page's first screen, asked for with its
  // layout before the width is known here).
  uint32_t Draw(double x, double y, double scale, int width, int height);
  uint32_t LinkAt(int x, int y);
  // The block holding text under a document point (for a double tap).
  uint32_t BlockAt(int x, int y);
  // Only the test build of the worker answers it: it tries `act` on `path`
  // or on the process `target`.
  uint32_t Probe(ProbeAct act, const std::string& path, int target);

  enum class Event { kNone, kReply, kFailed };
  // Writes what the socket takes, then reads at most one reply (kReply,
  // checked) or finds the worker gone or past a bound (kFailed, with the
  // reason in a few words; every request still waiting is dropped).
  // Bounded work; never waits.
  Event Step(Reply* reply, std::string* failure);
  // Until when the socket is written (monotonic microseconds), from now
  // until the next call, for a caller that bounds a tick's work by its time
  // (unbounded until called): a write goes past it at most, and each call
  // that writes makes one at least; the rest of what is queued goes at
  // later steps, the socket a wake source meanwhile.
  void SetSendUntil(uint64_t until_us) { m_send_until = until_us; }
  // Replies still to come.
  bool Awaiting() const { return !m_asked.empty(); }
  // While awaiting: the socket (readable, or writable with requests
  // queued), the worker's standard error and, in monotonic microseconds,
  // when the worker's bound falls due (or its memory is to be looked at
  // again).
  void WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const;
  // While a worker lives and nothing is asked: the descriptor that becomes
  // readable once it has used more CPU time than an idle worker may, for a
  // caller that sleeps while idle (then a Step ends it), appended. Also
  // when a Step must look at a worker ended before (ReapDue), or at one
  // whose socket closed, in monotonic microseconds; UINT64_MAX for never.
  void WatchSources(std::vector<pollfd>* fds) const;
  uint64_t WatchDue() const;
  // Workers ended before are reaped, without waiting (Step does it too),
  // for a caller that no longer steps this one; while one is not yet
  // reaped, ReapDue says when to look again (sooner at first, then less
  // often), in monotonic microseconds; UINT64_MAX for never.
  void ReapEnded() { Reap(); }
  uint64_t ReapDue() const;
  // The last picture drawn: width x height RGBA rows, straight alpha; valid
  // after its kDrawn reply until the next Draw request.
  const uint8_t* Pixels() const { return m_pixels; }
  pid_t Pid() const { return m_pid; }
  // Ends the worker now; what it was asked is dropped.
  void Stop();

 private:
  bool Start();
  // `trailing`: the message's last string, sent after it as it is.
  uint32_t Queue(MessageWriter& message, Asked asked, std::string trailing = std::string());
  bool Flush();
  std::string Ended(int status) const;
  size_t ResidentBytes() const;
  // How long the request the worker is on may take, in microseconds.
  uint64_t Bound() const;
  // `why` in words for the reader; `detail` (a status, an offset) is logged.
  Event Fail(const std::string& why, std::string* failure, const std::string& detail = std::string());
  // After the socket closed: the worker's status once it can be reaped.
  Event Ending(std::string* failure);
  // The head of m_asked is what the worker works on from now: its time
  // bound starts, and its CPU-time limit is set.
  void HeadBegins();
  // Nothing is asked: the CPU-time limit is lowered to what an idle worker
  // may use on top of what it used, and the alarm set past it.
  void IdleBegins();
  // The worker's CPU time so far, in microseconds; 0 when it cannot be read.
  uint64_t CpuMicroseconds() const;
  // Reaps the workers ended before, without waiting.
  void Reap();

  std::string m_stylesheet;
  std::string m_font_folder;
  WorkerOptions m_options;
  pid_t m_pid = -1;
  int m_pidfd = -1;             // readable once m_pid has ended
  uint64_t m_ended_since = 0;   // when its socket closed (0: it is open)
  std::vector<pid_t> m_dying;   // sent SIGKILL, not yet reaped
  uint64_t m_reap_look = 0;     // when they were last looked at
  uint64_t m_reap_wait = 0;     // and how long until the next look
  int m_socket = -1;
  int m_memory = -1;  // the memfd pictures are drawn into
  size_t m_memory_size = 0;
  uint8_t* m_pixels = nullptr;  // its mapping, read-only
  uint32_t m_sequence = 0;
  // Requests not yet written, in pieces (a page's text is one of its own),
  // and how much of the first piece was.
  std::deque<std::string> m_out;
  size_t m_out_sent = 0;
  uint64_t m_send_until = UINT64_MAX;
  MessageStream m_in{kMaxReplyBytes};
  std::deque<Asked> m_asked;
  uint64_t m_head_since = 0;  // when the worker began on m_asked.front()
  uint64_t m_idle_cpu = 0;    // its CPU time when it went idle, microseconds
  CpuAlarm m_idle_alarm;      // set past what it may use idle
  WorkerErrors m_errors;
  std::string m_start_error;
};

// Where the worker program is looked for without an override: beside the
// running program.
std::string DefaultWorkerProgram();

}  // namespace page
