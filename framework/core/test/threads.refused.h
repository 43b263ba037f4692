#pragma once
// For tests of what a process does when it can have no more threads (a
// user's process limit, a cgroup's pids.max, no address space left): from
// here on every new thread of this process is refused as the kernel
// refuses one past such a limit (pthread_create and std::thread fail with
// EAGAIN), while new processes still start. It cannot be undone, so a case
// that calls it must be a process of its own (as every qm_add_test case
// is). The sanitizers' runtimes start their own threads with the first
// thread a program makes: one is made and joined first. The test's thread;
// false, with why, when the kernel took no filter.
#include <string>

namespace test {

bool RefuseNewThreads(std::string* why);

}  // namespace test
