// NMEA sentences (checksums, limits, restarts, fields, converters) and the
// immediate and sync-byte filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/port/read.filters.h"

namespace {

// The filters take their callback as a template argument, a plain function with no object behind
// it, so what they deliver has to go through this global. Each filter test clears it before
// feeding.
std::vector<std::string> g_records;
void Collect(const unsigned char* bytes, unsigned length, port::Port*) {
  // Built from pointer and length, so a zero byte inside a record is kept and not taken for its
  // end.
  g_records.emplace_back(reinterpret_cast<const char*>(bytes), length);
}
void CollectSentence(NMEASentence& s, port::Port*) { g_records.emplace_back(s.sentence); }

const std::string kGGA = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

// Every sentence completed while reading `input`.
std::vector<std::string> Read(NMEASentence& s, const std::string& input) {
  std::vector<std::string> done;
  for (char c : input)
    if (s.read(c)) done.emplace_back(s.sentence);
  return done;
}

// "$" + body + "*" + its checksum in two upper-case hex digits.
std::string WithChecksum(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char digits[3];
  // Two digits are forced, so a sum below 0x10 gets a leading zero. kGGA gives 47, the value
  // written out in the cases below.
  snprintf(digits, sizeof(digits), "%02X", sum);
  return "$" + body + "*" + digits;
}

TEST(NMEASentence, CompletesAsTheChecksumSays) {
  std::string text100(100, 'A');
  std::string text101(101, 'A');
  std::string rtk = "GNGGA,123519.00,4807.03812345,N,01131.00012345,E,4,32,0.5,545.4321,M,46.9,M,1.0,0000," +
                    std::string(14, '9');  // 100 characters
  // `completed` lists the sentences in order, without the $, the checksum and the line end. An
  // empty list means that nothing may complete.
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> completed;
  } cases[] = {
      {"good checksum", "$" + kGGA + "*47\r\n", {kGGA}},
      {"lower-case checksum digits", "$GPXYZ,1*4b\r\n", {}},  // 0x4B is not the sum
      {"wrong checksum", "$" + kGGA + "*48\r\n", {}},
      {"wrong checksum then a good one", "$" + kGGA + "*48\r\n$" + kGGA + "*47\r\n", {kGGA}},
      {"no checksum completes at the line end", "$GPTXT,hello\r\n", {"GPTXT,hello"}},
      {"LF alone ends it too", "$GPTXT,a\n", {"GPTXT,a"}},
      {"100 characters are kept", "$" + text100 + "\r\n", {text100}},
      {"the 101st drops the sentence", "$" + text101 + "\r\n", {}},
      {"a long receiver sentence with its checksum", WithChecksum(rtk) + "\r\n", {rtk}},
      {"bytes before $ are ignored", "noise,*12\r\n$GPTXT,x\r\n", {"GPTXT,x"}},
      {"$ restarts a truncated sentence", "$GPGGA,1234$" + kGGA + "*47\r\n", {kGGA}},
      {"$ restarts while expecting the checksum", "$GPZZZ,1*$" + kGGA + "*47\r\n", {kGGA}},
      {"non-hex checksum digits never match", "$GPTXT,a*G!\r\n", {}},
      // Read as numbers, G (16) and Q (26) would wrap into these sums.
      {"a non-hex first digit", "$A@*G1\r\n", {}},
      {"a non-hex second digit", "$Z@*0Q\r\n", {}},
      {"a lone $", "$\r\n$*00\r\n", {}},
      {"binary bytes after $", std::string("$\x01\x02\xff\xfe\r\n", 7), {}},
      {"a control byte inside", std::string("$GPTXT,\x07" "a\r\n"), {}},
      {"a high byte inside, checksum and all", WithChecksum("GPTXT,\xe9t\xe9") + "\r\n", {}},
      {"a tab inside", "$GPTXT,\ta\r\n", {}},
  };
  for (const Case& c : cases) {
    NMEASentence s;
    EXPECT_EQ(Read(s, c.input), c.completed) << c.name;
  }
}

