// File ports replaying a file or memory block on the settable clock: by reads
// per second and by the time stamps of a port log. The serial port is inert.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/port/file.port.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/port/read.filters.h"
#include "framework/core/port/serial.port.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/file.fixtures.h"

namespace {

using port::FilePort;
using port::PortManager;

// Replays bytes through file ports on a clock that moves only when a test advances it, so every
// delivery can be predicted. A test builds its input with the sentence or record helper, opens a
// port on it and steps time. Each step updates the manager once, which lets the port hand due
// bytes to its filter, and the filter's callback appends them to the shared list that the test
// compares. That list is global because the callbacks are template arguments and carry no state,
// so it has to be cleared before each run.
std::vector<std::string> g_records;
void CollectBytes(const unsigned char* bytes, unsigned length, port::Port*) {
  g_records.emplace_back(reinterpret_cast<const char*>(bytes), length);
}
void CollectSentence(NMEASentence& s, port::Port*) { g_records.emplace_back(s.sentence); }

// The checksum is the XOR of the characters between "$" and "*", as two upper-case hex digits. For
// "GPA,1" it runs 47, 17, 56, 7A, 4B, giving "$GPA,1*4B" and a line end.
std::string Sentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  snprintf(tail, sizeof(tail), "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Sixteen header bytes come before the data: a zero word, the length and the stamp in seconds,
// each in the machine's own byte order. One byte of data therefore makes a record of 17 bytes.
std::string Record(double stamp, const std::string& bytes) {
  char header[16];
  uint32_t zero = 0, n = static_cast<uint32_t>(bytes.size());
  memcpy(header, &zero, 4);
  memcpy(header + 4, &n, 4);
  memcpy(header + 8, &stamp, 8);
  return std::string(header, 16) + bytes;
}

struct FileReplay : testing::Test {
  void SetUp() override {
    core::Timer::Initialize();
    // The clock counts in microseconds, hence the second factor.
    core::Clock::Set(1700000000ull * 1000000ull);
    g_records.clear();
    filetest::CaptureLog();
  }
  // The clock is set through static calls, so without this the frozen time would carry over into
  // later tests.
  void TearDown() override { core::Clock::UseSystem(); }
  // Advances the clock by `seconds` and updates once.
  void Step(double seconds) {
    // The half rounds to the nearest microsecond. Plain truncation could drop one and leave a step
    // just short of a full period.
    core::Clock::Advance(static_cast<uint64_t>(seconds * 1e6 + 0.5));
    manager.Update();
  }
  // The filter stays the caller's. It has to be detached before it goes out of scope, because the
  // port lives on in the fixture's manager.
  FilePort* Open(const std::string& bytes, port::IPortReadFilter* filter) {
    FilePort* p = manager.CreatePort<FilePort>(false);
    p->SetFilter(filter);
    EXPECT_TRUE(p->LoadRamDisk(bytes.data(), static_cast<unsigned>(bytes.size())));
    return p;
  }
  PortManager manager;
  filetest::TempDir dir;
};

TEST_F(FileReplay, FrequencyModeDeliversOneSentencePerPeriodAndWraps) {
  port::NMEAReadFilter<CollectSentence> nmea;
  std::string log = Sentence("GPA,1") + Sentence("GPB,2") + Sentence("GPC,3");
  FilePort* p = Open(log, &nmea);
  // Ten reads per second make a period of 0.1 s, so each step below owes exactly one sentence. Ten
  // steps go through the three sentences three times and end on the first.
  p->SetEmuReadFreq(10);
  for (int i = 0; i < 10; ++i) Step(0.1);
  ASSERT_EQ(g_records.size(), 10u);  // ten per simulated second
  const char* order[] = {"GPA,1", "GPB,2", "GPC,3"};
  for (size_t i = 0; i < g_records.size(); ++i) EXPECT_EQ(g_records[i], order[i % 3]) << i;
  p->SetFilter(nullptr);
}

TEST_F(FileReplay, NothingToDeliverDoesNotSpin) {
  port::NMEAReadFilter<CollectSentence> nmea;
  // Neither input holds a sentence: one is empty, the other is 300 bytes without a "$".
  for (const std::string& bytes : {std::string(), std::string(300, 'g')}) {
    FilePort* p = Open(bytes, &nmea);
    p->SetEmuReadFreq(1000);
    Step(10);  // 10000 periods owed: ends at the file's end instead
    Step(10);
    EXPECT_TRUE(g_records.empty());
    // Bytes that form no sentence must not pile up in the receive buffer either.
    EXPECT_EQ(p->GetDataSize(), 0u);
    p->SetFilter(nullptr);
    // Otherwise the first port would still be updated during the second round, with no filter
    // attached.
    manager.DestroyPort(p);
  }
}

TEST_F(FileReplay, PauseDoesNotReplayThePausedTime) {
  port::NMEAReadFilter<CollectSentence> nmea;
  FilePort* p = Open(Sentence("GPA,1") + Sentence("GPB,2"), &nmea);
  p->SetEmuReadFreq(10);
  Step(0.1);
  ASSERT_EQ(g_records.size(), 1u);
  p->SetPause(true);
  // Three seconds at ten reads per second are worth 30 periods, none of which may be owed after
  // the pause.
  Step(3);
  EXPECT_EQ(g_records.size(), 1u);
  p->SetPause(false);
  Step(0.1);
  EXPECT_EQ(g_records.size(), 2u);  // one period's worth, no burst
  p->SetFilter(nullptr);
}

TEST_F(FileReplay, TimeStampsDeliverRecordsTogetherThenApartWithoutFlooding) {
  std::string path = dir / "gps.log";
  filetest::WriteFile(path, Record(10.0, "A") + Record(10.0, "B") + Record(10.5, "C"));
  port::ImmediateReadFilter<CollectBytes> immediate;
  FilePort* p = manager.CreatePort<FilePort>(false);
  p->SetFilter(&immediate);
  ASSERT_TRUE(p->Connect(0, path, "r"));
  // Three records of 16 header bytes and one data byte each: 3 * 17 = 51.
  EXPECT_EQ(p->GetFileSize(), 51u);
  // A frequency of zero selects replay by the time stamps.
  p->SetEmuReadFreq(0);
  Step(0.01);
  // Both records stamped 10.0 are due at once and reach the filter in a single call, joined
  // together.
  ASSERT_EQ(g_records, std::vector<std::string>({"AB"}));
  Step(0.25);
  EXPECT_EQ(g_records.size(), 1u);
  // Half a second has now passed since the first batch, matching the gap between stamps 10.0 and
  // 10.5.
  Step(0.25);
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[1], "C");
  // At the end the log starts again with the next update, one batch at a time.
  Step(0.01);
  Step(0.01);
  EXPECT_EQ(g_records, std::vector<std::string>({"AB", "C", "AB"}));
  EXPECT_FALSE(filetest::LoggedContaining("Buffer overflow"));
  p->SetFilter(nullptr);
}

TEST_F(FileReplay, BadLogHeadersEndTheLogInsteadOfStallingOrOverreading) {
  std::string good = Record(1.0, "ok");
  // Each log is a good record followed by a header that can't be used. The second claims 65535
  // bytes where one follows, the third stops after 10 of its 16 header bytes. The explicit string
  // lengths are needed because the text contains zero bytes.
  std::string cases[] = {
      good + std::string("\x01\0\0\0\x01\0\0\0", 8) + std::string(9, '\0'),  // first word not 0
      good + Record(1.0, "x").substr(0, 16).replace(4, 4, std::string("\xff\xff\0\0", 4)) + "x",  // too long
      good + Record(1.0, "x").substr(0, 10),  // cut short
  };
  for (const std::string& bytes : cases) {
    g_records.clear();
    port::ImmediateReadFilter<CollectBytes> immediate;
    FilePort* p = Open(bytes, &immediate);
    p->SetEmuReadFreq(0);
    for (int i = 0; i < 4; ++i) Step(0.5);
    // The bad header ends the log and the next update starts it over, so four updates give four
    // times "ok".
    EXPECT_EQ(g_records, std::vector<std::string>(4, "ok"));
    EXPECT_FALSE(filetest::LoggedContaining("Buffer overflow"));
    p->SetFilter(nullptr);
    manager.DestroyPort(p);
  }
}

TEST_F(FileReplay, WritablePortAppendsToItsFileAndSeekPeekWork) {
  std::string path = dir / "out.bin";
  filetest::WriteFile(path, "0123456789");
  FilePort* p = manager.CreatePort<FilePort>(false);
  ASSERT_TRUE(p->Connect(0, path, "rw"));
  // The port opens positioned at the end of the existing ten bytes, which is why the write below
  // appends.
  EXPECT_EQ(p->Peek(), 10u);
  p->WriteData("ab", 2);
  p->Seek(3);
  EXPECT_EQ(p->Peek(), 3u);
  p->Seek(500);  // beyond the size: ignored
  EXPECT_EQ(p->Peek(), 3u);
  p->Disconnect();
  EXPECT_EQ(p->Peek(), 0u);
  EXPECT_EQ(filetest::ReadFile(path), "0123456789ab");
  EXPECT_FALSE(p->Connect(0, dir / "missing.bin", "r"));
}

TEST(SerialPort, NeverConnects) {
  PortManager manager;
  port::SerialPort* p = manager.CreatePort<port::SerialPort>(false);
  EXPECT_FALSE(p->Connect(0, "/dev/ttyS0", "rw"));
  // A port that failed to connect must still accept an update, and waiting on it just reports
  // false.
  p->Update();
  EXPECT_FALSE(p->IsConnected());
  EXPECT_FALSE(p->Wait(0.01));
}

}  // namespace
