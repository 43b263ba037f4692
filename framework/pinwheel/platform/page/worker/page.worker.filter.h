#pragma once
// The page worker's system-call filter: once its fonts and style sheet are
// in, the worker may only read and write its socket, write its standard
// error, map the shared memory it was handed, manage its own memory (never
// executable), read its limits and clocks, signal itself, set the action of
// any signal but SIGXCPU, wait on futexes and exit. Opening files, looking
// them up (stat, statx, access, readlink) and making sockets fail with
// EACCES, setting SIGXCPU's action with EPERM (so a library that tries is
// told no); any other call ends the worker (SIGSYS): exec, a signal to
// another process, setting a limit, executable memory. Irrevocable for the
// process and every child it could make.
// The worker's one thread, before it reads its first page.
#include <string>

namespace page {

// False, with the reason, when the kernel took no filter.
bool InstallWorkerFilter(std::string* error);

}  // namespace page
