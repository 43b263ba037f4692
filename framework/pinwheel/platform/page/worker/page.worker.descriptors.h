#pragma once
// Closing what the worker inherited: every descriptor but standard error,
// its socket and its shared memory (2, 3 and 4). Kernels before close_range,
// or a container whose own filter refuses it (ENOSYS, EPERM), still get
// every other descriptor closed: those listed in /proc/self/fd, or, where
// /proc cannot be listed, every open one within the process's descriptor
// table, whatever the limits (a descriptor opened before the soft or hard
// limit was lowered lies above it): its size is told by select(), the open
// ones found by poll() a thousand numbers a call (where select cannot tell,
// below the hard limit). A table past what can be looked at in a bounded
// time (2^24 numbers, 0.4 s) is refused: the worker does not start.
// The worker's one thread, before its filter is in (the fallbacks open a
// directory and read the limit).
#include <string>

namespace page {

// False, with the reason, when a descriptor could not be closed.
bool CloseInherited(std::string* error);

}  // namespace page
