/*
 * Scans a byte range from front to back for words, numbers and single characters. The methods
 * share one position that moves forward as they consume input, so the order of calls decides what
 * each one sees. Tests for the end come before a byte is looked at, which is what keeps reads
 * inside the range. Numbers are first copied into a reused, zero-terminated buffer for the C
 * conversions.
 */
#include "framework/core/string/parser.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "framework/core/string/string.util.h"

namespace core {
namespace {
// The cast matters: isspace is undefined for negative values, which bytes from 0x80 up would give
// where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

size_t Parser::SkipWhiteSpace() {
  size_t start = m_position;
  while (!AtEnd() && IsSpace(Peek())) ++m_position;
  return m_position - start;
}

size_t Parser::SkipWhiteSpaceAndBackslash() {
  size_t start = m_position;
  while (!AtEnd() && (IsSpace(Peek()) || Peek() == '\\')) ++m_position;
  return m_position - start;
}

size_t Parser::SkipUntilChar(char ch) {
  size_t start = m_position;
  while (!AtEnd() && Peek() != ch) ++m_position;
  return m_position - start;
}

size_t Parser::SkipUntilNotChar(char ch) {
  size_t start = m_position;
  while (!AtEnd() && Peek() == ch) ++m_position;
  return m_position - start;
}

// Takes the newline too, so the next read starts on the following line; a last line without one
// ends at the end of the range.
size_t Parser::SkipLine() {
  size_t start = m_position;
  SkipUntilChar('\n');
  if (!AtEnd()) ++m_position;
  return m_position - start;
}

bool Parser::EndOfString() {
  SkipWhiteSpace();
  return AtEnd();
}

char Parser::ReadCharacter() {
  SkipWhiteSpace();
  return ReadCharacterOrWhiteSpace();
}

char Parser::ReadCharacterOrWhiteSpace() {
  if (AtEnd()) return 0;
  return m_data[m_position++];
}

// Looks at one byte only, so a lone "-" passes. It also moves past white space, which is why the
// readers below save their position first.
bool Parser::IsNumber() {
  SkipWhiteSpace();
  if (AtEnd()) return false;
  char c = Peek();
  return IsDigit(c) || c == '+' || c == '-' || c == '.';
}

int Parser::ReadInteger(int def, bool* outOfRange) {
  if (outOfRange) *outOfRange = false;
  size_t before = m_position;
  if (!IsNumber()) {
    m_position = before;
    return def;
  }
  m_word.clear();
  if (Peek() == '+' || Peek() == '-') m_word.push_back(m_data[m_position++]);
  while (!AtEnd() && IsDigit(Peek())) m_word.push_back(m_data[m_position++]);
  m_word.push_back(0);
  errno = 0;
  long long value = std::strtoll(m_word.data(), nullptr, 10);
  // The digits stay consumed when the value does not fit: "99999999999" returns def and the next
  // read starts after it.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    if (outOfRange) *outOfRange = true;
    return def;
  }
  return static_cast<int>(value);
}

double Parser::ReadNumber(double def) {
  size_t before = m_position;
  if (!IsNumber()) {
    m_position = before;
    return def;
  }
  m_word.clear();
  m_word.push_back(m_data[m_position++]);
  while (!AtEnd()) {
    char c = Peek();
    char previous = m_word.back();
    bool exponent = c == 'e' || c == 'E';
    // A plus sign continues the number only right after the exponent letter: "1e+2" is read whole,
    // while "1+2" stops after the 1.
    bool exponentSign = c == '+' && (previous == 'e' || previous == 'E');
    if (!IsDigit(c) && c != '-' && c != '.' && !exponent && !exponentSign) break;
    m_word.push_back(c);
    ++m_position;
  }
  m_word.push_back(0);  // strtod needs a terminated copy; the range may have none
  return std::strtod(m_word.data(), nullptr);
}

qm::string Parser::ReadUntilChar(char ch) {
  size_t start = m_position;
  SkipUntilChar(ch);
  return qm::string(m_data + start, m_position - start);
}

qm::string Parser::ReadString() {
  SkipWhiteSpace();
  size_t start = m_position;
  while (!AtEnd() && !IsSpace(Peek())) ++m_position;
  return qm::string(m_data ? m_data + start : "", m_position - start);
}

qm::string Parser::ReadStringInLine() {
  while (!AtEnd() && Peek() != '\n' && IsSpace(Peek())) ++m_position;
  size_t start = m_position;
  while (!AtEnd() && !IsSpace(Peek())) ++m_position;
  return qm::string(m_data ? m_data + start : "", m_position - start);
}

// The word is consumed even when no keyword matches. Comparison is exact and case-sensitive, and
// the arguments must be C strings, at least `count` of them.
int Parser::Select(int count, ...) {
  qm::string word = ReadString();
  va_list args;
  va_start(args, count);
  int found = -1;
  for (int i = 0; i < count; ++i) {
    const char* keyword = va_arg(args, const char*);
    if (found < 0 && keyword && word == keyword) found = i;
  }
  va_end(args);
  return found;
}

double Parser::ToNumber(const qm::string& text, double def) {
  return text.empty() ? def : StringUtil::ToFlt(text);
}

}  // namespace core
