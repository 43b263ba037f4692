#include "framework/pinwheel/platform/page/worker/page.worker.filter.h"

#include <errno.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "framework/pinwheel/platform/page/shared/page.sanitized.h"
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"

namespace page {

namespace {

// What drawing a page needs, whatever the descriptor.
constexpr const char* kAllowed[] = {
    // Memory: the allocator's heap and mappings (mmap and mprotect below);
    // fstat only reaches the worker's own three descriptors (the sanitizers'
    // runtimes ask).
    "brk",
    "munmap",
    "mremap",
    "madvise",
    "fstat",
    // Threads' waits (the C++ runtime's locks), clocks, the end.
    "futex",
    "clock_gettime",
    "clock_getres",
    "gettimeofday",
    "time",
    "exit",
    "exit_group",
    // Signals: returning from a handler, abort(), and the sanitizers'
    // handlers of a crash, which report on a stack of their own (handlers
    // below).
    "rt_sigreturn",
    "rt_sigprocmask",
    "sigaltstack",
    "getpid",
    "gettid",
    // Its use of time and its limits, read only (the application sets them).
    "getrusage",
    "getrlimit",
    // The sanitizers' runtimes: their allocators yield and sleep while
    // contended, and the thread checker's background thread sleeps between
    // its rounds. Harmless in the other builds.
    "sched_yield",
    "nanosleep",
    "clock_nanosleep",
};

// Calls refused with an error rather than ending the worker, so that a
// library that opens or probes a path is told no. Looking a path up would
// tell a page what the machine holds (glibc's fstat is such a call, which
// is why the worker never needs fstat).
constexpr const char* kRefused[] = {"open",   "openat", "openat2",   "creat",      "socket",   "socketpair",
                                    "stat",   "lstat",  "newfstatat", "statx",     "access",   "faccessat",
                                    "faccessat2", "readlink", "readlinkat"};

// The call's argument `index` equals `value`.
scmp_arg_cmp ArgumentIs(unsigned index, uint64_t value) { return scmp_arg_cmp{index, SCMP_CMP_EQ, value, 0}; }
scmp_arg_cmp FirstArgumentIs(uint64_t value) { return ArgumentIs(0, value); }
// The low 32 bits of argument `index` (an int, however the caller widened
// it) equal `value`.
scmp_arg_cmp IntArgumentIs(unsigned index, uint32_t value) {
  return scmp_arg_cmp{index, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, value};
}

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
  } else {
    add(SCMP_ACT_ALLOW, "write", 1, &on_socket);
    add(SCMP_ACT_ALLOW, "write", 1, &on_stderr);
  }
  // Mappings: anonymous memory, and the shared memory pages are drawn into
  // (its fonts were mapped before), never executable: code a page smuggled
  // in as data stays data. Asking for it ends the worker.
  const scmp_arg_cmp not_executable = scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
  const scmp_arg_cmp anonymous[] = {{3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS, MAP_ANONYMOUS}, not_executable};
  const scmp_arg_cmp on_memory[] = {IntArgumentIs(4, kWorkerMemoryFd), not_executable};
  add(SCMP_ACT_ALLOW, "mmap", 2, anonymous);
  add(SCMP_ACT_ALLOW, "mmap", 2, on_memory);
  add(SCMP_ACT_ALLOW, "mprotect", 1, &not_executable);
  // Signals' actions, all but SIGXCPU's: its default action ends the worker
  // at its CPU-time limit, and setting (or reading) it is refused. The kernel reads the
  // number as an int, so the numbers above it are each matched on their low
  // 32 bits (high bits set do not pass for another signal's); one that is
  // no signal's ends the worker.
  const scmp_arg_cmp below = {0, SCMP_CMP_LT, SIGXCPU, 0};
  add(SCMP_ACT_ALLOW, "rt_sigaction", 1, &below);
  for (uint32_t signal = SIGXCPU + 1; signal < _NSIG; ++signal) {
    const scmp_arg_cmp above = IntArgumentIs(0, signal);
    add(SCMP_ACT_ALLOW, "rt_sigaction", 1, &above);
  }
  const scmp_arg_cmp cpu_signal = IntArgumentIs(0, SIGXCPU);
  add(SCMP_ACT_ERRNO(EPERM), "rt_sigaction", 1, &cpu_signal);
  // Signals only to itself (abort(), a sanitizer's report of a crash): the
  // kernel refuses a thread id outside the process named.
  const scmp_arg_cmp to_self = IntArgumentIs(0, uint32_t(getpid()));
  add(SCMP_ACT_ALLOW, "tgkill", 1, &to_self);
  // Limits: its own (pid 0) read only; the application sets them.
  const scmp_arg_cmp read_own[] = {FirstArgumentIs(0), ArgumentIs(2, 0)};
  add(SCMP_ACT_ALLOW, "prlimit64", 2, read_own);
  if (rc == 0) {
    rc = seccomp_load(filter);
    if (rc != 0) *error = std::string("the kernel took no system-call filter: ") + std::strerror(-rc);
  }
  seccomp_release(filter);
  return rc == 0;
}

}  // namespace page
