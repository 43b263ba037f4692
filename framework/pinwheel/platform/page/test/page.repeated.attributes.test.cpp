// A start tag's attributes as HTML reads them where it repeats one
// (gumbo.repeated.attributes.h): the first of a name kept and the next read
// as its own, with its source where it was written; a link after a
// repeated `download` a link and a cell after a repeated `nowrap` coloured;
// the parse still recording no errors, and tags read again at a cost in
// their length. The parse, told to record no errors, glued the attribute
// after a repeated one without a value onto it.
#include <gtest/gtest.h>

#include <gumbo.h>

#include <algorithm>
#include <string>

#include "framework/generic/test/thread.cpu.clock.h"
#include "framework/pinwheel/platform/page/shared/gumbo.parse.h"
#include "framework/pinwheel/platform/page/shared/gumbo.repeated.attributes.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"
#include "framework/pinwheel/platform/page/test/page.parse.elements.h"

namespace {

// The first `tag` element of the parse.
const GumboElement* FirstElement(const GumboNode* root, GumboTag tag) {
  const GumboElement* found = nullptr;
  pagetest::ForEachElement(root, [&](const GumboElement& e) {
    if (!found && e.tag == tag) found = &e;
  });
  return found;
}

// The attributes of each `tag` element of the parse, "name=value" joined
// by spaces, elements joined by " | ".
std::string AttributesOf(const std::string& html, GumboTag tag) {
  GumboOutput* output = gumbo_parse(html.c_str());
  std::string text;
  pagetest::ForEachElement(output->root, [&](const GumboElement& e) {
    if (e.tag != tag) return;
    if (!text.empty()) text += " | ";
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      text += std::string(i ? " " : "") + a->name + "=" + a->value;
    }
  });
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return text;
}

TEST(PageAttributes, ARepeatedAttributeKeepsTheFirstAndTheNextIsReadAsItsOwn) {
  const struct {
    const char* name;
    const char* html;
    GumboTag tag;
    const char* attributes;
  } cases[] = {
      {"a link after a repeated download", "<a download download href=/x>l</a>", GUMBO_TAG_A, "download= href=/x"},
      {"a colour after a repeated nowrap", "<table><tr><td nowrap nowrap bgcolor=red>c</table>", GUMBO_TAG_TD,
       "nowrap= bgcolor=red"},
      {"the first value kept", "<a title=1 title=2 href=/x title>l</a>", GUMBO_TAG_A, "title=1 href=/x"},
      {"repeats one after another", "<a x x y y x z=1 z>l</a>", GUMBO_TAG_A, "x= y= z=1"},
      {"in any case", "<A HREF=/x href HREF Title=t>l</A>", GUMBO_TAG_A, "href=/x title=t"},
      {"after a slash", "<a download download/href=/x>l</a>", GUMBO_TAG_A, "download= href=/x"},
      {"values as they are read", "<a n n title='&amp;&lt;' alt=\"a&#32;b\">l</a>", GUMBO_TAG_A, "n= title=&< alt=a b"},
      {"over lines", "<a\nclass\n\nclass\r\nhref=/x\n>l</a>", GUMBO_TAG_A, "class= href=/x"},
      {"at the tag's end", "<a download download>l</a><a href=/y>m</a>", GUMBO_TAG_A, "download= | href=/y"},
      {"on each element opened again", "<p><b c c id=i>x<p>y", GUMBO_TAG_B, "c= id=i | c= id=i"},
      // A repeated <body> adds the attributes the first lacks.
      {"what a repeated body adds kept", "<body a=1 x x y=2><body c=3 y=4>", GUMBO_TAG_BODY, "a=1 x= y=2 c=3"},
      {"a tag that repeats none", "<a href=/x download>l</a>", GUMBO_TAG_A, "href=/x download="},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributesOf(c.html, c.tag), c.attributes) << c.name;
}