TEST(NMEASentence, LowerCaseHexDigitsAreAccepted) {
  // "GPA" XORs to 0x52 ^ ... computed here, written in lower case.
  std::string body = "GPRMC,a";
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char digits[3];
  snprintf(digits, sizeof(digits), "%02x", sum);
  NMEASentence s;
  // The input has no line end: the sentence must complete on the second checksum digit.
  EXPECT_EQ(Read(s, "$" + body + "*" + digits), std::vector<std::string>({body}));
}

TEST(NMEASentence, FieldsSplitInPlaceAndUnusedFieldsAreEmpty) {
  NMEASentence s;
  ASSERT_EQ(Read(s, "$" + kGGA + "*47\r\n").size(), 1u);
  // The 14 commas of kGGA separate 15 fields. The two at the end have nothing behind them, which
  // gives the empty fields 13 and 14.
  ASSERT_EQ(s.fieldCount(), 15);
  EXPECT_STREQ(s.fields[0], "GPGGA");
  EXPECT_STREQ(s.fields[2], "4807.038");
  EXPECT_STREQ(s.fields[13], "");
  EXPECT_STREQ(s.fields[14], "");
  // A shorter sentence next: the old fields must not show through.
  ASSERT_EQ(Read(s, "$GPZDA,1\r\n").size(), 1u);
  EXPECT_EQ(s.fieldCount(), 2);
  // Unused entries must point to an empty string. A null pointer would fail as well, since
  // EXPECT_STREQ tells null from "".
  for (int i = 2; i < NMEASentence::kMaxFields; ++i) EXPECT_STREQ(s.fields[i], "") << i;
  // 79 commas make the most fields there can be.
  ASSERT_EQ(Read(s, "$" + std::string(79, ',') + "\n").size(), 1u);
  EXPECT_EQ(s.fieldCount(), NMEASentence::kMaxFields);
}

TEST(NMEASentence, Converters) {
  double h, m, sec, ms;
  // The text is read as hhmmss with a fraction: 12, 35, 19, and .250 seconds as 250 ms. Only the
  // fraction may be inexact in floating point, so only ms gets a tolerance.
  NMEASentence::to_time("123519.250", h, m, sec, ms);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(m, 35);
  EXPECT_EQ(sec, 19);
  EXPECT_NEAR(ms, 250, 0.01);
  double y, mo, d;
  // The order is ddmmyy, and the year keeps its two digits: 94, with no century added.
  NMEASentence::to_date("230394", y, mo, d);
  EXPECT_EQ(y, 94);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 23);
  // The last two digits before the point and all that follows are minutes, the digits before them
  // degrees: 4807.038 is 48 + 7.038 / 60 = 48.1173, and 01131.000 is 11 + 31 / 60 = 11.516667. An
  // empty field gives 0, the same as a real zero.
  EXPECT_NEAR(NMEASentence::to_degrees("4807.038"), 48.1173, 1e-4);
  EXPECT_NEAR(NMEASentence::to_degrees("01131.000"), 11.516667, 1e-6);
  EXPECT_EQ(NMEASentence::to_degrees(""), 0);
}

// Feeds `input` after what the previous call left; returns what stays.
std::string Feed(port::IPortReadFilter& f, std::string& kept, const std::string& input, bool* completed = nullptr) {
  kept += input;
  unsigned length = static_cast<unsigned>(kept.size());
  // `length` goes in as the size of the buffer and comes back as the number of bytes the filter
  // did not consume. Those are the last ones: with 8 in and 3 back, the text from offset 5 on is
  // kept.
  bool done = f.OnReceive(nullptr, reinterpret_cast<const unsigned char*>(kept.data()), length);
  if (completed) *completed = done;
  kept = kept.substr(kept.size() - length);
  return kept;
}

