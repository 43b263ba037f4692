// Attribute values as HTML reads them before they become style: colours in
// the legacy forms older pages wrote, lengths and integers from their
// leading digits, each bounded.
#include <gtest/gtest.h>

#include "framework/pinwheel/platform/page/shared/layout/margins.quirks.and.empty.blocks.h"
#include "framework/pinwheel/platform/page/shared/layout/presentational.attributes.h"

namespace {

TEST(PagePresentation, ColoursReadAsHtmlReadsTheLegacyForms) {
  const struct {
    const char* value;
    const char* color;
  } cases[] = {
      {"#8b7765", "#8b7765"},
      {"8b7765", "#8b7765"},      // the '#' left out
      {"  #8B7765 ", "#8b7765"},  // spaces and capitals
      {"#abc", "#aabbcc"},        // three digits doubled
      {"abc", "#0a0b0c"},         // without the '#', one digit each
      {"Red", "#ff0000"},         // a name
      {"lime", "#00ff00"},
      {"chucknorris", "#c00000"},  // letters read as zeros
      {"#1", "#010000"},
      {"1234567890abcdef1234567890", "#23ab45"},  // long: the last 8 of each third, then 2
      {"#000000100000", "#001000"},               // leading zeros dropped together
      {"\xF0\x9F\x98\x80", "#000000"},            // past 16 bits: two zeros
      {"\xC3\xA9"
       "ff",
       "#000f0f"},  // one character, one zero
      {"", ""},
      {"   ", ""},
      {"transparent", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page::ColorValue(c.value), c.color) << "\"" << c.value << "\"";
}

TEST(PagePresentation, LengthsAndIntegersAreReadFromTheirLeadingDigitsAndBounded) {
  const struct {
    const char* value;
    const char* length;       // zero kept
    const char* length_zero;  // zero read as none
  } lengths[] = {
      {"120", "120px", "120px"},
      {" 50%", "50%", "50%"},
      {"33.5%", "33.5%", "33.5%"},
      {"80px", "80px", "80px"},
      {"0", "0px", ""},
      {"1e9", "1px", "1px"},
      {"7.", "7px", "7px"},
      {"abc", "", ""},
      {"-5", "", ""},
      {".5", "", ""},
      {"", "", ""},
      {"99999999999999999999", "100000px", "100000px"},
  };
  for (const auto& c : lengths) {
    EXPECT_EQ(page::LengthValue(c.value, false), c.length) << "\"" << c.value << "\"";
    EXPECT_EQ(page::LengthValue(c.value, true), c.length_zero) << "\"" << c.value << "\"";
  }
  const struct {
    const char* value;
    bool read;
    long n;
  } integers[] = {
      {"12", true, 12}, {" +3", true, 3},  {"7px", true, 7}, {"0", true, 0},
      {"-1", false, 0}, {"abc", false, 0}, {"", false, 0},   {"99999999999999999999", true, 1000},
  };
  for (const auto& c : integers) {
    long n = -7;
    EXPECT_EQ(page::IntegerValue(c.value, 1000, &n), c.read) << "\"" << c.value << "\"";
    if (c.read) EXPECT_EQ(n, c.n) << "\"" << c.value << "\"";
  }
}

TEST(PagePresentation, FontSizesReadAsHtmlReadsThemWithinOneToSeven) {
  const struct {
    const char* value;
    int size;
  } cases[] = {
      {"1", 1},  {"3", 3},  {"7", 7},   {"9", 7},   {"0", 1}, {"+1", 4},  {"-1", 2}, {"+4", 7},
      {"-3", 1}, {"-9", 1}, {" +2", 5}, {"4px", 4}, {"+", 0}, {"big", 0}, {"", 0},   {"99999999999", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(page::FontSize(c.value), c.size) << "\"" << c.value << "\"";
}

TEST(PagePresentation, TheDoctypeSetsTheModeAPageIsLaidOutIn) {
  using page::DocumentMode;
  const struct {
    bool has;
    const char *name, *public_id, *system_id;
    DocumentMode mode;
  } cases[] = {
      {false, "", "", "", DocumentMode::kQuirks},  // no doctype
      {true, "html", "", "", DocumentMode::kNoQuirks},
      {true, "HTML", "", "", DocumentMode::kNoQuirks},
      {true, "svg", "", "", DocumentMode::kQuirks},
      // Matched by their start, in any case (zlib's example page).
      {true, "html", "-//W3C//DTD HTML 4.0 Transitional//EN", "http://www.w3.org/TR/REC-html40/loose.dtd",
       DocumentMode::kQuirks},
      {true, "html", "-//w3c//dtd html 3.2 final//en", "", DocumentMode::kQuirks},
      {true, "html", "HTML", "", DocumentMode::kQuirks},
      // HTML 4.01 Transitional: quirks without a system identifier.
      {true, "html", "-//W3C//DTD HTML 4.01 Transitional//EN", "", DocumentMode::kQuirks},
      {true, "html", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/html4/loose.dtd",
       DocumentMode::kLimitedQuirks},
      {true, "html", "-//W3C//DTD XHTML 1.0 Transitional//EN", "", DocumentMode::kLimitedQuirks},
      {true, "html", "-//W3C//DTD HTML 4.01//EN", "", DocumentMode::kNoQuirks},
      {true, "html", "", "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd", DocumentMode::kQuirks},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page::ModeOfDoctype(c.has, c.name, c.public_id, c.system_id), c.mode)
        << c.name << " \"" << c.public_id << "\" \"" << c.system_id << "\"";
}

}  // namespace
