// A program of the output queues' test: it engages both queues (standard.lines.h),
// queues numbered lines, every third on standard error ("line N xxx..."),
// says on descriptor 3 that every call returned ("queued"), and ends as the
// program ends, giving a reader the seconds it is told. The test starts
// it as another user or without /proc, on descriptors it cannot reopen.
//   core_standard_lines_writer <lines> <seconds>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "framework/core/system/standard.lines.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int lines = std::atoi(argv[1]);
  using core::StandardLines;
  StandardLines::Out().Engage();
  StandardLines::Err().Engage();
  for (int i = 0; i < lines; ++i)
    (i % 3 == 2 ? StandardLines::Err() : StandardLines::Out())
        .Line("line " + std::to_string(i) + " " + std::string(90, 'x') + "\n");
  const char queued[] = "queued\n";
  if (write(3, queued, sizeof queued - 1) != ssize_t(sizeof queued - 1)) return 3;
  close(3);
  StandardLines::FinishBoth(std::atof(argv[2]));
  // Without the leak check at exit, which needs /proc.
  _exit(0);
}
