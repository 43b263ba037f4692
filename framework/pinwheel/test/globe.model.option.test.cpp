// The --model option read before the globe starts: what it keeps, and the
// problem it names for each kind of bad input.
#include "framework/pinwheel/globe.model.option.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/test/file.fixtures.h"

namespace {

TEST(GlobeModelOption, KeepsTheFileAsAbsoluteNameAndTheDefaults) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "a@b.obj", "v 0 0 0\n");
  const struct {
    std::string text;
    double lon, lat, alt, heading;
    // Rows that leave out the heading or unit expect 0 and "meter"; the second row sits on the
    // lowest accepted values, so those limits are inclusive.
    const char* unit;
  } cases[] = {
      {dir / "a@b.obj@10,46.5,5000", 10, 46.5, 5000, 0, "meter"},
      {dir / "a@b.obj@-180,-90,-12000,-360,kilometer", -180, -90, -12000, -360, "kilometer"},
      {dir / "a@b.obj@1e1,2,3,45", 10, 2, 3, 45, "meter"},
  };
  for (const auto& c : cases) {
    qmGlobeModel m;
    const char* problem = qmGlobeReadModel(c.text.c_str(), &m);
    // Stops before the fields of m are read; the message is only built on failure, when problem is
    // not null.
    ASSERT_EQ(problem, nullptr) << c.text << ": " << problem;
    EXPECT_EQ(std::string(m.shown), dir / "a@b.obj");
    // The name drops the extension that shown keeps.
    EXPECT_EQ(std::string(m.name), dir / "a@b");
    EXPECT_EQ(m.longitude, c.lon);
    EXPECT_EQ(m.latitude, c.lat);
    EXPECT_EQ(m.altitude, c.alt);
    EXPECT_EQ(m.heading, c.heading);
    EXPECT_STREQ(m.unit, c.unit);
  }
}

// The rows go from bad form through values out of range to the file itself. "nan" and "inf" count
// as numbers in form and are refused by the range message instead.
TEST(GlobeModelOption, NamesWhatIsWrong) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "m.obj", "v 0 0 0\n");
  // Exists with the same content as m.obj, so only its extension can be the reason for refusal.
  filetest::WriteFile(dir / "m.txt", "v 0 0 0\n");
  const std::string m = dir / "m.obj";
  const struct {
    std::string text;
    // A part of the expected message, looked up with find, so the rows need not spell out the
    // rest.
    std::string problem;
  } cases[] = {
      {m, "is not FILE@LON,LAT,ALT[,HEADING[,UNIT]]"},
      {"@1,2,3", "is not FILE@LON,LAT,ALT[,HEADING[,UNIT]]"},
      {m + "@1,2", "is not FILE@LON,LAT,ALT"},
      {m + "@1,2,3,4,meter,6", "is not FILE@LON,LAT,ALT"},
      {m + "@1,x,3", "is not FILE@LON,LAT,ALT"},
      {m + "@1,2,3m", "is not FILE@LON,LAT,ALT"},
      {m + "@1,2,3,,meter", "is not FILE@LON,LAT,ALT"},
      {m + "@1,2,3,4,", "is not FILE@LON,LAT,ALT"},
      {m + "@1,2,3,4," + std::string(40, 'k'), "is not FILE@LON,LAT,ALT"},
      {m + "@nan,2,3", "the longitude of the model"},
      {m + "@1,inf,3", "the latitude of the model"},
      {m + "@180.5,2,3", "the longitude 180.5 of the model"},
      {m + "@1,-91,3", "the latitude -91 of the model"},
      {m + "@1,2,-12001", "the altitude -12001 of the model"},
      {m + "@1,2,3,361", "the heading 361 of the model"},
      {dir / "m.txt@1,2,3", "is not an .obj file"},
      {dir / "missing.obj@1,2,3", "cannot be read: No such file or directory"},
      {dir.path() + "/.obj@1,2,3", "cannot be read"},
  };
  for (const auto& c : cases) {
    qmGlobeModel model;
    const char* problem = qmGlobeReadModel(c.text.c_str(), &model);
    // Must end the test on null, since a std::string cannot be built from it below.
    ASSERT_NE(problem, nullptr) << c.text;
    EXPECT_NE(std::string(problem).find(c.problem), std::string::npos) << c.text << ": " << problem;
  }
}

}  // namespace
