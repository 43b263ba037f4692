// A program of the output queues' test: it engages both queues (standard.lines.h),
// queues numbered lines, every third on standard error ("line N xxx..."),
// says on descriptor 3 that every call returned ("queued", "queued without
// threads" where it could make none), and ends as the program ends, giving
// a reader the seconds it is told. The test starts it as another user or
// without /proc, on descriptors it cannot reopen, or under a process limit
// that leaves it no thread.
//   core_standard_lines_writer <lines> <seconds>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "framework/core/system/standard.lines.h"

static void* Nothing(void*) { return nullptr; }

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int lines = std::atoi(argv[1]);
  using core::StandardLines;
  StandardLines::Out().Engage();
  StandardLines::Err().Engage();
  for (int i = 0; i < lines; ++i)
    (i % 3 == 2 ? StandardLines::Err() : StandardLines::Out())
        .Line("line " + std::to_string(i) + " " + std::string(90, 'x') + "\n");
  pthread_t thread;
  const bool threads = pthread_create(&thread, nullptr, Nothing, nullptr) == 0;
  if (threads) pthread_join(thread, nullptr);
  const std::string queued = threads ? "queued\n" : "queued without threads\n";
  if (write(3, queued.data(), queued.size()) != ssize_t(queued.size())) return 3;
  close(3);
  StandardLines::FinishBoth(std::atof(argv[2]));
  // Without the leak check at exit, which needs /proc.
  _exit(0);
}
