#include "framework/pinwheel/platform/page/app/page.worker.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/clock.h"

extern char** environ;

namespace page {

namespace {

// How often a sanitized worker's resident memory is looked at while it works.
constexpr uint64_t kMemoryWatchMicroseconds = 20000;
// How long a worker may take to start (load its program, read its fonts):
// far more than it needs, even sanitized on a loaded machine.
constexpr double kStartSeconds = 30;
// At most this much is read from the socket in one step (replies are small).
constexpr size_t kReadBytesPerStep = 64 << 10;
// A write to the socket takes at most this much (a fraction of a
// millisecond), so that a bound on a step's time is looked at between them.
constexpr size_t kSendBytesPerWrite = 256 << 10;
// A worker that used more CPU time than this since it went idle is ended
// (the kernel's SIGXCPU ends it sooner unless it blocked the signal).
constexpr uint64_t kIdleCpuMicroseconds = 3000000;
// A worker whose socket closed is ended if it has not exited after this
// long, and looked at this often where the kernel cannot wake the loop.
constexpr uint64_t kEndingMicroseconds = 2000000;
constexpr uint64_t kEndingLookMicroseconds = 2000;
// An ended worker not yet reaped is looked at again after the first, then
// twice as long each time up to the last.
constexpr uint64_t kReapFirstLookMicroseconds = 20000;
constexpr uint64_t kReapLastLookMicroseconds = 2000000;
// Why a worker that used the processor while nothing was asked was ended.
constexpr const char kIdleSpinning[] = "the page engine was stopped for using the processor while idle";

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

std::string DefaultWorkerProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "qmpageworker";
  std::string self(path, size_t(n));
  const size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/qmpageworker";
}

PageWorker::PageWorker(std::string stylesheet, std::string font_folder, WorkerOptions options)
    : m_stylesheet(std::move(stylesheet)), m_font_folder(std::move(font_folder)), m_options(std::move(options)) {
  if (m_options.program.empty()) m_options.program = DefaultWorkerProgram();
}

PageWorker::~PageWorker() {
  // Not waited for even now (the application ends through here): a worker
  // not yet reaped was sent SIGKILL, and stays a zombie at most until this
  // process ends and init reaps it.
  Stop();
  if (m_pixels) munmap(m_pixels, m_memory_size);
  CloseFd(&m_memory);
}

void PageWorker::Stop() {
  // Killed, and reaped at a later step: a process of hundreds of MiB takes
  // a while to be torn down, and the application waits for none of it.
  if (m_pid > 0 && kill(m_pid, SIGKILL) == 0) m_dying.push_back(m_pid);
  Reap();
  m_errors.End();
  m_idle_alarm.Disarm();
  m_pid = -1;
  m_ended_since = 0;
  CloseFd(&m_pidfd);
  CloseFd(&m_socket);
  m_out.clear();
  m_out_sent = 0;
  m_in = MessageStream(kMaxReplyBytes);
  m_asked.clear();
}

void PageWorker::Reap() {
  m_dying.erase(std::remove_if(m_dying.begin(), m_dying.end(),
                               [](pid_t pid) {
                                 int status;
                                 return waitpid(pid, &status, WNOHANG) != 0;
                               }),
                m_dying.end());
  // A killed worker is usually gone within milliseconds; one that takes
  // long (a large process torn down) is looked at ever less often.
  m_reap_look = core::Clock::MonotonicMicroseconds();
  m_reap_wait =
      m_dying.empty() ? 0 : std::clamp(m_reap_wait * 2, kReapFirstLookMicroseconds, kReapLastLookMicroseconds);
}

uint64_t PageWorker::ReapDue() const { return m_dying.empty() ? UINT64_MAX : m_reap_look + m_reap_wait; }

void PageWorker::HeadBegins() {
  m_head_since = core::Clock::MonotonicMicroseconds();
  m_idle_alarm.Disarm();
  if (m_asked.front().kind == MessageKind::kReady) return;
  // This request's seconds on top of the CPU time the worker used so far: a
  // request that runs past them gets SIGXCPU from the kernel.
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(m_pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return;
  rlimit cpu{};
  if (prlimit(m_pid, RLIMIT_CPU, nullptr, &cpu) != 0) return;
  cpu.rlim_cur = std::min(rlim_t(used.tv_sec) + rlim_t(std::ceil(m_options.seconds)) + 1, cpu.rlim_max);
  prlimit(m_pid, RLIMIT_CPU, &cpu, nullptr);
}

uint64_t PageWorker::CpuMicroseconds() const {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(m_pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return uint64_t(used.tv_sec) * 1000000 + uint64_t(used.tv_nsec) / 1000;
}

void PageWorker::IdleBegins() {
  m_idle_cpu = CpuMicroseconds();
  if (m_idle_cpu == 0) return;
  // The kernel watches it from now: the alarm costs nothing until the
  // worker has spun past what an idle one may use.
  if (!m_idle_alarm.Arm(m_pid, m_idle_cpu + kIdleCpuMicroseconds))
    debug::LogError("page", "no alarm on the idle page engine's CPU time: %s\n", std::strerror(errno));
  // A second or two on top of what it used: past it the kernel sends
  // SIGXCPU, whose action the worker may not change.
  rlimit cpu{};
  if (prlimit(m_pid, RLIMIT_CPU, nullptr, &cpu) != 0) return;
  cpu.rlim_cur = std::min(rlim_t(m_idle_cpu / 1000000) + 2, cpu.rlim_max);
  prlimit(m_pid, RLIMIT_CPU, &cpu, nullptr);
}

bool PageWorker::Start() {
  if (m_pid > 0) return true;
  Reap();
  m_start_error.clear();
  if (m_memory < 0) {
    m_memory = memfd_create("page-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The worker may not shrink it under the application's mapping.
    if (m_memory < 0 || fcntl(m_memory, F_ADD_SEALS, F_SEAL_SHRINK) != 0) {
      m_start_error = std::string("no shared memory for the page: ") + std::strerror(errno);
      CloseFd(&m_memory);
      return false;
    }
  }
  int pair[2], errors[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    m_start_error = std::string("no socket for the page engine: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    m_start_error = std::string("no pipe for the page engine: ") + std::strerror(errno);
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  const std::string pictures = std::to_string(m_options.picture_pixels);
  const std::string picture_seconds = std::to_string(std::min(m_options.picture_seconds, m_options.seconds / 2));
  std::vector<const char*> argv = {m_options.program.c_str(), "--fonts",        m_font_folder.c_str(),
                                   "--pictures",              pictures.c_str(), "--picture-seconds",
                                   picture_seconds.c_str(),   nullptr};
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0)
      env_text.push_back(*e);
  }
#ifdef QM_PAGE_THREAD_CHECKED
  // The thread checker's handler of a crash reads /proc/self/maps, which the
  // filter refuses, and then hangs in a failed check: the worker's crashes
  // take the default action (the worker has one thread of its own, so no
  // race of it goes unreported).
  const char* tsan = std::getenv("TSAN_OPTIONS");
  env_text.push_back(std::string("TSAN_OPTIONS=") + (tsan && *tsan ? std::string(tsan) + ":" : "") +
                     "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0");
#else
  if (const char* tsan = std::getenv("TSAN_OPTIONS")) env_text.push_back(std::string("TSAN_OPTIONS=") + tsan);
#endif
  if (SanitizedBuild()) {
    // The sanitizer's report would start a symbolizer (fork + exec), which
    // the worker's filter forbids: its reports carry raw addresses. Its leak
    // check at exit is never reached (the worker ends with _exit). Its
    // quarantine of freed blocks is kept small, so that resident memory,
    // which stands for the address-space limit there, counts the page.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_text.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                       "symbolize=0:detect_leaks=0:quarantine_size_mb=16");
  }
  std::vector<const char*> envp;
  for (const std::string& e : env_text) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  // Started with posix_spawn, which shares this process's memory until the
  // exec instead of copying its page tables as fork does (the application's
  // GL and threads make that copy the larger part of a start). Both
  // descriptors are first moved above the worker's numbers here, so that
  // none of the spawn's dup2s overwrites another; dup2 leaves the
  // close-on-exec flag off the worker's copies. Its standard error is the
  // pipe's other end.
  const int socket_copy = fcntl(pair[1], F_DUPFD_CLOEXEC, kWorkerMemoryFd + 1);
  const int memory_copy = fcntl(m_memory, F_DUPFD_CLOEXEC, kWorkerMemoryFd + 1);
  const int errors_copy = fcntl(errors[1], F_DUPFD_CLOEXEC, kWorkerMemoryFd + 1);
  int rc = socket_copy < 0 || memory_copy < 0 || errors_copy < 0 ? errno : 0;
  close(pair[1]);
  close(errors[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, errors_copy, STDERR_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, socket_copy, kWorkerSocketFd);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, memory_copy, kWorkerMemoryFd);
  // It starts with no signal blocked, whatever the calling thread blocks
  // (the CPU alarm's signal, which it would otherwise inherit and never
  // take).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (rc == 0)
    rc = posix_spawn(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv.data()),
                     const_cast<char* const*>(envp.data()));
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (socket_copy >= 0) close(socket_copy);
  if (memory_copy >= 0) close(memory_copy);
  if (errors_copy >= 0) close(errors_copy);
  if (rc != 0) {
    m_start_error = std::string("the page engine could not be started: ") + std::strerror(rc);
    close(pair[0]);
    close(errors[0]);
    return false;
  }
  m_errors.Begin(errors[0], pid);
  // Its bounds are set before the worker is sent anything: it only maps its
  // fonts and waits for the style sheet until then. Its CPU-time soft limit
  // is raised by a page's seconds as it begins each request (HeadBegins);
  // the worker itself may not set a limit. A worker that cannot be bounded
  // is ended.
  const rlim_t cpu_seconds = rlim_t(std::ceil(m_options.seconds)) + 1;
  rlimit cpu{cpu_seconds, RLIM_INFINITY};
  getrlimit(RLIMIT_CPU, &cpu);
  cpu.rlim_cur = std::min(cpu_seconds, cpu.rlim_max);
  const rlimit address_space{rlim_t(m_options.memory_bytes), rlim_t(m_options.memory_bytes)};
  const rlimit no_core{0, 0};
  if ((!SanitizedBuild() && prlimit(pid, RLIMIT_AS, &address_space, nullptr) != 0) ||
      prlimit(pid, RLIMIT_CPU, &cpu, nullptr) != 0 || prlimit(pid, RLIMIT_CORE, &no_core, nullptr) != 0) {
    m_start_error = std::string("the page engine could not be bounded: ") + std::strerror(errno);
    m_pid = pid;
    Stop();
    close(pair[0]);
    return false;
  }
  m_pid = pid;
  m_socket = pair[0];
  fcntl(m_socket, F_SETFL, fcntl(m_socket, F_GETFL) | O_NONBLOCK);
  // Readable once the worker has ended: what wakes the loop after its
  // socket closed (-1 on kernels without it, which look again shortly).
  m_pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  // Room for a whole picture, so that one tick hands it over while the
  // worker reads (the system may keep the buffer smaller: then it takes
  // a few ticks).
  const int send_buffer = int(kMaxPictureBytes) + (64 << 10);
  setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  // Its start is bounded apart from the pages: the first page's time
  // counts from when the worker is ready.
  MessageWriter setup(MessageKind::kSetup, ++m_sequence);
  setup.String(m_stylesheet);
  m_out.push_back(setup.Finish());
  m_asked.assign(1, Asked{MessageKind::kReady, m_sequence});
  HeadBegins();
  return true;
}

uint32_t PageWorker::Queue(MessageWriter& message, Asked asked, std::string trailing) {
  if (!Start()) return 0;
  m_out.push_back(message.Finish());
  if (!trailing.empty()) m_out.push_back(std::move(trailing));
  m_asked.push_back(asked);
  if (m_asked.size() == 1) HeadBegins();
  Flush();
  return asked.sequence;
}

uint32_t PageWorker::Load(int view_width, int view_height, const std::string& address, std::string html,
                          const std::vector<DetailsState>& details) {
  MessageWriter m(MessageKind::kLoad, ++m_sequence);
  m.Int(view_width);
  m.Int(view_height);
  m.String(address);
  WriteDetailsStates(m, details);
  m.StringHead(html.size());
  return Queue(m, Asked{MessageKind::kLoaded, m_sequence}, std::move(html));
}

uint32_t PageWorker::AddPicture(const std::string& address, std::string bytes) {
  MessageWriter m(MessageKind::kPicture, ++m_sequence);
  m.String(address);
  m.StringHead(bytes.size());
  return Queue(m, Asked{MessageKind::kTaken, m_sequence}, std::move(bytes));
}

uint32_t PageWorker::Relayout(int x, int y, int width, int height) {
  MessageWriter m(MessageKind::kRelayout, ++m_sequence);
  m.Int(x);
  m.Int(y);
  m.Int(width);
  m.Int(height);
  return Queue(m, Asked{MessageKind::kRelaid, m_sequence});
}

uint32_t PageWorker::Draw(double x, double y, double scale, int width, int height) {
  if (!(std::fabs(x) <= kMaxDocumentPixels) || !(std::fabs(y) <= kMaxDocumentPixels) || width <= 0 || height <= 0 ||
      width > 8192 || height > 8192)
    return 0;
  if (!Start()) return 0;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  if (bytes > m_memory_size) {
    // The memory only grows (its seal forbids shrinking): a larger view
    // takes a larger mapping.
    if (ftruncate(m_memory, off_t(bytes)) != 0) return 0;
    if (m_pixels) munmap(m_pixels, m_memory_size);
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, m_memory, 0);
    m_pixels = map == MAP_FAILED ? nullptr : static_cast<uint8_t*>(map);
    m_memory_size = m_pixels ? bytes : 0;
    if (!m_pixels) return 0;
  }
  MessageWriter m(MessageKind::kDraw, ++m_sequence);
  m.Double(x);
  m.Double(y);
  m.Double(scale);
  m.Int(width);
  m.Int(height);
  m.Int(int32_t(m_memory_size));
  return Queue(m, Asked{MessageKind::kDrawn, m_sequence, width, height});
}

uint32_t PageWorker::LinkAt(int x, int y) {
  MessageWriter m(MessageKind::kLinkAt, ++m_sequence);
  m.Int(x);
  m.Int(y);
  return Queue(m, Asked{MessageKind::kLink, m_sequence});
}

uint32_t PageWorker::BlockAt(int x, int y) {
  MessageWriter m(MessageKind::kBlockAt, ++m_sequence);
  m.Int(x);
  m.Int(y);
  return Queue(m, Asked{MessageKind::kBlock, m_sequence});
}

uint32_t PageWorker::Probe(ProbeAct act, const std::string& path, int target) {
  MessageWriter m(MessageKind::kProbe, ++m_sequence);
  m.Int(int32_t(act));
  m.String(path);
  m.Int(target);
  return Queue(m, Asked{MessageKind::kProbed, m_sequence});
}

bool PageWorker::Flush() {
  for (bool first = true; !m_out.empty() && m_socket >= 0; first = false) {
    if (!first && core::Clock::MonotonicMicroseconds() >= m_send_until) return true;
    const std::string& piece = m_out.front();
    const ssize_t n = send(m_socket, piece.data() + m_out_sent, std::min(piece.size() - m_out_sent, kSendBytesPerWrite),
                           MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      m_out_sent += size_t(n);
      if (m_out_sent == piece.size()) {
        m_out.pop_front();
        m_out_sent = 0;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: the rest goes when the socket takes it. A worker gone shows
    // as the end of its replies.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

std::string PageWorker::Ended(int status) const {
  // The reader is told what happened to the page in words; the status
  // itself goes to the log.
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case kWorkerOutOfMemory:
        return "the page needs too much memory";
      case kWorkerCannotStart:
        return "the page engine could not start";
      case kWorkerBrokenRequest:
        return "the page engine could not read what it was sent";
      default:
        return "the page engine crashed";
    }
  }
  if (WIFSIGNALED(status)) {
    switch (WTERMSIG(status)) {
      case SIGXCPU:  // the kernel's CPU-time bound, named by what it was on
        if (m_asked.empty()) return kIdleSpinning;
        if (m_asked.front().kind == MessageKind::kTaken) return "a picture took too long to decode";
        return "the page took too long to lay out";
      case SIGSYS:  // the filter's
        return "the page engine was stopped for a call it may not make";
      case SIGKILL:
      case SIGTERM:
        return "the page engine was stopped";
      default:
        return "the page engine crashed";
    }
  }
  return "the page engine stopped";
}

PageWorker::Event PageWorker::Fail(const std::string& why, std::string* failure, const std::string& detail) {
  if (!detail.empty()) debug::LogError("page", "%s: %s\n", why.c_str(), detail.c_str());
  *failure = why;
  Stop();
  return Event::kFailed;
}

PageWorker::Event PageWorker::Ending(std::string* failure) {
  // The socket closes as the worker exits, a moment before it can be
  // reaped; its status says why it ended. One that closed its socket and
  // lives on is ended after a while.
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    char how[64] = "";
    if (WIFEXITED(status)) std::snprintf(how, sizeof how, "exit status %d", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) std::snprintf(how, sizeof how, "signal %d", WTERMSIG(status));
    return Fail(Ended(status), failure, how);
  }
  if (core::Clock::MonotonicMicroseconds() - m_ended_since < kEndingMicroseconds) return Event::kNone;
  return Fail("the page engine stopped", failure);
}

uint64_t PageWorker::Bound() const {
  const bool starting = !m_asked.empty() && m_asked.front().kind == MessageKind::kReady;
  return uint64_t((starting ? kStartSeconds : m_options.seconds) * 1e6);
}

size_t PageWorker::ResidentBytes() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", int(m_pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

PageWorker::Event PageWorker::Step(Reply* reply, std::string* failure) {
  Reap();
  m_errors.Drain();
  if (m_pid <= 0) {
    if (m_start_error.empty()) return Event::kNone;
    *failure = m_start_error;
    m_start_error.clear();
    return Event::kFailed;
  }
  if (m_ended_since) return Ending(failure);
  Flush();
  // What already came first: a reply that beat the deadline counts.
  char buffer[16 << 10];
  bool ended = false;
  for (size_t taken = 0; taken < kReadBytesPerStep;) {
    const ssize_t n = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      m_in.Feed(buffer, size_t(n));
      taken += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  MessageHeader header;
  std::string payload, error;
  for (;;) {
    const MessageStream::Next next = m_in.Take(&header, &payload, &error);
    if (next == MessageStream::Next::kNone) break;
    if (next == MessageStream::Next::kBroken) return Fail("the page engine answered wrongly", failure, error);
    if (m_asked.empty()) return Fail("the page engine answered what was not asked", failure);
    if (!DecodeReply(header, payload, reply, &error) || !ReplyAnswers(m_asked.front(), *reply, m_memory_size, &error))
      return Fail("the page engine answered wrongly", failure, error);
    m_asked.pop_front();
    if (!m_asked.empty()) {
      HeadBegins();
    } else {
      IdleBegins();
    }
    // The worker's start is the PageWorker's own business.
    if (reply->kind != MessageKind::kReady) return Event::kReply;
  }
  if (ended) {
    m_ended_since = core::Clock::MonotonicMicroseconds();
    return Ending(failure);
  }
  const uint64_t now = core::Clock::MonotonicMicroseconds();
  if (m_asked.empty()) {
    if (!m_idle_alarm.Fired()) return Event::kNone;
    m_idle_alarm.Disarm();
    // A worker that ended meanwhile shows as its socket's end.
    const uint64_t used = CpuMicroseconds();
    if (used > m_idle_cpu + kIdleCpuMicroseconds)
      return Fail(kIdleSpinning, failure, std::to_string(used - m_idle_cpu) + " us of CPU time while idle");
    return Event::kNone;
  }
  if (now - m_head_since > Bound()) {
    switch (m_asked.front().kind) {
      case MessageKind::kReady:
        return Fail("the page engine did not start", failure);
      case MessageKind::kDrawn:
        return Fail("the page took too long to draw", failure);
      case MessageKind::kTaken:
        return Fail("a picture took too long to decode", failure);
      default:
        return Fail("the page took too long to lay out", failure);
    }
  }
  if (SanitizedBuild() && ResidentBytes() > m_options.memory_bytes)
    return Fail("the page needs too much memory", failure);
  return Event::kNone;
}

void PageWorker::WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const {
  if (m_pid <= 0 || m_asked.empty()) return;
  if (m_ended_since) {
    if (m_pidfd >= 0) fds->push_back(pollfd{m_pidfd, POLLIN, 0});
    const uint64_t look = m_pidfd >= 0 ? m_ended_since + kEndingMicroseconds
                                       : core::Clock::MonotonicMicroseconds() + kEndingLookMicroseconds;
    *due_us = std::min(*due_us, look);
    return;
  }
  // Replies already read wait for no descriptor.
  if (m_in.HasMessage()) *due_us = 0;
  fds->push_back(pollfd{m_socket, short(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0});
  // A worker writing to a full pipe waits for it to be read.
  if (m_errors.Fd() >= 0) fds->push_back(pollfd{m_errors.Fd(), POLLIN, 0});
  uint64_t due = m_head_since + Bound();
  if (SanitizedBuild()) due = std::min(due, core::Clock::MonotonicMicroseconds() + kMemoryWatchMicroseconds);
  *due_us = std::min(*due_us, due);
}

void PageWorker::WatchSources(std::vector<pollfd>* fds) const {
  if (m_pid > 0 && m_asked.empty() && !m_ended_since && m_idle_alarm.Armed())
    fds->push_back(pollfd{m_idle_alarm.Fd(), POLLIN, 0});
}

uint64_t PageWorker::WatchDue() const {
  // A worker ended before is reaped at the step then.
  const uint64_t reap = ReapDue();
  if (m_pid <= 0 || !m_asked.empty()) return reap;
  // One whose socket closed is reaped or ended by then.
  if (m_ended_since) return std::min(reap, m_ended_since + kEndingMicroseconds);
  return reap;
}

}  // namespace page
