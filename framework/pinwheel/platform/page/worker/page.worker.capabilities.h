#pragma once
// Giving up every capability: a worker started by root (or with file or
// ambient capabilities) would otherwise keep them all, and a page that took
// the worker over could use them on whatever its filter still lets through.
// Empties the ambient and inheritable sets, the bounding set (where the
// worker may change it: only with CAP_SETPCAP, which an unprivileged worker
// lacks, and then it holds no capability to lose anyway), and the permitted
// and effective sets, irrevocably for the process.
// The worker's one thread, before its filter is in (the filter refuses the
// calls this makes).
#include <string>

namespace page {

// False, with the reason, when a capability could not be given up.
bool DropCapabilities(std::string* error);

}  // namespace page
