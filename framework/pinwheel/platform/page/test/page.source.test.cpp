// What the view makes of an answer: its kind by type and first bytes, and
// its text in UTF-8 whatever charset it came in. The charset cases are real
// pages from Debian packages the project installs, converted by iconv(1), a
// writer other than our code, and compared with the page iconv(1) reads
// back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/page/app/page.source.h"

namespace {

using Kind = page::Source::Kind;

TEST(PageSource, AnAnswerIsTakenByItsTypeOrSniffedWhenTheTypeSaysNothing) {
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  const struct {
    const char* content_type;
    std::string body;
    Kind kind;
    const char* type;
  } cases[] = {
      {"text/html", "<p>x", Kind::kHtml, "text/html"},
      {"TEXT/HTML ; charset=utf-8", "<p>x", Kind::kHtml, "text/html"},
      {"text/plain", "a <b> c", Kind::kText, "text/plain"},
      {"text/x-csrc", "int main;", Kind::kText, "text/x-csrc"},
      {"application/zip", "PK\x03\x04", Kind::kOther, "application/zip"},
      // No type, or one that says nothing: the first bytes decide.
      {"", "\n  <!DOCTYPE html><p>x", Kind::kHtml, "text/html"},
      {"application/octet-stream", "<TABLE>", Kind::kHtml, "text/html"},
      {"*/*", "<p>x", Kind::kHtml, "text/html"},
      {"", "<paragraph>", Kind::kText, "text/plain"},
      {"", "plain words\n", Kind::kText, "text/plain"},
      {"application/octet-stream", std::string("\0\1\2binary", 9), Kind::kOther, "application/octet-stream"},
      {"", "%PDF-1.4", Kind::kOther, "application/pdf"},
      {"", png, Kind::kPicture, "image/png"},
      {"application/octet-stream", "\xFF\xD8\xFF\xE0", Kind::kPicture, "image/jpeg"},
      // The old servers' default for everything: binary is not text.
      {"text/plain; charset=ISO-8859-1", std::string("\0\1\2", 3), Kind::kOther, "application/octet-stream"},
      {"text/plain; charset=koi8-r", std::string("\0\1\2", 3), Kind::kText, "text/plain"},
      // A picture's signature wins over any type; a picture type without
      // one is still a picture, which then fails to decode.
      {"text/html", "GIF89a\1\0\1\0", Kind::kPicture, "image/gif"},
      {"image/png", "<html><p>a page</p>", Kind::kPicture, "image/png"},
      {"image/webp", "RIFF....WEBP", Kind::kOther, "image/webp"},
  };
  for (const auto& c : cases) {
    const page::Source s = page::ReadSource(c.body, c.content_type);
    EXPECT_EQ(s.kind, c.kind) << c.content_type << " " << c.body;
    EXPECT_EQ(s.type, c.type) << c.content_type << " " << c.body;
    EXPECT_EQ(s.html.empty(), c.kind == Kind::kPicture || c.kind == Kind::kOther) << c.content_type;
  }
  // Text is escaped and laid out at the view's width, its lines wrapped.
  EXPECT_EQ(page::ReadSource("a <b> & c", "text/plain").html,
            "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body>"
            "<pre style=\"white-space: pre-wrap\">a &lt;b&gt; &amp; c</pre></body></html>");
}

TEST(PageSource, TheCharsetComesFromTheBomTheHeaderTheMetaOrTheBytes) {
  const std::string meta_late = std::string(1100, ' ') + "<meta charset=\"iso-8859-2\"><p>\xB1";
  const struct {
    const char* name;
    const char* content_type;
    std::string body;
    const char* text;  // expected in the result
    const char* charset;
  } cases[] = {
      {"undeclared windows-1252 punctuation", "text/html", "<p>\x93quoted\x94 \x96 \x80" "5 caf\xE9", "<p>\u201Cquoted\u201D \u2013 \u20AC5 caf\u00E9",
       "windows-1252"},
      {"undeclared valid UTF-8", "text/html", "<p>caf\xC3\xA9 \xE2\x80\x9C", "<p>caf\u00E9 \u201C", "utf-8"},
      {"windows-1252's unassigned bytes", "text/html", "<p>\x81\x8D", "<p>\u0081\u008D", "windows-1252"},
      {"iso-8859-1 is read as windows-1252", "text/html; charset=ISO-8859-1", "<p>\x93" "a", "<p>\u201Ca",
       "windows-1252"},
      {"an unknown label", "text/html; charset=x-no-such-thing", "<p>\x93" "a", "<p>\u201Ca", "windows-1252"},
      {"a label iconv knows", "text/html; charset=\"koi8-r\"", "<p>\xC1", "<p>\u0430", "koi8-r"},
      {"a label that is no name", "text/html; charset=utf-8//IGNORE", "<p>\x93", "<p>\u201C", "windows-1252"},
      {"the header over the meta", "text/html; charset=iso-8859-2", "<meta charset=utf-8><p>\xB1", "<p>\u0105",
       "iso-8859-2"},
      {"meta charset", "text/html", "<html><head><meta charset='iso-8859-2'></head><p>\xB1", "<p>\u0105",
       "iso-8859-2"},
      {"meta http-equiv", "text/html",
       "<!-- <meta charset=koi8-r> --><meta content=\"text/html; charset=iso-8859-2\" http-equiv=Content-Type><p>\xB1",
       "<p>\u0105", "iso-8859-2"},
      {"a meta after the first 1,024 bytes", "text/html", meta_late, "<p>\u00B1", "windows-1252"},
      {"a meta saying UTF-16", "text/html", "<meta charset=utf-16><p>caf\xC3\xA9", "<p>caf\u00E9", "utf-8"},
      {"a BOM over the header", "text/html; charset=iso-8859-1", "\xEF\xBB\xBF<p>\xC3\xA9", "<p>\u00E9", "utf-8"},
      {"bad UTF-8 declared", "text/html; charset=utf-8", "<p>a\xFF" "b\xC3", "<p>a\uFFFDb\uFFFD", "utf-8"},
      {"NUL", "text/html", std::string("<p>a\0b", 6), "<p>a\uFFFDb", "utf-8"},
      // glibc reads these as characters and writes them on.
      {"UTF-8 past U+10FFFF and six-byte forms", "text/html; charset=utf-8",
       "<p>a\xF5\x80\x80\x80" "b\xFD\x80\x80\x80\x80\x80" "c", "<p>a\uFFFDb\uFFFDc", "utf-8"},
      {"text ignores a meta", "text/plain", "<meta charset=koi8-r>\xC1", "charset=koi8-r&gt;\u00C1", "windows-1252"},
  };
  for (const auto& c : cases) {
    const page::Source s = page::ReadSource(c.body, c.content_type);
    EXPECT_NE(s.html.find(c.text), std::string::npos) << c.name << ": " << s.html;
    EXPECT_EQ(s.charset, c.charset) << c.name;
  }
}

// Read in steps of any size, an answer makes the same text as read whole:
// no character, escape or replacement is cut or doubled where a step ends.
TEST(PageSource, AnAnswerReadInStepsIsTheAnswerReadWhole) {
  // Two-, three- and four-byte characters, a byte that is none, escapes, NUL.
  const std::string piece = std::string("<p>caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x98\x80 a\xFF") + "b & \"q\"" + '\0';
  std::string mixed;
  for (int i = 0; i < 300; ++i) mixed += piece;
  std::string utf16 = "\xFF\xFE";
  for (int i = 0; i < 300; ++i) utf16 += std::string("<\0p\0>\0\x3D\xD8\x00\xDE\xE9\x00", 12);  // a surrogate pair
  // TSCII writes four characters (12 bytes) for 0x82, "ஸ்ரீ", so that the
  // converter's output fills within them, and holds a vowel sign (0xA6,
  // "ெ") back for the consonant it is written before, even at the end.
  std::string tscii_text(8000, 'a');
  for (int i = 0; i < 800; ++i) tscii_text += "\u0BB8\u0BCD\u0BB0\u0BC0";
  tscii_text += "\u0B95\u0BC6\u0BC6";  // "\xA6\xB8": "கெ", then a last "ெ"
  const struct {
    const char* name;
    const char* content_type;
    std::string body;
    std::string text;  // what it reads as, when the case says
  } cases[] = {
      {"UTF-8 with bad bytes and NUL", "text/html; charset=utf-8", mixed, ""},
      {"the same as text", "text/plain; charset=utf-8", mixed, ""},
      {"UTF-16 with surrogate pairs", "text/html", utf16, ""},
      {"windows-1252", "text/html; charset=windows-1252", std::string(5000, '\x93') + "\x81", ""},
      {"a stateful charset", "text/html; charset=iso-2022-jp", "<p>\x1B$B$3$s$K$A$O\x1B(B and \x1B$B@$3&\x1B(B", ""},
      {"TSCII, four characters a byte", "text/html; charset=TSCII",
       std::string(8000, 'a') + std::string(800, '\x82') + "\xA6\xB8\xA6", tscii_text},
  };
  for (const auto& c : cases) {
    const page::Source whole = page::ReadSource(c.body, c.content_type);
    ASSERT_FALSE(whole.html.empty()) << c.name;
    if (!c.text.empty()) EXPECT_TRUE(whole.html == c.text) << c.name << " read whole";
    for (size_t step : {size_t(1), size_t(17), size_t(4096)}) {
      page::SourceReader reader(c.body, c.content_type);
      while (!reader.Step(step)) {
      }
      EXPECT_EQ(reader.Refusal(), "") << c.name;
      EXPECT_TRUE(reader.Take().html == whole.html) << c.name << " in steps of " << step;
    }
  }
}

// A page that grows past its bound once read in its charset is refused in
// words, and the conversion stops there: a 2 MiB answer that TSCII makes
// 24 MiB of is read no further than the bound, each step making a bounded
// piece. One that stays within it, several times its size, is read.
TEST(PageSource, AnAnswerThatGrowsPastTheBoundIsRefusedBeforeItIsAllConverted) {
  const size_t kStepBytes = 32 << 10;
  {
    page::SourceReader reader(std::string(2u << 20, '\x82'), "text/html; charset=TSCII");
    int steps = 1;
    while (!reader.Step(kStepBytes)) ++steps;
    EXPECT_EQ(reader.Refusal(), "the page grows past 8 MiB once read in its charset (tscii)");
    // 128 KiB a step at most: the bound is passed within 8 MiB of text,
    // where the whole page would take 24 MiB.
    EXPECT_LE(steps, int(page::kMaxPageTextBytes / (128 << 10)) + 2);
  }
  {
    // Escaped, a text of quotes is six times its size.
    page::SourceReader reader(std::string(2u << 20, '"'), "text/plain");
    while (!reader.Step(kStepBytes)) {
    }
    EXPECT_EQ(reader.Refusal(), "the text grows past 8 MiB once read in its charset (utf-8)");
  }
  {
    // Three bytes of UTF-8 a byte: 6 MiB, within the bound.
    page::SourceReader reader(std::string(2u << 20, '\x80'), "text/html; charset=windows-1252");
    int steps = 1;
    while (!reader.Step(kStepBytes)) ++steps;
    EXPECT_EQ(reader.Refusal(), "");
    EXPECT_EQ(reader.Take().html.size(), size_t(6u << 20));
    EXPECT_GE(steps, 48);  // 128 KiB of text a step
  }
}

// A real page converted by iconv(1), as an answer of the given type, reads
// as the page in UTF-8 (also by iconv(1)).
class RealPages : public ::testing::Test {
 protected:
  // `to` may end in " -c": what the target cannot hold is left out.
  std::string Iconv(const std::string& path, const std::string& from, const std::string& to) {
    const std::string out = dir / ("out." + std::to_string(++made));
    const std::string command = "iconv -f " + from + " -t " + to + " '" + path + "' > '" + out + "'";
    // With -c iconv(1) ends with 1 when it left something out.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(status == 0 || (to.find(" -c") != std::string::npos && WEXITSTATUS(status) == 1)) << command;
    return filetest::ReadFile(out);
  }
  std::string IconvBytes(const std::string& bytes, const std::string& from, const std::string& to) {
    const std::string in = dir / ("in." + std::to_string(++made));
    filetest::WriteFile(in, bytes);
    return Iconv(in, from, to);
  }
  filetest::TempDir dir;
  int made = 0;
};

TEST_F(RealPages, PagesInIso88591Windows1252AndUtf16ReadAsTheirText) {
  const std::string news = "/usr/share/doc/libxslt1-dev/html/news.html";  // declares ISO-8859-1 in a <meta>
  const std::string ninja = "/usr/share/doc/ninja-build/manual.html";     // UTF-8 with curly quotes and dashes
  // The ninja manual in windows-1252 (less its thin spaces, which that
  // charset lacks).
  const std::string ninja_1252 = Iconv(ninja, "UTF-8", "WINDOWS-1252 -c");
  const std::string zlib = "/usr/share/doc/zlib1g-dev/examples/zlib_how.html";
  for (const std::string& path : {news, ninja, zlib}) ASSERT_TRUE(filetest::Exists(path)) << path;
  const struct {
    const char* name;
    std::string body;
    const char* content_type;
    std::string expected;
    const char* charset;
  } cases[] = {
      {"ISO-8859-1 declared by its meta", filetest::ReadFile(news), "text/html",
       Iconv(news, "ISO-8859-1", "UTF-8"), "windows-1252"},
      {"windows-1252 declared by the header", ninja_1252, "text/html; charset=windows-1252",
       IconvBytes(ninja_1252, "WINDOWS-1252", "UTF-8"), "windows-1252"},
      {"UTF-16 with a BOM", Iconv(zlib, "ISO-8859-1", "UTF-16"), "text/html", Iconv(zlib, "ISO-8859-1", "UTF-8"),
       "utf-16le"},
      {"UTF-16 declared by the header", Iconv(ninja, "UTF-8", "UTF-16LE"), "text/html; charset=utf-16",
       filetest::ReadFile(ninja), "utf-16le"},
      {"UTF-16BE declared by the header", Iconv(news, "ISO-8859-1", "UTF-16BE"), "text/html; charset=UTF-16BE",
       Iconv(news, "ISO-8859-1", "UTF-8"), "utf-16be"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.body.empty() || c.expected.empty()) << c.name;
    const page::Source s = page::ReadSource(c.body, c.content_type);
    EXPECT_EQ(s.kind, Kind::kHtml) << c.name;
    EXPECT_EQ(s.charset, c.charset) << c.name;
    EXPECT_TRUE(s.html == c.expected) << c.name << ": " << s.html.size() << " bytes, expected " << c.expected.size();
  }
}

}  // namespace
