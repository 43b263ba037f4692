// The queues of the process's standard output and error (standard.lines.h)
// on every kind of descriptor, those that take nothing for now among them:
// no call ever waits, the lines come whole and in order once a reader
// reads, a full queue drops lines and says how many, a descriptor that
// refuses them for good drops them, and the end never waits past its
// bound. A program of the test's own shows the same where the descriptor
// cannot be opened again: run as another user on a root-owned terminal,
// and without /proc; and where no thread can be had, its lines written by
// the calls themselves. Each in-process case puts its own descriptor on 1 and
// 2 and puts the test's back once nothing waits, before it judges; a call
// that waited would hang the case for good: the alarm ends it then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/system/standard.lines.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/stuck.output.h"
#include "framework/core/test/test.peer.h"

namespace {

using core::StandardLines;
using test::ReadAllComing;
using test::StuckOutput;

// Reads until the queue has nothing waiting (or 2 minutes of turns with
// nothing read), then what is still coming.
std::string ReadUntilWritten(StandardLines& lines, int read_end) {
  std::string text;
  for (int idle = 0; idle < 600 && lines.Waiting() > 0;) {
    const size_t before = text.size();
    text += ReadAllComing(read_end);
    idle = text.size() > before ? 0 : idle + 1;
  }
  return text + ReadAllComing(read_end);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A terminal in its usual modes ends a line with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Numbered(int i) { return "line " + std::to_string(i) + " " + std::string(90, 'x') + "\n"; }

// The numbers of the numbered lines in `text`, each checked whole; other
// lines (a sanitizer's warnings) are left aside in `others`.
std::vector<int> NumberedLines(const std::string& text, std::vector<std::string>* others = nullptr) {
  std::vector<int> numbers;
  for (const std::string& line : Lines(text)) {
    int n = -1;
    if (std::sscanf(line.c_str(), "line %d", &n) == 1 && line + "\n" == Numbered(n)) {
      numbers.push_back(n);
    } else if (others) {
      others->push_back(line);
    } else {
      ADD_FAILURE() << "not a whole line: " << line.substr(0, 120);
    }
  }
  return numbers;
}

std::vector<int> UpTo(int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

// Descriptors 1 and 2 are `to` until the end of the scope (the test's own back then).
class Redirected {
 public:
  explicit Redirected(int to) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      m_saved[fd - 1] = dup(fd);
      dup2(to, fd);
    }
  }
  ~Redirected() {
    for (int fd : {1, 2}) {
      dup2(m_saved[fd - 1], fd);
      close(m_saved[fd - 1]);
    }
  }

 private:
  int m_saved[2];
};

// A FIFO in `folder` that holds a page, nobody reading it yet.
bool FifoNobodyReads(StuckOutput* s, const std::string& folder) {
  const std::string path = folder + "/fifo";
  if (mkfifo(path.c_str(), 0600) != 0) return false;
  s->read_end = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  s->write_end = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  return s->read_end >= 0 && s->write_end >= 0 && fcntl(s->write_end, F_SETPIPE_SZ, 4096) > 0;
}

// A stream socket whose peer does not read yet, with small buffers.
bool SocketNobodyReads(StuckOutput* s) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const int small = 4096;
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  s->write_end = ends[0];
  s->read_end = ends[1];
  return fcntl(s->read_end, F_SETFL, O_NONBLOCK) == 0;
}