TEST(PageAttributes, AnAttributeReadAgainPointsAtItsSource) {
  const std::string html = "<p>x</p>\n  <a download\tdownload href='/x'>l</a>";
  GumboOutput* output = gumbo_parse(html.c_str());
  const GumboElement* a = FirstElement(output->root, GUMBO_TAG_A);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->attributes.length, 2u);
  const auto* download = static_cast<const GumboAttribute*>(a->attributes.data[0]);
  const auto* href = static_cast<const GumboAttribute*>(a->attributes.data[1]);
  // Without a value, its value's places are its name's.
  EXPECT_EQ(download->name_start.offset, html.find("download"));
  EXPECT_EQ(download->value_start.offset, download->name_start.offset);
  EXPECT_EQ(download->value_end.offset, download->name_end.offset);
  EXPECT_EQ(std::string(href->original_name.data, href->original_name.length), "href");
  EXPECT_EQ(std::string(href->original_value.data, href->original_value.length), "'/x'");
  EXPECT_EQ(href->name_start.offset, html.find("href"));
  EXPECT_EQ(href->value_end.offset, html.find("'>") + 1);
  EXPECT_EQ(href->name_start.line, 2u);
  EXPECT_EQ(href->name_start.column, unsigned(html.find("href") - html.find('\n')));
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

TEST(PageAttributes, ALinkAndACellColourAfterRepeatedAttributesShow) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  page::WebPage web(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, pagetest::kViewHeight);
  std::string reason;
  ASSERT_TRUE(
      web.Load("<body style=margin:0><a download download href=/x/y.html style=display:block>link</a>"
               "<table cellspacing=0 cellpadding=0><tr><td nowrap nowrap bgcolor=#ff0000 width=50 height=50>"
               "</table>",
               "http://127.0.0.1/a/page.html", &reason))
      << reason;
  EXPECT_EQ(web.LinkAt(5, 5), "http://127.0.0.1/x/y.html");
  page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
  web.Draw(&canvas, 0);
  // A pixel inside the cell, below the link's line.
  const size_t at = (size_t(45) * size_t(canvas.width()) + 25) * 4;
  EXPECT_EQ(canvas.Pixels()[at], 255);
  EXPECT_EQ(canvas.Pixels()[at + 1], 0);
  EXPECT_EQ(canvas.Pixels()[at + 2], 0);
}

// This thread's CPU seconds to read the glued tags of a parse recording
// no errors again, the least of three.
double ReadAgainSeconds(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  double least = 1e9;
  for (int i = 0; i < 3; ++i) {
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    const double start = ThreadCpuSeconds();
    page::ReadRepeatedAttributes(output->root);
    least = std::min(least, ThreadCpuSeconds() - start);
    gumbo_destroy_output(&options, output);
  }
  return least;
}

TEST(PageAttributes, TheParseRecordsNoErrorsAndTagsAreReadAgainAtACostInTheirLength) {
  // Recorded, each error of the parse held a copy of the open elements:
  // unclosed elements and repeated attributes make an error each.
  std::string html;
  for (int i = 0; i < 500; ++i) html += "<div><a download download href=/x>";
  GumboOutput* output = page::ParseUncut(html.c_str());
  EXPECT_EQ(output->errors.length, 0u);
  const GumboElement* a = FirstElement(output->root, GUMBO_TAG_A);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->attributes.length, 2u);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  // One tag repeating a name 5,000 and 20,000 times: read again, its
  // errors and time grow as its length does.
  const auto tag = [](int repeats) {
    std::string html = "<p";
    for (int i = 0; i < repeats; ++i) html += " a";
    return html + " b=1>x";
  };
  EXPECT_EQ(AttributesOf(tag(5000), GUMBO_TAG_P), "a= b=1");
  const double small = ReadAgainSeconds(tag(5000)), large = ReadAgainSeconds(tag(20000));
  EXPECT_LT(large, 8 * small) << small << " s for 5,000 repeats, " << large << " s for 20,000";
}

}  // namespace
