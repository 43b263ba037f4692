// The NMEA track parser on GPGGA fixes whose positions are on the globe or
// off it: only fixes on it become points.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quillmoor/base/scripting/nmea.parser.h"

namespace {

// "$<body>*<checksum>\r\n": the checksum is the XOR of the body's bytes.
std::string Sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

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

}  // namespace
