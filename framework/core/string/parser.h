#pragma once
// A forward-only scanner over a byte range that need not end with a zero
// byte; no operation reads outside the range.
#include <cstddef>

#include "framework/generic/containers.h"

namespace core {

class Parser {
 public:
  Parser(const char* data, size_t length) : m_data(data), m_length(data ? length : 0) {}

  size_t SkipWhiteSpace();
  size_t SkipWhiteSpaceAndBackslash();
  size_t SkipUntilChar(char ch);
  size_t SkipUntilNotChar(char ch);
  size_t SkipLine();
  bool EndOfString();

  char ReadCharacter();
  char ReadCharacterOrWhiteSpace();
  bool IsNumber();
  // A value that does not fit an int gives `def`, with *outOfRange set when
  // given (never a wrapped value that could name something real).
  int ReadInteger(int def, bool* outOfRange = nullptr);
  // Takes the first byte, then digits, '-', '.', and an exponent with either
  // letter and its sign ("1e+2", "1E2", "2.e1"); converted with strtod.
  double ReadNumber(double def);
  qm::string ReadUntilChar(char ch);
  qm::string ReadString();
  // The next word on the current line only: empty when the line ends first
  // (the line end is not taken), so a statement's missing argument never
  // takes the next line's first word.
  qm::string ReadStringInLine();
  // Index of the first of `count` keywords equal to the next word, or -1.
  int Select(int count, ...);

  static double ToNumber(const qm::string& text, double def);

  size_t Position() const { return m_position; }
  size_t Length() const { return m_length; }

 private:
  bool AtEnd() const { return m_position >= m_length; }
  char Peek() const { return m_data[m_position]; }

  const char* m_data;
  size_t m_length;
  size_t m_position = 0;
  qm::vector<char> m_word;
};

}  // namespace core
