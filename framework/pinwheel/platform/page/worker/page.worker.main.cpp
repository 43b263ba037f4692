// qmpageworker: the web view's page engine in a process of its own. The
// application starts it with its socket as descriptor 3 and the shared
// memory pages are drawn into as descriptor 4, and its address-space limit
// already set. It reads its fonts, closes every other descriptor, waits for
// the style sheet, gives up every system call drawing does not need, then
// answers requests one at a time until the socket closes; the application
// sets its CPU-time limit at each. It ends with _exit: nothing of it needs
// tidying, and a sanitizer's checks at exit would need calls it gave up.
//
//   qmpageworker --fonts FOLDER --pictures N --picture-seconds T
//
// Built a second time with QM_PAGE_WORKER_PROBE as the tests' worker, which
// also answers kProbe: it tries what it is asked (open or stat a file, make
// a socket, signal a process, raise its CPU limit), to show the filter
// refusing it, or uses CPU time.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.fonts.h"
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
// The test build's probe: the errno of what it was asked to try (0 when it
// was allowed). A call the filter does not refuse with an error ends the
// worker instead.
std::string Probe(const page::MessageHeader& header, const std::string& payload) {
  page::MessageReader in(payload.data(), payload.size());
  int32_t act = 0, target = 0;
  std::string path;
  if (!in.Int(&act) || !in.String(&path, 4096) || !in.Int(&target) || !in.End())
    Die(page::kWorkerBrokenRequest, in.Error());
  int rc = -1;
  errno = EINVAL;
  rlimit limit{};
  struct stat st;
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
    case page::ProbeAct::kSpin: {
      timespec start{}, now{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
      do {
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
      } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < target);
      rc = 0;
      break;
    }
  }
  page::MessageWriter reply(page::MessageKind::kProbed, header.sequence);
  reply.Int(rc < 0 ? errno : 0);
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
  static_assert(page::kWorkerSocketFd == STDERR_FILENO + 1 && page::kWorkerMemoryFd == page::kWorkerSocketFd + 1);
  if (close_range(0, STDERR_FILENO - 1, 0) != 0 || close_range(page::kWorkerMemoryFd + 1, ~0u, 0) != 0)
    Die(page::kWorkerCannotStart, std::string("its descriptors could not be closed: ") + std::strerror(errno));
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
        if (!WriteAll(Probe(header, payload))) Die(0, "");
        continue;
      }
#endif
      if (!engine.Handle(header, payload, &reply, &error)) Die(page::kWorkerBrokenRequest, error);
      // The style sheet is the last thing read from outside: from here on
      // the worker draws and nothing else.
      if (!filtered && header.kind == uint32_t(page::MessageKind::kSetup)) {
        if (!page::InstallWorkerFilter(&error)) Die(page::kWorkerCannotStart, error);
        filtered = true;
        reply = page::MessageWriter(page::MessageKind::kReady, header.sequence).Finish();
      }
      if (!reply.empty() && !WriteAll(reply)) Die(0, "");
    }
  }
}
