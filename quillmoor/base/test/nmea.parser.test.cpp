// The NMEA track parser on GPGGA fixes whose positions are on the globe or
// off it: only fixes on it become points; and a log fed line by line, with
// binary records, overlong lines and CR line ends between its sentences.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quillmoor/base/scripting/nmea.log.h"
#include "quillmoor/base/scripting/nmea.parser.h"
#include "quillmoor/base/test/ubx.frame.h"

namespace {

// "$<body>*<checksum>\r\n": the checksum is the XOR of the body's bytes.
std::string Sentence(const std::string& body) {
  unsigned sum = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, so the
  // sum stays within 0xFF and %02X prints exactly two digits.
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Latitude is degrees times 100 plus minutes: 9000.000 is the pole itself and is kept, while
// 9000.600 is 90.01 degrees and 48078 is 480 degrees 78 minutes, both off the globe. The checksum
// is computed for each case, so a dropped fix is dropped for its position.
TEST(NmeaTrack, FixesOffTheGlobeAreLeftOut) {
  struct Case {
    const char* latitude;
    const char* ns;
    const char* longitude;
    const char* ew;
    bool kept;
  } cases[] = {
      {"4807.038", "N", "01131.000", "E", true},   {"9000.000", "S", "18000.000", "W", true},
      {"48078", "N", "01131.000", "E", false},     {"9000.600", "N", "01131.000", "E", false},
      {"4807.038", "N", "18000.600", "E", false},  {"4807.038", "N", "99999.000", "W", false},
      {"nan", "N", "01131.000", "E", false},       {"4807.038", "N", "inf", "E", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latitude) + c.ns + " " + c.longitude + c.ew);
    qm::vector<Vector2<double>> points;
    NMEAParser parser(&points);
    const std::string text = Sentence(std::string("GPGGA,123519,") + c.latitude + "," + c.ns + "," + c.longitude +
                                      "," + c.ew + ",1,08,0.9,545.4,M,46.9,M,,");
    for (char ch : text) parser.feed(ch);
    EXPECT_EQ(points.size(), c.kept ? 1u : 0u);
  }
}

TEST(NmeaLog, SentencesAreFoundBetweenWhatIsNotOne) {
  const std::string fix = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  // A fix without a checksum still counts once a line end closes it; as the unfinished end of a
  // log it is taken for a cut sentence and gives no point.
  const std::string bare = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";  // no checksum
  const std::string text_line = std::string(150, 'x');  // longer than the bound of 100 below
  const std::string frame = ubxtest::Frame(0x01, 0x07, ubxtest::Payload(92));
  // Binary data is not held to the line bound: this frame adds to the stretches, not to the long
  // lines. Directly after another frame it continues the same stretch, so the case with three
  // frames expects 2.
  const std::string big_frame = ubxtest::Frame(0x02, 0x15, ubxtest::Payload(3000));  // far longer than the bound
  // The overlong text carries no line end of its own. In text_line + fix + fix it therefore runs
  // on into the first fix and takes it along, which leaves one point.
  const struct {
    const char* what;
    std::string log;
    size_t fixes, long_lines, stretches;
  } cases[] = {
      {"CR line ends", bare + "\r" + bare + "\r" + fix, 3, 0, 0},
      {"CRLF line ends", bare + "\r\n" + bare + "\r\n", 2, 0, 0},
      {"a last sentence without a checksum or a line end is cut short", fix + bare, 1, 0, 0},
      {"an overlong line between fixes", fix + text_line + "\n" + fix, 2, 1, 0},
      {"an overlong line ending in a fix is left out whole", text_line + fix + fix, 1, 1, 0},
      {"an overlong last line", fix + text_line, 1, 1, 0},
      {"a line at the bound", std::string(100, 'x') + "\n" + fix, 1, 0, 0},
      {"frames between fixes", fix + frame + fix + frame + big_frame + fix, 3, 0, 2},
      {"a frame cutting a fix short", fix.substr(0, 30) + frame + fix, 1, 0, 1},
      {"a frame at the end", fix + big_frame, 1, 0, 1},
      {"frames and CR line ends", bare + "\r" + frame + bare + "\r" + big_frame + bare + "\r", 3, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qm::vector<Vector2<double>> points;
    NMEAParser parser(&points);
    const NmeaLogSkips skips = FeedNmeaLog(c.log.data(), c.log.size(), 100, parser);
    EXPECT_EQ(points.size(), c.fixes);
    EXPECT_EQ(skips.long_lines, c.long_lines);
    EXPECT_EQ(skips.binary_stretches, c.stretches);
    // 01131.000 E is 11 degrees 31 minutes, or 11.51667 degrees, which is 0.201004 radians: x is
    // the longitude in radians.
    for (const Vector2<double>& p : points) EXPECT_NEAR(p.x, 0.201004, 1e-6);
  }
}

}  // namespace
