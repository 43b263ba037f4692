#include "framework/pinwheel/platform/page/page.worker.filter.h"

#include <errno.h>
#include <seccomp.h>
#include <unistd.h>

#include <cstring>

#include "framework/pinwheel/platform/page/page.sanitized.h"
#include "framework/pinwheel/platform/page/page.worker.protocol.h"

namespace page {

namespace {

// What drawing a page needs, whatever the descriptor.
constexpr const char* kAllowed[] = {
    // Memory: the allocator's heap and mappings, the shared memory's size.
    "brk",
    "mmap",
    "munmap",
    "mremap",
    "mprotect",
    "madvise",
    "fstat",
    "newfstatat",
    // Threads' waits (the C++ runtime's locks), clocks, the end.
    "futex",
    "clock_gettime",
    "clock_getres",
    "gettimeofday",
    "time",
    "exit",
    "exit_group",
    // Signals: returning from a handler, abort(), and the sanitizers'
    // handlers of a crash, which report on a stack of their own.
    "rt_sigreturn",
    "rt_sigprocmask",
    "rt_sigaction",
    "sigaltstack",
    "getpid",
    "gettid",
    "tgkill",
    // The per-request CPU-time limit (on the worker itself only, below).
    "getrusage",
    "getrlimit",
    // The sanitizers' runtimes: their allocators yield and sleep while
    // contended, and the thread checker's background thread sleeps between
    // its rounds. Harmless in the other builds.
    "sched_yield",
    "nanosleep",
    "clock_nanosleep",
};

// Calls refused with an error rather than ending the worker.
constexpr const char* kRefused[] = {"open", "openat", "openat2", "creat", "socket", "socketpair"};

// The call's first argument equals `value`.
scmp_arg_cmp FirstArgumentIs(uint64_t value) { return scmp_arg_cmp{0, SCMP_CMP_EQ, value, 0}; }

}  // namespace

bool InstallWorkerFilter(std::string* error) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!filter) {
    *error = "no system-call filter could be made";
    return false;
  }
  int rc = 0;
  const auto add = [&](uint32_t action, const char* name, unsigned count, const scmp_arg_cmp* args) {
    const int number = seccomp_syscall_resolve_name(name);
    if (number == __NR_SCMP_ERROR || rc != 0) return;  // a call this machine lacks
    rc = seccomp_rule_add_array(filter, action, number, count, args);
    if (rc != 0) *error = std::string("the filter took no rule for ") + name + ": " + std::strerror(-rc);
  };
  for (const char* name : kAllowed) add(SCMP_ACT_ALLOW, name, 0, nullptr);
  for (const char* name : kRefused) add(SCMP_ACT_ERRNO(EACCES), name, 0, nullptr);
  // Reading and writing: the socket; writing also standard error (the
  // sanitizers' reports and the worker's own last words).
  const scmp_arg_cmp on_socket = FirstArgumentIs(kWorkerSocketFd);
  const scmp_arg_cmp on_stderr = FirstArgumentIs(STDERR_FILENO);
  add(SCMP_ACT_ALLOW, "read", 1, &on_socket);
  if (SanitizedBuild()) {
    // The undefined-behaviour checker tells whether an object's type table
    // can be read by writing it into a pipe it makes and closes again: in
    // those builds a pipe, writing to any descriptor and closing one.
    add(SCMP_ACT_ALLOW, "pipe2", 0, nullptr);
    add(SCMP_ACT_ALLOW, "pipe", 0, nullptr);
    add(SCMP_ACT_ALLOW, "close", 0, nullptr);
    add(SCMP_ACT_ALLOW, "write", 0, nullptr);
    // A report asks whether standard error is a terminal (for colours) and
    // names the program's modules; without the names it prints addresses.
    add(SCMP_ACT_ALLOW, "ioctl", 1, &on_stderr);
    add(SCMP_ACT_ERRNO(EACCES), "readlink", 0, nullptr);
    add(SCMP_ACT_ERRNO(EACCES), "readlinkat", 0, nullptr);
  } else {
    add(SCMP_ACT_ALLOW, "write", 1, &on_socket);
    add(SCMP_ACT_ALLOW, "write", 1, &on_stderr);
  }
  // Limits: only the worker's own (pid 0), which it may lower or raise
  // within the hard limits the application set.
  const scmp_arg_cmp self = FirstArgumentIs(0);
  add(SCMP_ACT_ALLOW, "prlimit64", 1, &self);
  add(SCMP_ACT_ALLOW, "setrlimit", 0, nullptr);
  if (rc == 0) {
    rc = seccomp_load(filter);
    if (rc != 0) *error = std::string("the kernel took no system-call filter: ") + std::strerror(-rc);
  }
  seccomp_release(filter);
  return rc == 0;
}

}  // namespace page