TEST(SyncByteFilter, RecordsStartOrEndWithTheSequence) {
  const std::string input("\x01\xAA\x55\x02\x03\xAA\x55\x04", 8);
  // The sequence stands at offsets 1 and 5 of the input. With at_start the 0x01 before it is
  // dropped and offsets 1 to 4 are delivered; otherwise everything through the first sequence is
  // dropped and offsets 3 to 6 are delivered.
  struct Case {
    bool at_start;
    std::string delivered, kept;
  } cases[] = {
      {true, std::string("\xAA\x55\x02\x03", 4), std::string("\xAA\x55\x04", 3)},
      {false, std::string("\x02\x03\xAA\x55", 4), std::string("\x04", 1)},
  };
  for (const Case& c : cases) {
    g_records.clear();
    port::SyncByteReadFilter<Collect> f;
    f.SetSyncBytes(reinterpret_cast<const unsigned char*>("\xAA\x55"), 2, c.at_start);
    std::string kept;
    bool completed = false;
    EXPECT_EQ(Feed(f, kept, input, &completed), c.kept) << c.at_start;
    EXPECT_TRUE(completed);
    EXPECT_EQ(g_records, std::vector<std::string>({c.delivered})) << c.at_start;
    // The kept bytes join the next record.
    Feed(f, kept, std::string("\x05\xAA\x55", 3));
    ASSERT_EQ(g_records.size(), 2u);
    // When records end with the sequence, the kept 0x04 carries none, yet one more sequence is
    // enough to complete 04 05 AA 55. The filter therefore has to remember between calls that it
    // has already seen one.
    EXPECT_EQ(g_records[1], c.at_start ? std::string("\xAA\x55\x04\x05", 4) : std::string("\x04\x05\xAA\x55", 4));
  }
}

TEST(SyncByteFilter, SplitSequencesEmptyRecordsAndNoSequence) {
  g_records.clear();
  port::SyncByteReadFilter<Collect> f;
  std::string kept;
  bool completed = true;
  Feed(f, kept, "abc", &completed);  // no sequence yet: nothing happens
  EXPECT_FALSE(completed);
  EXPECT_EQ(kept, "abc");
  f.SetSyncBytes(reinterpret_cast<const unsigned char*>("##"), 2, true);
  kept.clear();
  Feed(f, kept, "x##a#");  // a sequence cut at the end is not a match
  EXPECT_TRUE(g_records.empty());
  // This # completes the sequence that was split over two calls. The record ends just before it,
  // and "##b" stays for later.
  Feed(f, kept, "#b", &completed);
  EXPECT_EQ(g_records, std::vector<std::string>({"##a"}));
  EXPECT_TRUE(completed);
  // A buffer that starts with the sequence gives no empty record, and that
  // does not count as a completed one.
  g_records.clear();
  kept = "";
  EXPECT_EQ(Feed(f, kept, "##", &completed), "##");
  EXPECT_TRUE(g_records.empty());
  EXPECT_FALSE(completed);
}

TEST(ImmediateFilter, DeliversEachChunkWhole) {
  g_records.clear();
  port::ImmediateReadFilter<Collect> f;
  std::string kept;
  bool completed = false;
  Feed(f, kept, std::string("a\0b", 3), &completed);
  EXPECT_TRUE(completed);
  EXPECT_TRUE(kept.empty());
  Feed(f, kept, "", &completed);
  EXPECT_FALSE(completed);
  EXPECT_EQ(g_records, std::vector<std::string>({std::string("a\0b", 3)}));
}

TEST(NMEAFilter, ConsumesEverythingAndKeepsAPartialSentence) {
  g_records.clear();
  port::NMEAReadFilter<CollectSentence> f;
  std::string kept;
  bool completed = true;
  Feed(f, kept, "$GPTXT,on", &completed);
  EXPECT_FALSE(completed);
  // Nothing is left in the buffer although the sentence is unfinished: the filter itself holds the
  // beginning, and the next call brings only the rest.
  EXPECT_TRUE(kept.empty());
  Feed(f, kept, "e\r\n$GPTXT,two\r\n", &completed);
  EXPECT_TRUE(completed);
  EXPECT_EQ(g_records, std::vector<std::string>({"GPTXT,one", "GPTXT,two"}));
}

}  // namespace