// 300 lines of about 100 bytes, every third standard error's, far more
// than each descriptor that is not read takes: every call returns at once,
// the lines wait, and once the reader reads they all come, whole and in
// one order (standard error being the same file as standard output).
TEST(StandardLines, EveryKindOfDescriptorGetsEveryLineInOrder) {
  filetest::TempDir folder;
  StuckOutput kinds[] = {{"a pipe read late"},      {"a terminal nobody reads"}, {"a stopped terminal"},
                         {"a FIFO read late"},      {"a socket read late"},      {"a file"}};
  ASSERT_TRUE(test::PipeNobodyReads(&kinds[0], 4096));
  ASSERT_TRUE(test::TerminalNobodyReads(&kinds[1], false, true));
  ASSERT_TRUE(test::TerminalNobodyReads(&kinds[2], true, true));
  ASSERT_TRUE(FifoNobodyReads(&kinds[3], folder.path()));
  ASSERT_TRUE(SocketNobodyReads(&kinds[4]));
  StuckOutput& file = kinds[5];
  file.write_end = open((folder / "lines").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(file.write_end, 0);
  for (StuckOutput& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const bool stuck = &kind != &file;
    std::string seen;
    size_t waiting = 0;
    {
      Redirected redirected(kind.write_end);
      StandardLines::Out().Engage();
      StandardLines::Err().Engage();
      alarm(120);
      for (int i = 0; i < 300; ++i) (i % 3 == 2 ? StandardLines::Err() : StandardLines::Out()).Line(Numbered(i));
      alarm(0);
      waiting = StandardLines::Out().Waiting() + StandardLines::Err().Waiting();
      if (kind.stopped) tcflow(kind.write_end, TCOON);
      if (stuck) {
        seen = ReadUntilWritten(StandardLines::Out(), kind.read_end);
      } else {
        // A file is always readable, to its end: it is read once written.
        StandardLines::FinishBoth(60);
        seen = filetest::ReadFile(folder / "lines");
      }
      StandardLines::FinishBoth(60);
    }
    if (stuck) EXPECT_GT(waiting, 0u) << "nothing waited: the descriptor took every line";
    EXPECT_EQ(StandardLines::Err().Waiting(), 0u) << "standard error kept a queue of its own";
    EXPECT_EQ(NumberedLines(seen), UpTo(300));
    close(kind.write_end);
    if (stuck) close(kind.read_end);
  }
}

// A queue bound of 2 KiB: the lines that find it full are dropped, and once
// the reader takes lines again the rest come and then one line says how
// many were left out, which with those seen makes every line given; a
// descriptor that refuses lines for good (a reader gone, /dev/full, a
// closed descriptor) drops them without a SIGPIPE; and the end with nobody
// reading returns (its bound), and a reader that reads later gets the lines
// written and then the count of those left out.
TEST(StandardLines, AFullQueueOrARefusingDescriptorDropsLinesAndSaysHowMany) {
  auto taken_and_said = [](const std::string& text, const char* what, size_t* taken, size_t* said) {
    int last = -1;
    for (const std::string& line : Lines(text)) {
      int n = -1;
      size_t count = 0;
      char word[16];
      if (std::sscanf(line.c_str(), "line %d", &n) == 1 && line + "\n" == Numbered(n)) {
        EXPECT_GT(n, last) << "out of order";
        last = n;
        ++*taken;
      } else if (line.find(": (") != std::string::npos &&
                 std::sscanf(line.c_str() + line.find(": (") + 3, "%zu %15s", &count, word) == 2 &&
                 line.find(std::string(" left out: the standard ") + what + " took no more)") != std::string::npos) {
        *said += count;
      } else if (line != "after") {
        ADD_FAILURE() << "not a whole line: " << line.substr(0, 120);
      }
    }
  };
  StuckOutput pipe{"a pipe nobody reads"};
  ASSERT_TRUE(test::PipeNobodyReads(&pipe, 4096));
  StandardLines& out = StandardLines::Out();
  out.SetBound(2048);
  std::string seen;
  {
    Redirected redirected(pipe.write_end);
    out.Engage();
    alarm(120);
    for (int i = 0; i < 200; ++i) out.Line(Numbered(i));
    alarm(0);
    seen = ReadUntilWritten(out, pipe.read_end);
    out.Line("after\n");
    seen += ReadUntilWritten(out, pipe.read_end);
    out.Finish(60);
  }
  size_t taken = 0, said = 0;
  taken_and_said(seen, "output", &taken, &said);
  ASSERT_FALSE(Lines(seen).empty());
  EXPECT_EQ(Lines(seen).back(), "after");
  EXPECT_GT(said, 0u) << "nothing was left out";
  EXPECT_EQ(taken + said, 200u) << taken << " taken, " << said << " said left out";
  out.SetBound(StandardLines::kDefaultBound);
  close(pipe.write_end);
  close(pipe.read_end);

  // The end with nobody reading returns; what waited is left out but the
  // line being written, and a reader that reads later gets that line and
  // the count of the others.
  StuckOutput terminal{"a stopped terminal"};
  ASSERT_TRUE(test::TerminalNobodyReads(&terminal, true, true));
  size_t waited = 0;
  seen.clear();
  {
    Redirected redirected(terminal.write_end);
    out.Engage();
    alarm(120);
    for (int i = 0; i < 100; ++i) out.Line(Numbered(i));
    waited = out.Waiting();
    out.Finish(0.2);
    alarm(0);
    tcflow(terminal.write_end, TCOON);
    seen = ReadUntilWritten(out, terminal.read_end);
  }
  EXPECT_GT(waited, 0u);
  taken = said = 0;
  taken_and_said(seen, "output", &taken, &said);
  EXPECT_GT(said, 0u) << "the end said nothing of what it left out";
  EXPECT_EQ(taken + said, 100u) << taken << " taken, " << said << " said left out";
  close(terminal.write_end);
  close(terminal.read_end);

  // Refused for good: every line goes (left out), no SIGPIPE ends the test.
  int gone[2];
  ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
  close(gone[0]);
  int socket_gone[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_gone), 0);
  close(socket_gone[1]);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const int closed = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const int fd : {gone[1], socket_gone[0], full, closed}) {
    size_t waiting = 1;
    {
      Redirected redirected(fd);
      if (fd == closed) close(1);
      out.Engage();
      for (int i = 0; i < 100; ++i) out.Line(Numbered(i));
      for (int turn = 0; turn < 6000 && out.Waiting() > 0; ++turn) usleep(10000);
      waiting = out.Waiting();
      out.Finish(0);
    }
    EXPECT_EQ(waiting, 0u) << "descriptor " << fd;
  }
  for (const int fd : {gone[1], socket_gone[0], full, closed}) close(fd);
}

