// Characters drawn as nothing: the zero width space, non-joiner and
// joiner, the word joiner, the byte order mark and the soft hyphen take no
// room and draw no box (the faces draw most of them as a box), the zero
// width space and the soft hyphen let a line break there, and a soft hyphen
// shows a hyphen only where the line breaks at it. And what they cost,
// in this thread's CPU time: the text is cut in time that grows with its
// length, the page's bounds count the pieces before any cut (a page past
// them is refused as fast as the same words joined by spaces), and a word
// ending in a soft hyphen costs a layout and a draw what a spaced word
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/shared/gumbo.parse.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.invisible.breaks.h"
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
  // Where the line breaks is worked out again with each layout: in a
  // folded <details> opened by a tap, the word broken at its soft hyphen
  // shows the hyphen, on the line below the summary.
  const std::unique_ptr<page::WebPage> folded =
      Load("<details><summary>s</summary><div style='width:80px'>aaaaaa\u00ADbbbbbb</div></details>");
  ASSERT_TRUE(folded->ToggleDetailsAt(5, 5));
  const std::unique_ptr<page::WebPage> open =
      Load("<details open><summary>s</summary><div style='width:80px'>aaaaaa\u00ADbbbbbb</div></details>");
  const page::Canvas tapped = Draw(*folded), shown = Draw(*open);
  EXPECT_EQ(Differing(tapped, shown), 0);
  EXPECT_GT(InkIn(tapped, 19, 38).right, without.right + 2) << "no hyphen at the line's end";
}

// What they cost. Each figure is the least of three runs' CPU time: a busy
// machine only adds to it.
template <typename Run>
double LeastSeconds(Run run) {
  double least = 1e9;
  for (int i = 0; i < 3; ++i) least = std::min(least, run());
  return least;
}

// `words` words of five letters, each followed by `joiner`.
std::string Joined(const char* joiner, int words) {
  std::string text;
  text.reserve(size_t(words) * 8);
  for (int i = 0; i < words; ++i) (text += "words") += joiner;
  return text;
}

struct Joiner {
  const char* name;
  const char* text;
};
constexpr Joiner kBreaking[] = {{"zero width space", "\u200B"}, {"soft hyphen", "\u00AD"}};

TEST(InvisibleCost, CuttingTextGrowsAsItsLength) {
  // The cut once looked for each mark through the rest of the text for
  // every piece: four times the text cost sixteen times the time.
  for (const Joiner& joiner : kBreaking) {
    SCOPED_TRACE(joiner.name);
    const auto cut = [&joiner](int words) {
      const std::string html = "<!DOCTYPE html><body><p>" + Joined(joiner.text, words);
      return LeastSeconds([&html] {
        GumboOutput* output = page::ParseUncut(html.c_str());
        const double start = ThreadCpuSeconds();
        page::CutAtInvisibleBreaks(output->root);
        const double seconds = ThreadCpuSeconds() - start;
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return seconds;
      });
    };
    const double small = cut(12500), large = cut(50000);
    EXPECT_LT(large, 8 * small) << small << " s for 12,500 pieces, " << large << " s for 50,000";
  }
}

TEST(InvisibleCost, TheBoundsCountThePiecesTheCutWouldMake) {
  // The html, head, body and p elements, then a node and a word for each
  // piece: the last piece's second word takes the page one past the bound.
  const int pieces = (page::kMaxPageNodes - 4) / 2;
  struct Case {
    const char* name;
    std::string html;
    bool within;
  };
  for (const Joiner& joiner : kBreaking) {
    const std::string page = "<!DOCTYPE html><body><p>";
    const Case cases[] = {
        {"at the bound", page + Joined(joiner.text, pieces), true},
        {"one word past it", page + Joined(joiner.text, pieces - 1) + "words words", false},
        // Title text is not cut: one word however many marks it holds.
        {"in a title", "<!DOCTYPE html><title>" + Joined(joiner.text, 2 * pieces) + "words</title><body><p>x", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(joiner.name) + ", " + c.name);
      std::string reason;
      EXPECT_EQ(page::PageWithinBounds(c.html, &reason), c.within) << reason;
      if (!c.within) EXPECT_NE(reason.find("elements and words"), std::string::npos) << reason;
    }
  }
}

TEST(InvisibleCost, APagePastTheBoundsIsRefusedAsFastAsTheSameWordsSpaced) {
  // A megabyte of words: the cut ran before the bounds were counted, and
  // cost the square of the pieces.
  const auto refused = [](const char* joiner) {
    const std::string html = "<!DOCTYPE html><body><p>" + Joined(joiner, 125000);
    return LeastSeconds([&html] {
      std::string reason;
      const double start = ThreadCpuSeconds();
      EXPECT_FALSE(page::PageWithinBounds(html, &reason));
      return ThreadCpuSeconds() - start;
    });
  };
  const double spaced = refused(" ");
  for (const Joiner& joiner : kBreaking) {
    SCOPED_TRACE(joiner.name);
    const double seconds = refused(joiner.text);
    EXPECT_LT(seconds, 3 * spaced) << seconds << " s beside " << spaced << " s for spaces";
  }
}

TEST_F(PageInvisible, AWordEndingInASoftHyphenCostsALayoutAndADrawWhatASpacedWordDoes) {
  // Each draw once looked every such word up among its siblings, on the
  // screen or not: the square of the words a draw.
  struct Cost {
    double layout, draw;
  };
  const auto cost = [this](const char* joiner) {
    const std::unique_ptr<page::WebPage> web = Load("<p>" + Joined(joiner, 4000));
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    Cost c;
    c.layout = LeastSeconds([&web] {
      const double start = ThreadCpuSeconds();
      web->Relayout();
      return ThreadCpuSeconds() - start;
    });
    c.draw = LeastSeconds([&web, &canvas] {
      const double start = ThreadCpuSeconds();
      for (int screen = 0; screen < 10; ++screen) web->Draw(&canvas, screen * pagetest::kViewHeight);
      return ThreadCpuSeconds() - start;
    });
    return c;
  };
  const Cost spaced = cost(" "), hyphened = cost("\u00AD");
  EXPECT_LT(hyphened.layout, 3 * spaced.layout) << hyphened.layout << " s beside " << spaced.layout << " s";
  EXPECT_LT(hyphened.draw, 3 * spaced.draw) << hyphened.draw << " s beside " << spaced.draw << " s";
}

}  // namespace
