// The queues of the process's standard output and error (standard.lines.h)
// on descriptors that take nothing for now: no call ever waits, the lines
// come whole and in order once a reader reads, a full queue drops lines and
// says how many, a descriptor that refuses them for good drops them, and
// the end never waits past its bound. Each case puts its own descriptor on
// 1 or 2 and puts the test's back before it judges; a write that waited
// would hang the case for good: the alarm ends it then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/system/standard.lines.h"
#include "framework/core/test/stuck.output.h"

namespace {

using core::StandardLines;
using test::ReadAllComing;
using test::StuckOutput;

// Reads while the queue is flushed until nothing waits (or 60 s of turns).
std::string ReadWhileFlushing(StandardLines& lines, int read_end) {
  std::string text;
  for (int turn = 0; turn < 3000 && !lines.Flush(); ++turn) {
    text += ReadAllComing(read_end);
  }
  return text + ReadAllComing(read_end);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Descriptor `fd` is `to` until the end of the scope (the test's own back then).
class Redirected {
 public:
  Redirected(int fd, int to) : m_fd(fd) {
    std::fflush(fd == 1 ? stdout : stderr);
    m_saved = dup(fd);
    dup2(to, fd);
  }
  ~Redirected() {
    dup2(m_saved, m_fd);
    close(m_saved);
  }

 private:
  int m_fd, m_saved;
};

std::string Numbered(int i) { return "line " + std::to_string(i) + " " + std::string(90, 'x') + "\n"; }

// 300 lines of about 100 bytes, far more than each descriptor takes: every
// call returns at once, the lines wait, and once the reader reads they all
// come, whole and in order, the output's and the error's in one order when
// both are the same terminal; the queue's descriptor polls writable for a
// sleeping loop only while lines wait.
TEST(StandardLines, WhatADescriptorDoesNotTakeWaitsAndComesInOrderOnceRead) {
  StuckOutput kinds[] = {{"a pipe nobody reads"}, {"a terminal nobody reads"}, {"a stopped terminal"}};
  ASSERT_TRUE(test::PipeNobodyReads(&kinds[0], 4096));
  ASSERT_TRUE(test::TerminalNobodyReads(&kinds[1], false, true));
  ASSERT_TRUE(test::TerminalNobodyReads(&kinds[2], true, true));
  for (StuckOutput& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string seen;
    std::vector<pollfd> waiting, none;
    {
      // On the terminal standard error is the same file, and every third
      // line is its.
      Redirected out(1, kind.write_end);
      Redirected err(2, kind.terminal ? kind.write_end : 2);
      StandardLines::Out().Engage();
      StandardLines::Err().Engage();
      alarm(120);
      for (int i = 0; i < 300; ++i)
        (kind.terminal && i % 3 == 2 ? StandardLines::Err() : StandardLines::Out()).Line(Numbered(i));
      alarm(0);
      StandardLines::BothWakeSources(&waiting);
      if (kind.stopped) tcflow(kind.write_end, TCOON);
      seen = ReadWhileFlushing(StandardLines::Out(), kind.read_end);
      seen += ReadWhileFlushing(StandardLines::Err(), kind.read_end);
      StandardLines::BothWakeSources(&none);
      StandardLines::Out().Finish(0);
      StandardLines::Err().Finish(0);
    }
    EXPECT_FALSE(waiting.empty()) << "nothing waited: the descriptor took every line";
    EXPECT_TRUE(none.empty()) << "a wake source with nothing waiting";
    const std::vector<std::string> lines = Lines(seen);
    std::vector<int> numbers;
    for (const std::string& line : lines) {
      int n = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "line %d", &n), 1) << "not a whole line: " << line.substr(0, 120);
      EXPECT_EQ(line + "\n", Numbered(n));
      numbers.push_back(n);
    }
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i) expected.push_back(i);
    EXPECT_EQ(numbers, expected);
    close(kind.write_end);
    close(kind.read_end);
  }
}

// A queue bound of 2 KiB: the lines that find it full are dropped, and once
// the reader takes lines again the rest come and then one line says how
// many were left out, which with those seen makes every line given; a
// descriptor that refuses lines for good (a reader gone, /dev/full) drops
// them at once without a SIGPIPE, leaving nothing to wake for; and the end
// with nobody reading returns (its bound), saying nothing it cannot write.
TEST(StandardLines, AFullQueueOrARefusingDescriptorDropsLinesAndSaysHowMany) {
  StuckOutput pipe{"a pipe nobody reads"};
  ASSERT_TRUE(test::PipeNobodyReads(&pipe, 4096));
  StandardLines& out = StandardLines::Out();
  out.SetBound(2048);
  std::string seen;
  {
    Redirected redirected(1, pipe.write_end);
    out.Engage();
    alarm(120);
    for (int i = 0; i < 200; ++i) out.Line(Numbered(i));
    seen = ReadWhileFlushing(out, pipe.read_end);
    out.Line("after\n");
    seen += ReadWhileFlushing(out, pipe.read_end);
    alarm(0);
    out.Finish(0);
  }
  size_t taken = 0, said = 0;
  std::vector<std::string> lines = Lines(seen);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "after");
  lines.pop_back();
  int last = -1;
  for (const std::string& line : lines) {
    int n = -1;
    size_t count = 0;
    char word[16];
    if (std::sscanf(line.c_str(), "line %d", &n) == 1) {
      EXPECT_GT(n, last) << "out of order";
      last = n;
      ++taken;
    } else if (line.find(": (") != std::string::npos &&
               std::sscanf(line.c_str() + line.find(": (") + 3, "%zu %15s", &count, word) == 2 &&
               line.find(" left out: the standard output took no more)") != std::string::npos) {
      said += count;
    } else {
      ADD_FAILURE() << "not a whole line: " << line.substr(0, 120);
    }
  }
  EXPECT_GT(said, 0u) << "nothing was left out";
  EXPECT_EQ(taken + said, 200u) << taken << " taken, " << said << " said left out";
  out.SetBound(StandardLines::kDefaultBound);
  close(pipe.write_end);
  close(pipe.read_end);

  // Refused for good: nothing waits, nothing to wake for, no SIGPIPE.
  int gone[2];
  ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
  close(gone[0]);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const int fd : {gone[1], full}) {
    std::vector<pollfd> wake;
    size_t waiting = 1;
    {
      Redirected redirected(1, fd);
      out.Engage();
      for (int i = 0; i < 100; ++i) out.Line(Numbered(i));
      waiting = out.Waiting();
      out.WakeSources(&wake);
      out.Finish(0);
    }
    EXPECT_EQ(waiting, 0u);
    EXPECT_TRUE(wake.empty());
  }
  close(gone[1]);
  close(full);

  // The end with nobody reading: what waits is left out after the bound.
  StuckOutput terminal{"a terminal nobody reads"};
  ASSERT_TRUE(test::TerminalNobodyReads(&terminal, true, true));
  size_t waited = 0, left = 1;
  {
    Redirected redirected(1, terminal.write_end);
    out.Engage();
    alarm(120);
    for (int i = 0; i < 100; ++i) out.Line(Numbered(i));
    waited = out.Waiting();
    out.Finish(0.2);
    alarm(0);
    left = out.Waiting();
  }
  EXPECT_GT(waited, 0u);
  EXPECT_EQ(left, 0u);
  close(terminal.write_end);
  close(terminal.read_end);
}

}  // namespace