// The test's program (standard.lines.writer.cpp) writing `lines` lines on
// `out` and `err` and saying on `said` (its descriptor 3) that it queued
// them, started through `prefix` (the command that makes it another user),
// in a mount namespace of its own with /proc hidden if `no_proc`. All it
// needs is made before the fork: the test's threads (the queues' writers)
// are not in the child.
pid_t StartWriter(std::vector<std::string> prefix, int lines, int out, int err, int said, bool no_proc = false) {
  prefix.insert(prefix.end(), {QM_STANDARD_LINES_WRITER, std::to_string(lines), "60"});
  std::vector<char*> argv;
  for (std::string& a : prefix) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(out, 1);
  dup2(err, 2);
  dup2(said, 3);
  if (no_proc && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
    _exit(98);
  execve(argv[0], argv.data(), environ);
  _exit(97);
}

// The program of the test's own (standard.lines.writer.cpp) on a root-owned
// terminal of mode 0600, which it may write to but cannot open again: run
// as another user (as `su user -c` leaves it; it keeps only the right to
// read any file, so that it can reach its own program and libraries
// wherever the build is), or as root without /proc. Its 2,000 lines
// (200 KB, far more than a terminal holds) are queued while nobody reads
// (or with the terminal stopped before it starts), and once read every
// one comes, in order.
TEST(StandardLines, ATerminalTheProgramCannotOpenAgainGetsEveryLine) {
  const std::string setpriv = test::RequirePeer("setpriv");
  ASSERT_FALSE(setpriv.empty());
  struct Case {
    const char* name;
    bool other_user, no_proc, stopped;
  } cases[] = {
      {"another user, a terminal nobody reads", true, false, false},
      {"another user, a terminal stopped before the start", true, false, true},
      {"no /proc, a terminal nobody reads", false, true, false},
  };
  const int kLines = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StuckOutput terminal{c.name};
    ASSERT_TRUE(test::TerminalNobodyReads(&terminal, c.stopped, false));
    ASSERT_EQ(fchown(terminal.write_end, 0, 0), 0);
    ASSERT_EQ(fchmod(terminal.write_end, 0600), 0);
    int queued[2];
    ASSERT_EQ(pipe2(queued, O_CLOEXEC), 0);
    std::vector<std::string> args;
    if (c.other_user) {
      args = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all,+dac_read_search",
              "--ambient-caps=+dac_read_search"};
    }
    const pid_t pid = StartWriter(args, kLines, terminal.write_end, terminal.write_end, queued[1], c.no_proc);
    ASSERT_GE(pid, 0);
    close(queued[1]);
    // Every line is queued with nobody reading (a call that waited for
    // the terminal would never say so).
    pollfd said{queued[0], POLLIN, 0};
    char word[16] = {};
    const bool all_queued = poll(&said, 1, 120000) == 1 && read(queued[0], word, sizeof word - 1) > 0;
    close(queued[0]);
    if (c.stopped) tcflow(terminal.write_end, TCOON);
    close(terminal.write_end);
    std::string seen;
    int status = -1;
    for (int idle = 0; idle < 600;) {
      const size_t before = seen.size();
      seen += ReadAllComing(terminal.read_end);
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      idle = seen.size() > before ? 0 : idle + 1;
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    seen += ReadAllComing(terminal.read_end);
    close(terminal.read_end);
    EXPECT_TRUE(all_queued) << "the program never said it had queued its lines: " << word;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> others;
    const std::vector<int> numbers = NumberedLines(seen, &others);
    EXPECT_EQ(numbers, UpTo(kLines)) << numbers.size() << " numbered lines; the others:\n"
                                     << testing::PrintToString(others).substr(0, 2000);
  }
}

