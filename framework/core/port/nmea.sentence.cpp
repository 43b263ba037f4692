/*
 * Gathers characters into text while XORing them into a running checksum, then has tokenize copy
 * the result to sentence and cut text at its commas. state is 0 outside a sentence, 1 inside its
 * text, and 2 and 3 while the two checksum digits are awaited. The fields point into text, so they
 * must be used before the next sentence arrives.
 */
#include "framework/core/port/nmea.sentence.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Shared by all unused fields, so nothing may be written through those pointers.
char g_empty[1] = {0};

// The value of a hex digit, -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

double FieldValue(const char* field) { return field ? std::strtod(field, nullptr) : 0.0; }

}  // namespace

NMEASentence::NMEASentence() : state(0), checksum(0), length(0), field_count(0) {
  sentence[0] = 0;
  text[0] = 0;
  for (char*& f : fields) f = g_empty;
}

bool NMEASentence::read(char c) {
  // '$' is reserved: a sentence cut short must not swallow the next one.
  if (c == '$') {
    state = 1;
    length = 0;
    checksum = 0;
    return false;
  }
  switch (state) {
    case 1:
      if (c == '*') {
        state = 2;
      } else if (c == '\r' || c == '\n') {
        state = 0;
        if (length == 0) return false;  // a lone "$" is no sentence
        // A line end without '*' completes the sentence with no checksum test.
        tokenize();
        return true;
      } else if (length < kMaxText && Printable(c)) {
        text[length++] = c;
        checksum ^= static_cast<unsigned char>(c);
      } else {
        state = 0;  // too long, or binary bytes: not a sentence
      }
      return false;
    case 2:
    case 3: {
      int digit = HexValue(c);
      if (digit < 0) {
        state = 0;
        return false;
      }
      // If the text XORs to 0x47 and the digits are "47", 0x40 leaves 0x07 and 0x07 leaves 0, so
      // zero means a match.
      checksum ^= static_cast<unsigned char>(state == 2 ? digit << 4 : digit);
      if (state == 2) {
        state = 3;
        return false;
      }
      state = 0;
      if (checksum != 0 || length == 0) return false;
      tokenize();
      return true;
    }
    default:
      return false;
  }
}

void NMEASentence::tokenize() {
  int n = length < 0 ? 0 : (length > kMaxText ? kMaxText : length);
  memcpy(sentence, text, static_cast<size_t>(n));
  sentence[n] = 0;
  text[n] = 0;
  field_count = 0;
  fields[field_count++] = text;
  // "A,,5" gives three fields, the second empty. At kMaxFields the last field keeps its remaining
  // commas.
  for (int i = 0; i < n && field_count < kMaxFields; ++i) {
    if (text[i] == ',') {
      text[i] = 0;
      fields[field_count++] = text + i + 1;
    }
  }
  for (int i = field_count; i < kMaxFields; ++i) fields[i] = g_empty;
}

void NMEASentence::to_time(const char* field, double& hours, double& minutes, double& seconds,
                           double& milliseconds) {
  // "123519.5" gives 12, 35, 19 and 500 ms.
  double v = FieldValue(field);
  hours = std::floor(v / 10000);
  v -= hours * 10000;
  minutes = std::floor(v / 100);
  v -= minutes * 100;
  seconds = std::floor(v);
  milliseconds = (v - seconds) * 1000;
}

// "230394" gives day 23, month 3 and year 94; no century is added.
void NMEASentence::to_date(const char* field, double& year, double& month, double& day) {
  double v = FieldValue(field);
  day = std::floor(v / 10000);
  v -= day * 10000;
  month = std::floor(v / 100);
  v -= month * 100;
  year = std::floor(v);
}

// "4807.038" gives 48 + 7.038 / 60 = 48.1173 degrees.
double NMEASentence::to_degrees(const char* field) {
  double v = FieldValue(field);
  double degrees = std::floor(v / 100);
  return degrees + (v - degrees * 100) / 60;
}
