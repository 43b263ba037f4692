// Text conversions, formatted strings and the ring of lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/string/escaped.line.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/string/string.util.h"
#include "framework/core/string/text.buffer.h"
#include "framework/core/system/memory.h"

using core::FormattedString;
using core::StringUtil;
using Tokens = std::vector<std::string>;

namespace {

// Whatever the input, the printed form is one line of printable ASCII (and
// the well-formed UTF-8 of printable characters it held: no C1 control, no
// mark that is invisible or reorders the line), and different inputs never
// print alike.
TEST(EscapedLine, NoInputEndsTheLineOrPassesForAnother) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"http://h/a b", "http://h/a b"},
      {"a\r\nwebview: forged", "a\\r\\nwebview: forged"},
      {std::string("t\tn\0x\x1b\x7f", 7), "t\\tn\\x00x\\x1b\\x7f"},
      {"\\r", "\\\\r"},  // a written backslash-r is not a carriage return
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // Four-byte UTF-8 and the first character past the C1 range.
      {"\xf0\x9f\x8c\x8d \xc2\xa0", "\xf0\x9f\x8c\x8d \xc2\xa0"},
      // C1 controls: U+009B (ESC [ in one) encoded, U+0080 and U+0085, and
      // U+009B raw.
      {"a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb"},
      {"\xc2\x80\xc2\x85", "\\xc2\\x80\\xc2\\x85"},
      {"\x9b" "31m", "\\x9b31m"},
      // Not UTF-8: a sequence cut short (at the end and before ASCII), an
      // overlong ESC, a surrogate, past U+10FFFF, bytes never used.
      {"x\xe2\x82", "x\\xe2\\x82"},
      {"\xc3(", "\\xc3("},
      {"\xc1\x9b", "\\xc1\\x9b"},
      {"\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xfe\xff", "\\xfe\\xff"},
      // What prints as nothing or reorders the line (after a right-to-left
      // override "txt.exe" shows as "exe.txt"): each range whole, the
      // separators and the byte-order mark; their neighbours are kept.
      {"a\xe2\x80\xaetxt.exe", "a\\u{202e}txt.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},
      {"\xe2\x81\xa6x\xe2\x81\xa7x\xe2\x81\xa8x\xe2\x81\xa9", "\\u{2066}x\\u{2067}x\\u{2068}x\\u{2069}"},
      {"1\xe2\x80\xa8" "2\xe2\x80\xa9" "3", "1\\u{2028}2\\u{2029}3"},
      {"\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\x8e\xe2\x80\x8f", "\\u{200b}\\u{200c}\\u{200d}\\u{200e}\\u{200f}"},
      {"\xef\xbb\xbf" "bom", "\\u{feff}bom"},
      {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe"},
      // Written out, the escape is not the character.
      {"\\u{202e}", "\\\\u{202e}"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::EscapedLine(c.in), c.out) << c.out;
  EXPECT_NE(core::EscapedLine("\r"), core::EscapedLine("\\r"));
  EXPECT_NE(core::EscapedLine("\xe2\x80\xae"), core::EscapedLine("\\u{202e}"));
}

TEST(StringUtil, Conversions) {
  EXPECT_EQ(StringUtil::ToInt("  -12x"), -12);
  EXPECT_EQ(StringUtil::ToInt("x"), 0);
  EXPECT_EQ(StringUtil::ToInt64("9000000000"), 9000000000LL);
  EXPECT_EQ(StringUtil::ToFlt(" 2.5e1z"), 25.0);
  EXPECT_EQ(StringUtil::FromInt(-7), "-7");
  EXPECT_EQ(StringUtil::FromInt64(-9000000000LL), "-9000000000");
  EXPECT_EQ(StringUtil::FromFlt(1234567.0), "1.23457e+06");
  EXPECT_EQ(StringUtil::FromFlt(0.5), "0.5");
  EXPECT_EQ(StringUtil::ToUnicode("bytes"), "bytes");
}

TEST(StringUtil, StripSplitMergeReplace) {
  EXPECT_EQ(StringUtil::StripWhite("= x ="), "x");
  EXPECT_EQ(StringUtil::StripWhite(" \t= =\r\n"), "");
  EXPECT_EQ(StringUtil::StripWhite("a = b"), "a = b");

  struct SplitCase {
    const char* text;
    Tokens tokens;
  } splits[] = {
      {" a , b,,c ", {"a", "b", "c"}},
      {"", {}},
      {",,,", {}},
      {"one", {"one"}},
      {"x y ,\tz", {"x y", "z"}},
  };
  for (const SplitCase& c : splits) {
    Tokens t;
    StringUtil::Split(t, c.text, ',');
    EXPECT_EQ(t, c.tokens) << c.text;
  }
  Tokens kept{"first"};
  StringUtil::Split(kept, "second", ',');  // appends without clearing
  EXPECT_EQ(kept, (Tokens{"first", "second"}));

  EXPECT_EQ(StringUtil::Merge({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(StringUtil::Merge({}, ","), "");

  struct ReplaceCase {
    const char* text;
    const char* find;
    const char* with;
    const char* result;
  } replaces[] = {
      {"aaa", "aa", "b", "ab"},  // resolved from the end
      {"aaaa", "aa", "b", "bb"},
      {"a.b.c", ".", "::", "a::b::c"},
      {"abc", "", "x", "abc"},
      {"ab", "abc", "x", "ab"},
      {"xx", "x", "xx", "xxxx"},
  };
  for (const ReplaceCase& c : replaces) EXPECT_EQ(StringUtil::Replace(c.text, c.find, c.with), c.result) << c.text;
}

TEST(FormattedString, BuildsAnyLengthAndSizes) {
  std::string big(10000, 'z');
  EXPECT_EQ(FormattedString::Build("[%s]%d", big.c_str(), 5), "[" + big + "]5");
  EXPECT_EQ(FormattedString::Build("%s", ""), "");

  struct SizeCase {
    uint64_t bytes;
    const char* text;
  } sizes[] = {
      {0, "0B"},
      {1023, "1023B"},
      {1024, "1.00KB"},
      {1536, "1.50KB"},
      {1048576, "1.00MB"},
      {1073741823, "1024.00MB"},
      {1073741824, "1.00GB"},
      {5ull << 40, "5120.00GB"},
  };
  for (const SizeCase& c : sizes) EXPECT_EQ(FormattedString::Size(c.bytes), c.text) << c.bytes;
}

TEST(TextBuffer, RingOfNewestLines) {
  core::TextBuffer b(3);
  EXPECT_EQ(b.used_line_count(), 0u);
  for (const char* line : {"1", "2", "3", "4"}) b.addline(line);
  EXPECT_EQ(b[0], "4");
  EXPECT_EQ(b[1], "3");
  EXPECT_EQ(b[2], "2");
  EXPECT_EQ(b[3], "4");  // modulo the capacity
  EXPECT_EQ(b.used_line_count(), 3u);
}

TEST(TextBuffer, SplitsTextAtLineFeeds) {
  core::TextBuffer b(10);
  b(std::string("a\n\nb\n"));
  EXPECT_EQ(b.used_line_count(), 3u);
  EXPECT_EQ(b[0], "b");
  EXPECT_EQ(b[1], "");
  EXPECT_EQ(b[2], "a");
  b("%s-%d", "tail", 9);  // no line feed: the piece is still added
  EXPECT_EQ(b[0], "tail-9");
  b(std::string());  // nothing to add
  EXPECT_EQ(b.used_line_count(), 4u);
  b(std::string("100%\n"));  // text, not a format
  EXPECT_EQ(b[0], "100%");
}

TEST(TextBuffer, CapacityBelowOneIsOne) {
  core::TextBuffer zero(0), negative(-5);
  zero.addline("x");
  zero.addline("y");
  negative(std::string("p\nq\n"));
  EXPECT_EQ(zero[0], "y");
  EXPECT_EQ(zero[7], "y");
  EXPECT_EQ(zero.used_line_count(), 1u);
  EXPECT_EQ(negative[0], "q");
}

TEST(TextBuffer, FreedThroughItsPointer) {
  core::TextBuffer* b = new (mem::alloc(sizeof(core::TextBuffer))) core::TextBuffer(4);
  b->addline("line");
  mem::_do_free(b);
  EXPECT_EQ(b, nullptr);
  mem::_do_free(b);  // a null pointer is left alone
}

// "w<writer> line <n>": true with the two numbers, false for anything else.
bool JournalLine(const std::string& line, int* writer, int* n) {
  char extra;
  return std::sscanf(line.c_str(), "w%d line %d%c", writer, n, &extra) == 2 && *writer >= 0 && *writer < 3 &&
         *n >= 0 && *n < 500;
}

TEST(TextBufferThreaded, WritersAndAReaderShareTheJournal) {
  core::TextBuffer journal(64);
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&journal, t] {
      for (int i = 0; i < 500; ++i) journal("w%d line %d\n", t, i);
    });
  }
  int writer, n, torn = 0;
  for (int i = 0; i < 500; ++i) {
    std::string line = journal[static_cast<unsigned>(i)];
    if (!line.empty() && !JournalLine(line, &writer, &n)) ++torn;  // a slot not yet written reads empty
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(journal.used_line_count(), 64u);
  // Newest first: each writer's lines come back in falling order, none lost between.
  int last[3] = {500, 500, 500};
  for (unsigned i = 0; i < 64; ++i) {
    ASSERT_TRUE(JournalLine(journal[i], &writer, &n)) << journal[i];
    if (last[writer] != 500) {
      EXPECT_EQ(n, last[writer] - 1) << journal[i];
    } else {
      EXPECT_EQ(n, 499) << journal[i];  // the newest line of every writer is its last
    }
    last[writer] = n;
  }
}

}  // namespace