// The test's program as another user whose process limit (RLIMIT_NPROC 1,
// set once it is that user, so that the user's other processes never
// refuse its start) leaves it no thread: its lines are written by the
// calls themselves, whole and in order, as any program's are. A terminal
// it shares for output and error gives all 2,000 in one order; pipes of a
// page each give each its own in order. Read as they come.
TEST(StandardLines, WithoutAThreadToBeHadTheCallsWriteEveryLine) {
  const std::string setpriv = test::RequirePeer("setpriv");
  const std::string prlimit = test::RequirePeer("prlimit");
  ASSERT_FALSE(setpriv.empty() || prlimit.empty());
  const int kLines = 2000;
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "pipes");
    StuckOutput out{"output"}, err{"error"};
    if (terminal) {
      ASSERT_TRUE(test::TerminalNobodyReads(&out, false, true));
    } else {
      ASSERT_TRUE(test::PipeNobodyReads(&out, 4096));
      ASSERT_TRUE(test::PipeNobodyReads(&err, 4096));
    }
    int said[2];
    ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
    std::vector<std::string> args = {setpriv,
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     "--inh-caps=-all,+dac_read_search",
                                     "--ambient-caps=+dac_read_search",
                                     prlimit,
                                     "--nproc=1"};
    const pid_t pid = StartWriter(args, kLines, out.write_end, terminal ? out.write_end : err.write_end, said[1]);
    ASSERT_GE(pid, 0);
    close(said[1]);
    close(out.write_end);
    if (!terminal) close(err.write_end);
    std::string seen_out, seen_err;
    int status = -1;
    for (int idle = 0; idle < 600;) {
      const size_t before = seen_out.size() + seen_err.size();
      seen_out += ReadAllComing(out.read_end);
      if (!terminal) seen_err += ReadAllComing(err.read_end);
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      idle = seen_out.size() + seen_err.size() > before ? 0 : idle + 1;
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    seen_out += ReadAllComing(out.read_end);
    if (!terminal) seen_err += ReadAllComing(err.read_end);
    char word[64] = {};
    const ssize_t n = read(said[0], word, sizeof word - 1);
    for (const int fd : {said[0], out.read_end, err.read_end})
      if (fd >= 0) close(fd);
    EXPECT_TRUE(n > 0 && std::string(word) == "queued without threads\n")
        << "the program could make a thread, or said nothing: " << word;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> others;
    if (terminal) {
      EXPECT_EQ(NumberedLines(seen_out, &others), UpTo(kLines)) << "the others:\n"
                                                                << testing::PrintToString(others).substr(0, 2000);
    } else {
      std::vector<int> out_lines, err_lines;
      for (int i = 0; i < kLines; ++i) (i % 3 == 2 ? err_lines : out_lines).push_back(i);
      EXPECT_EQ(NumberedLines(seen_out, &others), out_lines);
      EXPECT_EQ(NumberedLines(seen_err, &others), err_lines) << "the others:\n"
                                                             << testing::PrintToString(others).substr(0, 2000);
    }
  }
}

}  // namespace
