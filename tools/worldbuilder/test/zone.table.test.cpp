// The zone table reader on the committed tzdata table and on bad rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/worldbuilder/zone.table.h"

namespace {

// The count is pinned, so an update of the table that adds or drops rows must change it here too.
// The sampled rows cover both coordinate widths, the sign, the comment field and the name made
// from the zone.
TEST(ZoneTable, ReadsTheCommittedTable) {
  std::vector<world::ZonePlace> places;
  std::string error;
  ASSERT_TRUE(world::ReadZoneTableFile(QM_ZONE_TABLE, places, error)) << error;
  EXPECT_EQ(places.size(), 312u);
  // Returns a pointer into `places`, valid only while the vector is left unchanged.
  const auto find = [&](const std::string& zone) -> const world::ZonePlace* {
    for (const world::ZonePlace& p : places)
      if (p.zone == zone) return &p;
    return nullptr;
  };
  // Minutes only, and with seconds.
  const world::ZonePlace* andorra = find("Europe/Andorra");
  ASSERT_NE(andorra, nullptr);
  // A latitude written +4230 is 42 degrees 30 minutes, so 42.5, not 42.30.
  EXPECT_DOUBLE_EQ(andorra->latitude, 42 + 30 / 60.0);
  EXPECT_DOUBLE_EQ(andorra->longitude, 1 + 31 / 60.0);
  EXPECT_EQ(andorra->name, "Andorra");
  const world::ZonePlace* new_york = find("America/New_York");
  ASSERT_NE(new_york, nullptr);
  EXPECT_DOUBLE_EQ(new_york->latitude, 40 + 42 / 60.0 + 51 / 3600.0);
  // The sign covers the whole sum: about -74.0064. Negating the degrees alone would give about
  // -73.9936.
  EXPECT_DOUBLE_EQ(new_york->longitude, -(74 + 0 / 60.0 + 23 / 3600.0));
  EXPECT_EQ(new_york->comment, "Eastern (most areas)");
  const world::ZonePlace* salem = find("America/North_Dakota/New_Salem");
  ASSERT_NE(salem, nullptr);
  // The name is the part after the last slash, with underscores turned into spaces; the middle
  // part of a three-part zone is dropped.
  EXPECT_EQ(salem->name, "New Salem");
  EXPECT_EQ(find("Asia/Ho_Chi_Minh")->name, "Ho Chi Minh");
}

// Each case breaks one rule and looks for part of the message, so the wording around that part may
// change freely.
TEST(ZoneTable, RefusesBadRowsNamingWhereAndWhat) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // a part of the message
  };
  const std::string good = "AD\t+4230+00131\tEurope/Andorra\n";
  const Case cases[] = {
      {"two fields", "# c\nAD\t+4230+00131\n", "line 2 (byte 4): expected 3 or 4 tab-separated fields, found \"2 fields\""},
      {"five fields", "AD\t+4230+00131\tEurope/Andorra\tx\ty\n", "found \"5 fields\""},
      {"lower-case code", "ad\t+4230+00131\tEurope/Andorra\n", "expected country codes"},
      {"codes without comma", "ADAE\t+4230+00131\tEurope/Andorra\n", "found \"ADAE\""},
      {"no sign", good + "AD\t4230+00131\tEurope/Andorra\n", "line 2 (byte 30): expected ISO 6709"},
      {"minutes 60", "AD\t+4260+00131\tEurope/Andorra\n", "found \"+4260+00131\""},
      {"latitude beyond 90", "AD\t+9100+00131\tEurope/Andorra\n", "expected ISO 6709"},
      {"longitude beyond 180", "AD\t+4230+18100\tEurope/Andorra\n", "expected ISO 6709"},
      {"mixed widths", "AD\t+423000+00131\tEurope/Andorra\n", "expected ISO 6709"},
      {"seconds 60", "AD\t+423060+0013100\tEurope/Andorra\n", "expected ISO 6709"},
      {"no zone name", "AD\t+4230+00131\t\n", "expected a zone name"},
      {"zone with a space", "AD\t+4230+00131\tEurope/An dorra\n", "expected a zone name"},
      {"zone ending in /", "AD\t+4230+00131\tEurope/\n", "expected a zone name"},
      {"a very long line", std::string(5000, 'A') + "\n", "expected a line of at most 4096 bytes"},
  };
  for (const Case& c : cases) {
    std::vector<world::ZonePlace> places;
    std::string error;
    EXPECT_FALSE(world::ReadZoneTable(c.text.data(), c.text.size(), places, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  // A table far larger than any is refused before it is read.
  std::vector<world::ZonePlace> places;
  std::string error;
  // Two mebibytes, twice the limit. It is also a single line far beyond 4096 bytes, so the
  // expected message shows that the total size is checked before the line length.
  const std::string huge(2 << 20, '#');
  EXPECT_FALSE(world::ReadZoneTable(huge.data(), huge.size(), places, error));
  EXPECT_NE(error.find("expected at most 1048576 bytes"), std::string::npos) << error;
  // Comments, blank lines, a last line without a newline and CR-free rows.
  const std::string ok = "#\n\nAD\t+4230+00131\tEurope/Andorra\nAQ\t-690022+0393524\tAntarctica/Syowa\tSyowa";
  ASSERT_TRUE(world::ReadZoneTable(ok.data(), ok.size(), places, error)) << error;
  // `places` was also handed to the refused read above, so a count of 2 shows that nothing of that
  // read remains.
  ASSERT_EQ(places.size(), 2u);
  // Seconds under a minus sign: -690022 is -(69 + 22/3600), about -69.0061.
  EXPECT_DOUBLE_EQ(places[1].latitude, -(69 + 0 / 60.0 + 22 / 3600.0));
  EXPECT_EQ(places[1].comment, "Syowa");
}

}  // namespace
