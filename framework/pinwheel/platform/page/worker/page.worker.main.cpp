// qmpageworker: the web view's page engine in a process of its own. The
// application starts it with its socket as descriptor 3 and the shared
// memory pages are drawn into as descriptor 4, and its address-space limit
// already set. It reads its fonts, closes every other descriptor, waits for
// the style sheet, gives up every capability and every system call drawing
// does not need, then answers requests one at a time until the socket
// closes; the application sets its CPU-time limit at each. SIGXCPU keeps
// its default action, which ends the worker: the filter lets no handler
// take it. Its standard error is a pipe the application reads. It ends
// with _exit: nothing of it needs tidying, and a sanitizer's checks at exit
// would need calls it gave up.
//
//   qmpageworker --fonts FOLDER --pictures N --picture-seconds T
//
// Built a second time with QM_PAGE_WORKER_PROBE as the tests' worker, which
// also answers kProbe: it tries what it is asked (open or stat a file, make
// a socket, signal a process, raise its CPU limit, ignore SIGXCPU, make
// memory executable), to show the filter refusing it, uses CPU time (while
// busy or after it answered) or writes to standard error. A page holding
// kSpinOnceDrawn makes it block SIGXCPU and spin for a minute once it drew
// that page: a worker gone bad while its page is shown and idle. One
// holding kGrowWhileLoading makes it take memory without end as it loads
// it: a page past the memory bound.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.fonts.h"
#include "framework/pinwheel/platform/page/worker/page.worker.capabilities.h"
#include "framework/pinwheel/platform/page/worker/page.worker.descriptors.h"
#include "framework/pinwheel/platform/page/worker/page.worker.engine.h"
#include "framework/pinwheel/platform/page/worker/page.worker.filter.h"
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

namespace {

[[noreturn]] void Die(int status, const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "qmpageworker: %s\n", why.c_str());
  _exit(status);
}

