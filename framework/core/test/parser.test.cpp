// The byte-range scanner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "framework/core/string/parser.h"

namespace {

// A parser over an exactly sized heap copy with no terminating zero, so ASan
// catches any read past the range.
struct Exact {
  explicit Exact(const std::string& text) : bytes(new char[text.size() ? text.size() : 1]), parser(nullptr, 0) {
    std::memcpy(bytes.get(), text.data(), text.size());
    parser = core::Parser(bytes.get(), text.size());
  }
  std::unique_ptr<char[]> bytes;
  core::Parser parser;
};

TEST(Parser, ReadIntegerStopsOnTheFirstNonDigitAndFallsBackWithoutMoving) {
  Exact e("  12abc");
  EXPECT_EQ(e.parser.ReadInteger(7), 12);
  EXPECT_EQ(e.parser.Position(), 4u);
  EXPECT_EQ(e.parser.ReadInteger(7), 7);
  EXPECT_EQ(e.parser.Position(), 4u);
  EXPECT_EQ(e.parser.ReadCharacter(), 'a');

  Exact s(" -42 +7");
  EXPECT_EQ(s.parser.ReadInteger(0), -42);
  EXPECT_EQ(s.parser.ReadInteger(0), 7);
  EXPECT_TRUE(s.parser.EndOfString());
}

TEST(Parser, ReadIntegerRefusesValuesBeyondAnInt) {
  struct Case {
    const char* text;
    int value;
    bool outOfRange;
  } cases[] = {
      {"2147483647", 2147483647, false},
      {"-2147483648", -2147483647 - 1, false},
      {"2147483648", -5, true},
      {"4294967297", -5, true},  // would wrap to 1, a real index
      {"-4294967295", -5, true},
      {"99999999999999999999999", -5, true},
  };
  for (const Case& c : cases) {
    Exact e(c.text);
    bool outOfRange = !c.outOfRange;
    EXPECT_EQ(e.parser.ReadInteger(-5, &outOfRange), c.value) << c.text;
    EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
    EXPECT_TRUE(e.parser.EndOfString()) << c.text;  // the digits are taken either way
  }
}

TEST(Parser, ReadStringInLineStopsAtTheLineEnd) {
  Exact e("usemtl \r\nnext word\nlast \t x");
  EXPECT_EQ(e.parser.Select(1, "usemtl"), 0);
  EXPECT_EQ(e.parser.ReadStringInLine(), "");
  EXPECT_EQ(e.parser.ReadString(), "next");
  EXPECT_EQ(e.parser.ReadStringInLine(), "word");
  EXPECT_EQ(e.parser.ReadStringInLine(), "");
  EXPECT_EQ(e.parser.SkipLine(), 1u);
  EXPECT_EQ(e.parser.ReadString(), "last");
  EXPECT_EQ(e.parser.ReadStringInLine(), "x");
  EXPECT_EQ(e.parser.ReadStringInLine(), "");
}

TEST(Parser, ReadNumberTable) {
  struct Case {
    const char* text;
    double value;
    size_t stop;  // position afterwards
  } cases[] = {
      {"-3.5e-2x", -0.035, 7},
      {"1e-05", 1e-05, 5},
      {"1e+2 3", 100.0, 4},  // the exponent's sign and either letter
      {"1E2", 100.0, 3},
      {"2.e1", 20.0, 4},
      {"4+1", 4.0, 1},       // '+' only right after the exponent letter
      {".5;", 0.5, 2},
      {"  +8 ", 8.0, 4},
      {"12", 12.0, 2},    // the range ends right after the digits
      {"x1", 99.0, 0},    // not a number: default, no move
      {"", 99.0, 0},
  };
  for (const Case& c : cases) {
    Exact e(c.text);
    EXPECT_DOUBLE_EQ(e.parser.ReadNumber(99.0), c.value) << c.text;
    EXPECT_EQ(e.parser.Position(), c.stop) << c.text;
  }
}

TEST(Parser, SkippingAndDelimitedReads) {
  Exact e("key = value \\\n  next line\nlast");
  EXPECT_EQ(e.parser.ReadUntilChar('='), "key ");
  EXPECT_EQ(e.parser.ReadCharacter(), '=');
  EXPECT_EQ(e.parser.ReadString(), "value");
  EXPECT_EQ(e.parser.SkipWhiteSpaceAndBackslash(), 5u);
  EXPECT_EQ(e.parser.ReadString(), "next");
  EXPECT_EQ(e.parser.SkipLine(), 6u);  // " line\n"
  EXPECT_EQ(e.parser.SkipLine(), 4u);  // a last line without a line feed stops at the end
  EXPECT_TRUE(e.parser.EndOfString());
  EXPECT_EQ(e.parser.ReadString(), "");
  EXPECT_EQ(e.parser.ReadCharacter(), 0);
  EXPECT_EQ(e.parser.ReadCharacterOrWhiteSpace(), 0);
  EXPECT_EQ(e.parser.Select(2, "last", "next"), -1);

  Exact f("aaab  c");
  EXPECT_EQ(f.parser.SkipUntilNotChar('a'), 3u);
  EXPECT_EQ(f.parser.SkipUntilChar('c'), 3u);
  EXPECT_EQ(f.parser.SkipUntilChar('z'), 1u);  // to the end
  EXPECT_FALSE(f.parser.IsNumber());
}

TEST(Parser, SelectIsExactAndCaseSensitive) {
  Exact e("usemtl Kd kd");
  EXPECT_EQ(e.parser.Select(3, "newmtl", "usemtl", "Kd"), 1);
  EXPECT_EQ(e.parser.Select(3, "newmtl", "usemtl", "Kd"), 2);
  EXPECT_EQ(e.parser.Select(3, "newmtl", "usemtl", "Kd"), -1);
}

TEST(Parser, ToNumberAndEmptyRanges) {
  EXPECT_EQ(core::Parser::ToNumber("", 4.0), 4.0);
  EXPECT_EQ(core::Parser::ToNumber(" 2.5x", 4.0), 2.5);
  core::Parser none(nullptr, 10);  // no data: nothing to read
  EXPECT_TRUE(none.EndOfString());
  EXPECT_EQ(none.ReadString(), "");
  EXPECT_EQ(none.ReadUntilChar('x'), "");
}

}  // namespace
