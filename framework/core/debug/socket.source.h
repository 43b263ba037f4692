#pragma once
// The source debug::LogSocketError logs from. Whoever used the socket says
// what failed in its own words (a page: "no connection to the server"), and
// a refused port is tried again on every update: the system's journal keeps
// these entries, standard output does not (System::DebugLog). Any thread.
namespace debug {

constexpr char kSocketSource[] = "socket";

}  // namespace debug
