/*
 * Stores the latest lines in a fixed ring of slots. Public writers take the mutex once;
 * SplitLocked then cuts the text at line feeds and AddLocked puts each piece in the slot after
 * m_newest, over the oldest line once the ring is full. The Locked methods rely on the caller
 * holding the mutex, which a thread cannot take twice.
 */
#include "framework/core/string/text.buffer.h"

#include <cstdarg>

#include "framework/core/string/formatted.string.h"

namespace core {

TextBuffer::TextBuffer(int capacity) : m_capacity(capacity < 1 ? 1 : capacity), m_lines(static_cast<size_t>(m_capacity)) {}

void TextBuffer::AddLocked(const qm::string& text) {
  m_newest = (m_newest + 1) % m_capacity;
  m_lines[static_cast<size_t>(m_newest)] = text;
  ++m_added;
}

void TextBuffer::SplitLocked(const qm::string& text) {
  size_t start = 0;
  for (;;) {
    size_t lf = text.find('\n', start);
    if (lf == qm::string::npos) break;
    AddLocked(text.substr(start, lf - start));
    start = lf + 1;
  }
  if (start < text.size()) AddLocked(text.substr(start));
}

void TextBuffer::addline(const qm::string& text) {
  std::lock_guard<std::mutex> guard(m_mutex);
  AddLocked(text);
}

void TextBuffer::operator()(const qm::string& text) {
  std::lock_guard<std::mutex> guard(m_mutex);
  SplitLocked(text);
}

void TextBuffer::operator()(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Taken before formatting because m_scratch is shared by all callers.
  std::lock_guard<std::mutex> guard(m_mutex);
  FormattedString::BuildVa(m_scratch, format, args);
  va_end(args);
  SplitLocked(m_scratch);
}

qm::string TextBuffer::operator[](unsigned i) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  unsigned c = static_cast<unsigned>(m_capacity);
  // Adding c before subtracting keeps the unsigned sum from wrapping: capacity 4, newest 1, i 3
  // gives (1 + 4 - 3) % 4 = slot 2.
  unsigned slot = (static_cast<unsigned>(m_newest) + c - i % c) % c;
  return m_lines[slot];
}

unsigned TextBuffer::used_line_count() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  unsigned c = static_cast<unsigned>(m_capacity);
  return m_added < c ? m_added : c;
}

}  // namespace core
