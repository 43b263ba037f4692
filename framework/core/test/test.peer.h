#pragma once
// Peers the tests run (nginx, Python and its oracle libraries, command-line
// tools). A missing peer fails the test that needs it, naming the peer: a
// test never passes, or skips green, without what it tests against.
#include <string>

namespace test {

// Full path of the program `name`: an absolute path as given, otherwise the
// first match in PATH. When it is missing, the calling test fails with a
// message naming it (and to stderr for benchmarks), and "" is returned.
std::string RequirePeer(const std::string& name);

// The first python3 in PATH that imports every one of `modules`
// (space-separated import names): a virtual environment earlier in PATH may
// lack the Debian-packaged oracle libraries. The calling test fails, naming
// the peer, when no python3 is in PATH or none has the modules.
std::string RequirePython(const std::string& modules = "");

// A file a peer package ships (data sets); fails the test naming it if absent.
bool RequirePeerFile(const std::string& path, const std::string& package);

// Runs a peer's shell command line (an oracle script, say) with its
// standard error joined to its output; returns the output, with the exit
// status in `status` (-1 when the command could not be started).
std::string RunPeer(const std::string& command, int& status);

}  // namespace test
