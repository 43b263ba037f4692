// Starts the page worker beside it as a kernel without close_range would:
// a filter of its own makes close_range fail with the errno named in
// QM_CLOSE_RANGE_ERRNO (ENOSYS, as before Linux 5.9, or EPERM, as a
// container's older filter answers), and with QM_NO_PROC set opening any
// directory fail as /proc/self/fd does where /proc is not mounted (ENOENT),
// then it becomes the worker (exec, same arguments, same process). Every
// other call passes.
#include <errno.h>
#include <fcntl.h>
#include <seccomp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  (void)argc;
  const char* number = std::getenv("QM_CLOSE_RANGE_ERRNO");
  const int refusal = number ? std::atoi(number) : 0;
  if (refusal <= 0) {
    std::fprintf(stderr, "worker.without.close.range: QM_CLOSE_RANGE_ERRNO holds no errno\n");
    return 2;
  }
  const bool no_proc = std::getenv("QM_NO_PROC") != nullptr;
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(uint32_t(refusal)), SCMP_SYS(close_range), 0) != 0 ||
      (no_proc && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOENT), SCMP_SYS(openat), 1,
                                   SCMP_A2(SCMP_CMP_MASKED_EQ, O_DIRECTORY, O_DIRECTORY)) != 0) ||
      seccomp_load(filter) != 0) {
    std::fprintf(stderr, "worker.without.close.range: no filter\n");
    return 2;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  std::string worker(self, size_t(n));
  worker = worker.substr(0, worker.rfind('/') + 1) + "qmpageworker";
  argv[0] = const_cast<char*>(worker.c_str());
  execv(worker.c_str(), argv);
  std::perror("worker.without.close.range: exec");
  return 2;
}