bool WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(page::kWorkerSocketFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

#ifdef QM_PAGE_WORKER_PROBE
constexpr char kSpinOnceDrawn[] = "<!-- probe: spin once drawn -->";
constexpr char kGrowWhileLoading[] = "<!-- probe: grow while loading -->";

// Takes memory a megabyte at a time, each written, until the process is
// ended (past its address space, or by the application watching it).
[[noreturn]] void Grow() {
  std::vector<std::unique_ptr<char[]>> taken;
  for (;;) {
    taken.emplace_back(new char[1 << 20]);
    std::memset(taken.back().get(), 1, 1 << 20);
    // The compiler must not leave out memory nothing reads.
    asm volatile("" : : "r"(taken.back().get()) : "memory");
  }
}

// Uses `milliseconds` of the process's CPU time.
void Spin(int milliseconds) {
  timespec start{}, now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  do {
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < milliseconds);
}

// The test build's probe: the errno of what it was asked to try (0 when it
// was allowed). A call the filter does not refuse with an error ends the
// worker instead. `idle_ms`: the CPU time to use once answered.
std::string Probe(const page::MessageHeader& header, const std::string& payload, int* idle_ms) {
  page::MessageReader in(payload.data(), payload.size());
  int32_t act = 0, target = 0;
  std::string path;
  if (!in.Int(&act) || !in.String(&path, 4096) || !in.Int(&target) || !in.End())
    Die(page::kWorkerBrokenRequest, in.Error());
  int rc = -1;
  errno = EINVAL;
  rlimit limit{};
  struct stat st;
  struct statx stx;
  char link[256];
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigset_t cpu_signal;
  sigemptyset(&cpu_signal);
  sigaddset(&cpu_signal, SIGXCPU);
  void* map = MAP_FAILED;
  switch (page::ProbeAct(act)) {
    case page::ProbeAct::kOpen:
      rc = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (rc >= 0) close(rc);
      break;
    case page::ProbeAct::kSocket:
      rc = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (rc >= 0) close(rc);
      break;
    case page::ProbeAct::kStat:
      rc = stat(path.c_str(), &st);
      break;
    case page::ProbeAct::kSignal:
      rc = int(syscall(SYS_tgkill, target, target, SIGUSR1));
      break;
    case page::ProbeAct::kRaiseCpuLimit:
      rc = getrlimit(RLIMIT_CPU, &limit);
      limit.rlim_cur = limit.rlim_max;
      if (rc == 0) rc = setrlimit(RLIMIT_CPU, &limit);
      break;
    case page::ProbeAct::kReadCpuLimit:
      rc = getrlimit(RLIMIT_CPU, &limit);
      break;
    case page::ProbeAct::kSpin:
      Spin(target);
      rc = 0;
      break;
    case page::ProbeAct::kStatx:
      rc = statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &stx);
      break;
    case page::ProbeAct::kAccess:
      rc = access(path.c_str(), R_OK);
      break;
    case page::ProbeAct::kAccessAt:
      rc = int(syscall(SYS_faccessat2, AT_FDCWD, path.c_str(), R_OK, AT_EACCESS));
      break;
    case page::ProbeAct::kReadLink:
      rc = int(readlink(path.c_str(), link, sizeof link));
      break;
    case page::ProbeAct::kIgnoreCpuSignal:
      rc = sigaction(SIGXCPU, &ignored, nullptr);
      break;
    case page::ProbeAct::kBlockCpuSignal:
      rc = sigprocmask(SIG_BLOCK, &cpu_signal, nullptr);
      break;
    case page::ProbeAct::kSpinIdle:
      *idle_ms = target;
      rc = 0;
      break;
    case page::ProbeAct::kMapExecutable:
      map = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      rc = map == MAP_FAILED ? -1 : 0;
      break;
    case page::ProbeAct::kMakeExecutable:
      map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      rc = map == MAP_FAILED ? -1 : mprotect(map, 4096, PROT_READ | PROT_EXEC);
      break;
    case page::ProbeAct::kMapSharedExecutable:
      map = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_SHARED, page::kWorkerMemoryFd, 0);
      rc = map == MAP_FAILED ? -1 : 0;
      break;
    case page::ProbeAct::kWriteError:
      rc = 0;
      for (int i = 0; i < target && rc >= 0; ++i) rc = int(write(STDERR_FILENO, path.data(), path.size()));
      break;
  }
  const int error = rc < 0 ? errno : 0;
  if (map != MAP_FAILED) munmap(map, 4096);
  page::MessageWriter reply(page::MessageKind::kProbed, header.sequence);
  reply.Int(error);
  return reply.Finish();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string fonts_folder;
  int64_t picture_pixels = page::kMaxPagePicturePixels;
  double picture_seconds = page::kMaxPagePictureSeconds;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--fonts") {
      fonts_folder = argv[i + 1];
    } else if (name == "--pictures") {
      picture_pixels = std::atoll(argv[i + 1]);
    } else if (name == "--picture-seconds") {
      picture_seconds = std::atof(argv[i + 1]);
    } else {
      Die(page::kWorkerCannotStart, "unknown option " + name);
    }
  }
  if (fcntl(page::kWorkerSocketFd, F_GETFD) < 0) Die(page::kWorkerCannotStart, "no socket on descriptor 3");
  // A failed allocation says so in the exit status: the application names
  // the page's memory as the reason.
  std::set_new_handler([] { _exit(page::kWorkerOutOfMemory); });

  page::PageFonts fonts(fonts_folder);
  if (fonts.LoadFaces() == 0) Die(page::kWorkerCannotStart, "no page faces in " + fonts_folder);
  // The faces are mapped and their files closed: every descriptor the
  // application left open (its files, pipes, terminal) goes, but for the
  // socket, the shared memory and standard error.
  std::string closing;
  if (!page::CloseInherited(&closing)) Die(page::kWorkerCannotStart, closing);
  // SIGXCPU ends the worker at its CPU-time limit, whatever the
  // application's own action for it and its signal mask (both outlive exec).
  sigset_t cpu_signal;
  sigemptyset(&cpu_signal);
  sigaddset(&cpu_signal, SIGXCPU);
  signal(SIGXCPU, SIG_DFL);
  sigprocmask(SIG_UNBLOCK, &cpu_signal, nullptr);
  page::WorkerEngine engine(&fonts, picture_pixels, picture_seconds, page::kWorkerMemoryFd);
  page::MessageStream stream(page::kMaxRequestBytes);
  bool filtered = false;
  char buffer[64 << 10];
  for (;;) {
    const ssize_t n = read(page::kWorkerSocketFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die(0, "");  // the application closed the socket, or is gone
    stream.Feed(buffer, size_t(n));
    page::MessageHeader header;
    std::string payload, error;
    for (;;) {
      const page::MessageStream::Next next = stream.Take(&header, &payload, &error);
      if (next == page::MessageStream::Next::kNone) break;
      if (next == page::MessageStream::Next::kBroken) Die(page::kWorkerBrokenRequest, error);
      // Nothing is read from a page before the filter is in.
      if (!filtered && header.kind != uint32_t(page::MessageKind::kSetup))
        Die(page::kWorkerBrokenRequest, "a request before the style sheet");
      std::string reply;
#ifdef QM_PAGE_WORKER_PROBE
      if (header.kind == uint32_t(page::MessageKind::kProbe)) {
        int idle_ms = 0;
        if (!WriteAll(Probe(header, payload, &idle_ms))) Die(0, "");
        Spin(idle_ms);
        continue;
      }
      if (header.kind == uint32_t(page::MessageKind::kLoad) && payload.find(kGrowWhileLoading) != std::string::npos)
        Grow();
      static bool spin_once_drawn = false;
      if (header.kind == uint32_t(page::MessageKind::kLoad) && payload.find(kSpinOnceDrawn) != std::string::npos)
        spin_once_drawn = true;
      if (spin_once_drawn && header.kind == uint32_t(page::MessageKind::kDraw)) {
        if (!engine.Handle(header, payload, &reply, &error)) Die(page::kWorkerBrokenRequest, error);
        if (!WriteAll(reply)) Die(0, "");
        sigprocmask(SIG_BLOCK, &cpu_signal, nullptr);
        Spin(60000);
        continue;
      }
#endif
      if (!engine.Handle(header, payload, &reply, &error)) Die(page::kWorkerBrokenRequest, error);
      // The style sheet is the last thing read from outside: from here on
      // the worker draws and nothing else.
      if (!filtered && header.kind == uint32_t(page::MessageKind::kSetup)) {
        if (!page::DropCapabilities(&error) || !page::InstallWorkerFilter(&error)) Die(page::kWorkerCannotStart, error);
        filtered = true;
        reply = page::MessageWriter(page::MessageKind::kReady, header.sequence).Finish();
      }
      if (!reply.empty() && !WriteAll(reply)) Die(0, "");
    }
  }
}
