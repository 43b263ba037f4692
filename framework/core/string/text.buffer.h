#pragma once
// A ring of the most recent text lines (the system keeps its log journal in
// one). The log's handlers write it from any thread while the main thread
// reads it, so every operation takes the buffer's own lock and reads return
// copies.
#include <mutex>

#include "framework/generic/containers.h"

namespace core {

class TextBuffer {
 public:
  // A capacity below 1 is taken as 1.
  explicit TextBuffer(int capacity);

  void addline(const qm::string& text);
  // Adds each piece between line feeds; the piece after the last line feed
  // only when it is not empty.
  void operator()(const qm::string& text);
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The line added i lines before the newest (0 = newest), modulo the capacity.
  qm::string operator[](unsigned i) const;
  unsigned used_line_count() const;
  int capacity() const { return m_capacity; }

 private:
  void AddLocked(const qm::string& text);
  void SplitLocked(const qm::string& text);

  int m_capacity;
  unsigned m_added = 0;
  int m_newest = 0;
  qm::vector<qm::string> m_lines;
  qm::string m_scratch;
  mutable std::mutex m_mutex;
};

}  // namespace core
