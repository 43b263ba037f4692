// Characters drawn as nothing: the zero width space, non-joiner and
// joiner, the word joiner, the byte order mark and the soft hyphen take no
// room and draw no box (the faces draw most of them as a box), the zero
// width space and the soft hyphen let a line break there, and a soft hyphen
// shows a hyphen only where the line breaks at it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

const char* const kInvisible[] = {"\u200B", "\u200C", "\u200D", "\u2060", "\uFEFF", "\u00AD"};

class PageInvisible : public ::testing::Test {
 protected:
  std::unique_ptr<page::WebPage> Load(const std::string& body) {
    auto web =
        std::make_unique<page::WebPage>(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight);
    std::string reason;
    EXPECT_TRUE(web->Load("<!DOCTYPE html><body style='margin:0'>" + body, "http://127.0.0.1/a.html", &reason))
        << reason;
    return web;
  }
  page::Canvas Draw(page::WebPage& web) {
    page::Canvas canvas(pagetest::kWidth, 60);
    web.Draw(&canvas, 0);
    return canvas;
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

// The pixels of the two canvases that differ.
int Differing(const page::Canvas& a, const page::Canvas& b) {
  int n = 0;
  for (size_t i = 0; i < a.Pixels().size(); i += 4) n += a.Pixels()[i] != b.Pixels()[i];
  return n;
}

// The leftmost column and lowest row of ink in rows [top, bottom).
struct Ink {
  int right = -1;
  int bottom = -1;
};
Ink InkIn(const page::Canvas& canvas, int top, int bottom) {
  Ink ink;
  for (int y = top; y < bottom && y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.Pixels()[(size_t(y) * canvas.width() + x) * 4] < 128) {
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

TEST_F(PageInvisible, EachTakesNoRoomAndDrawsNothingInEveryFace) {
  for (const char* family : {"sans-serif", "serif", "monospace"}) {
    const std::string style = std::string("font-family:") + family;
    const page::Canvas plain = Draw(*Load("<p style='" + style + "'>ab cd</p>"));
    for (const char* c : kInvisible) {
      SCOPED_TRACE(std::string(family) + " U+" + std::to_string(int(c[0] & 0xff)) + std::to_string(int(c[1] & 0xff)));
      font::FreeTypeFace* face = fonts.Face(family, 16, 400, false);
      ASSERT_TRUE(face);
      EXPECT_EQ(page::PageFonts::TextWidth(face, std::string("a") + c + "b"), page::PageFonts::TextWidth(face, "ab"));
      // Inside a word, alone between words, and at a word's ends.
      const std::string text = std::string("a") + c + "b " + c + " " + c + "cd" + c;
      const page::Canvas drawn = Draw(*Load("<p style='" + style + "'>" + text + "</p>"));
      // The word alone between the others is a space's room wider.
      EXPECT_LT(Differing(drawn, plain), 400) << "a box drawn for the character";
      EXPECT_EQ(InkIn(drawn, 0, 60).bottom, InkIn(plain, 0, 60).bottom);
    }
  }
}

TEST_F(PageInvisible, AZeroWidthSpaceAndASoftHyphenLetTheLineBreakThere) {
  // Too long for the box as one word: one line overflowing without a
  // break, two lines broken where the character is (in one text, or
  // between elements).
  const auto height = [this](const std::string& text) {
    const std::unique_ptr<page::WebPage> web = Load("<div id=d style='width:80px'>" + text + "</div>");
    return web->Root()->select_one("#d")->get_placement().height;
  };
  const int one_line = height("aaaaaabbbbbb");
  ASSERT_GT(one_line, 0);
  for (const char* c : {"\u200B", "\u00AD"}) {
    SCOPED_TRACE(c[0] == '\xE2' ? "zero width space" : "soft hyphen");
    EXPECT_EQ(height(std::string("aaaaaa") + c + "bbbbbb"), 2 * one_line);
    EXPECT_EQ(height(std::string("<i>aaaaaa</i>") + c + "<i>bbbbbb</i>"), 2 * one_line);
  }
  // The others join what they stand between.
  EXPECT_EQ(height("aaaaaa\u2060bbbbbb"), one_line);
}

TEST_F(PageInvisible, ASoftHyphenShowsAHyphenOnlyWhereTheLineBreaksAtIt) {
  // Mid-line: drawn as the word without it.
  EXPECT_EQ(Differing(Draw(*Load("<p>hy\u00ADphen</p>")), Draw(*Load("<p>hyphen</p>"))), 0);
  // At the line's end: a hyphen after the first part, on its line.
  const page::Canvas broken = Draw(*Load("<div style='width:80px'>aaaaaa\u00ADbbbbbb</div>"));
  const page::Canvas first = Draw(*Load("<div style='width:80px'>aaaaaa</div>"));
  const Ink with = InkIn(broken, 0, 19), without = InkIn(first, 0, 19);
  EXPECT_GT(with.right, without.right + 2) << "no hyphen at the line's end";
  // Followed by a space, or at the block's end, the line breaks elsewhere.
  const page::Canvas spaced = Draw(*Load("<div style='width:80px'>aaaaaa\u00AD bbbbbb</div>"));
  EXPECT_EQ(InkIn(spaced, 0, 19).right, without.right);
  const page::Canvas last = Draw(*Load("<div style='width:80px'>aaaaaa\u00AD</div>"));
  EXPECT_EQ(InkIn(last, 0, 19).right, without.right);
}

}  // namespace
