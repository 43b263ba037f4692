// qmpageworker: the web view's page engine in a process of its own. The
// application starts it with its socket as descriptor 3 and the shared
// memory pages are drawn into as descriptor 4, and its address-space limit
// already set. It reads its fonts, waits for the style sheet, gives up
// every system call drawing does not need, then answers requests one at a
// time until the socket closes. It ends with _exit: nothing of it needs
// tidying, and a sanitizer's checks at exit would need calls it gave up.
//
//   qmpageworker --fonts FOLDER --seconds S --pictures N
//
// Built a second time with QM_PAGE_WORKER_PROBE as the tests' worker, which
// also answers kProbe: it tries to open a file and make a socket, to show
// the filter refusing both.
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/pinwheel/platform/page/page.fonts.h"
#include "framework/pinwheel/platform/page/page.worker.engine.h"
#include "framework/pinwheel/platform/page/page.worker.filter.h"
#include "framework/pinwheel/platform/page/page.worker.protocol.h"

namespace {

[[noreturn]] void Die(int status, const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "qmpageworker: %s\n", why.c_str());
  _exit(status);
}

// Gives this request the page's CPU seconds on top of what the worker used
// so far: a request that runs past them gets SIGXCPU from the kernel.
void AllowCpuSeconds(double seconds) {
  rusage usage;
  rlimit limit;
  if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0) return;
  const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
  limit.rlim_cur = std::min<rlim_t>(used + rlim_t(std::ceil(seconds)) + 1, limit.rlim_max);
  setrlimit(RLIMIT_CPU, &limit);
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
// The test build's probe: the errno of opening the file and of making a
// socket (0 when either was allowed).
std::string Probe(const page::MessageHeader& header, const std::string& payload) {
  page::MessageReader in(payload.data(), payload.size());
  std::string path;
  if (!in.String(&path, 4096) || !in.End()) Die(page::kWorkerBrokenRequest, in.Error());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int open_errno = fd < 0 ? errno : 0;
  if (fd >= 0) close(fd);
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int socket_errno = s < 0 ? errno : 0;
  if (s >= 0) close(s);
  page::MessageWriter reply(page::MessageKind::kProbed, header.sequence);
  reply.Int(open_errno);
  reply.Int(socket_errno);
  return reply.Finish();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string fonts_folder;
  double seconds = 10;
  int64_t picture_pixels = page::kMaxPagePicturePixels;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--fonts") {
      fonts_folder = argv[i + 1];
    } else if (name == "--seconds") {
      seconds = std::atof(argv[i + 1]);
    } else if (name == "--pictures") {
      picture_pixels = std::atoll(argv[i + 1]);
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
  page::WorkerEngine engine(&fonts, picture_pixels, page::kWorkerMemoryFd);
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
      AllowCpuSeconds(seconds);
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
