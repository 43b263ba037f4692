#pragma once
// The program's lines from its start to its end (its `webview:`, `view:`,
// `toolbar:`, `network:` and `print` lines, the log's, the page worker's,
// the usage and the start's errors): from the making of a ProgramOutput to
// its end, std::cout and std::cerr hand each whole line to the queue of
// standard output or error (standard.lines.h), which a thread of its own
// writes, so no line ever holds the program, from its start on, whatever
// the descriptor does (a terminal nobody reads or stopped before the
// start). Where no thread can be had (the user's process limit reached),
// the lines are written as they come, as any program's are, and an end
// signal still ends the program. Its end waits at most kFinishSeconds for a reader to take what
// still waits, so a terminal nobody reads never holds the exit, and a pipe
// that is read gets every line. Before and after, the streams write
// through stdio as before. Main thread; one at a time.
#include <memory>
#include <streambuf>

namespace platform {

class ProgramOutput {
 public:
  static constexpr double kFinishSeconds = 2.0;

  ProgramOutput();
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

 private:
  class Lines;
  std::unique_ptr<Lines> m_out, m_err;
  std::streambuf* m_cout = nullptr;
  std::streambuf* m_cerr = nullptr;
};

}  // namespace platform
