/*
 * Swaps the buffers of std::cout and std::cerr for ones that gather characters up to a newline and
 * pass the line, newline included, to a queue. The constructor engages both queues before it
 * redirects the streams. The destructor hands over unfinished lines, puts the old buffers back and
 * only then waits for the queues.
 */
#include "framework/pinwheel/platform/program.output.h"

#include <iostream>
#include <string>

#include "framework/core/system/standard.lines.h"

namespace platform {

// A stream's characters gathered into lines, each handed whole to a queue.
class ProgramOutput::Lines : public std::streambuf {
 public:
  explicit Lines(core::StandardLines* queue) : m_queue(queue) {}
  // The rest of a line without its end goes as it is.
  void HandOverRest() {
    if (!m_line.empty()) m_queue->Line(m_line);
    m_line.clear();
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Put(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
    return n;
  }

 private:
  void Put(char c) {
    m_line.push_back(c);
    if (c != '\n') return;
    m_queue->Line(m_line);
    m_line.clear();
  }

  core::StandardLines* m_queue;
  std::string m_line;
};

ProgramOutput::ProgramOutput()
    : m_out(std::make_unique<Lines>(&core::StandardLines::Out())),
      m_err(std::make_unique<Lines>(&core::StandardLines::Err())) {
  // Text still in the old buffers goes out first, ahead of lines that go through the queues.
  std::cout.flush();
  std::cerr.flush();
  core::StandardLines::Out().Engage();
  core::StandardLines::Err().Engage();
  m_cout = std::cout.rdbuf(m_out.get());
  m_cerr = std::cerr.rdbuf(m_err.get());
}

ProgramOutput::~ProgramOutput() {
  m_out->HandOverRest();
  m_err->HandOverRest();
  // The streams must let go of the Lines here: the members are destroyed right after this body.
  std::cout.rdbuf(m_cout);
  std::cerr.rdbuf(m_cerr);
  core::StandardLines::FinishBoth(kFinishSeconds);
}

}  // namespace platform
