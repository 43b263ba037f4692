// The application's options: what each becomes, and every mistake refused
// naming the option; and the tick's wall-time deadlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.options.h"
#include "framework/pinwheel/platform/tick.clock.h"

namespace {

using platform::AppOptions;

// Puts two leading words before the arguments and has parsing start at index 2, as on a real
// command line, so a case lists only its options. `args` is a copy, which leaves the case tables
// unchanged. Unlike a real argv the array has no null pointer at its end, so the parser must go by
// the count, notably when an option that needs a value comes last.
bool Parse(std::vector<const char*> args, AppOptions* o, std::string* error) {
  args.insert(args.begin(), {"quillmoor", "app"});
  return platform::ParseAppOptions(int(args.size()), args.data(), 2, o, error);
}

TEST(AppOptions, EveryOptionIsRead) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--headless", "--world", "w", "--home", "h", "--device-id", "d", "--force-unzip", "--script", "s",
                     "--location", "5.31,52.85,4000", "--nmea", "n", "--gravity", "g", "--set", "click_host=http://x:1",
                     "--set", "a=", "--png", "p.png", "--frames", "12", "--realtime", "--idle", "60", "--web-fetch",
                     "--headless"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.surface, AppOptions::kHeadless);
  // Each value is distinct, so an option stored in the wrong field changes the joined string.
  EXPECT_EQ(o.world + o.home + o.device_id + o.script + o.nmea + o.gravity + o.png, "whdsngp.png");
  EXPECT_TRUE(o.force_unzip && o.realtime && o.web_fetch && o.has_location);
  EXPECT_EQ(o.location.alt, 4000);
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0].first + " " + o.settings[0].second, "click_host http://x:1");
  // An empty value after "=" is accepted, and the settings keep the order in which they were
  // given.
  EXPECT_EQ(o.settings[1].first + "|" + o.settings[1].second, "a|");
  EXPECT_EQ(o.frames, 12);
  EXPECT_EQ(o.idle_seconds, 60);
  // Reuses the options that just read as headless: the surface must return to its default and not
  // carry over from the earlier parse.
  ASSERT_TRUE(Parse({}, &o, &error));
  EXPECT_EQ(o.surface, AppOptions::kChoose);
  ASSERT_TRUE(Parse({"--window", "--browser", "xdg-open"}, &o, &error));
  EXPECT_EQ(o.browser, "xdg-open");
}

TEST(AppOptions, MistakesAreRefusedNamingTheOption) {
  // Numbers must be used up whole and be in range: "12x" is refused for its tail, and the twenty
  // nines, too large for 64 bits, are refused rather than cut down to a limit. An empty value
  // counts as a missing one for --png, while --set refuses an empty key.
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--window", "--headless"}, "--window and --headless exclude each other"},
      {{"--script"}, "--script needs a value"},
      {{"--png", ""}, "--png needs a value"},
      {{"--location", "5,95"}, "--location: expected a latitude from -90 to 90, found \"95\""},
      {{"--location"}, "--location needs LON,LAT[,ALT]"},
      {{"--set", "novalue"}, "--set expects KEY=VALUE, found \"novalue\""},
      {{"--set", "=x"}, "--set expects KEY=VALUE, found \"=x\""},
      {{"--frames", "0"}, "--frames expects a count from 1, found \"0\""},
      {{"--frames", "12x"}, "--frames expects a count from 1, found \"12x\""},
      {{"--frames", "99999999999999999999"}, "--frames expects a count from 1, found \"99999999999999999999\""},
      {{"--idle", "-1"}, "--idle expects seconds above 0, at most 86400, found \"-1\""},
      {{"--idle", "nan"}, "--idle expects seconds above 0, at most 86400, found \"nan\""},
      {{"--size", "640x480"}, "unknown option \"--size\" for app"},
      {{"--headless", "--browser", "x"}, "--browser needs the window (not --headless)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    AppOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &o, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The next deadline is the first one on the 40000 grid from `previous` that lies strictly after
// `now`. For 1100000, the deadlines 1040000 and 1080000 have gone by, so 2 are skipped and 1120000
// is next. A deadline reached exactly counts as skipped too.
TEST(TickDeadlines, LateTicksRunOnceAndSkipWhatTheyMissed) {
  const struct {
    uint64_t previous, now, next, skipped;
  } cases[] = {
      {1000000, 1000000, 1040000, 0},  // on time
      {1000000, 1039999, 1040000, 0},
      {1000000, 1040000, 1080000, 1},  // exactly one deadline late
      {1000000, 1100000, 1120000, 2},
      {1000000, 3000001, 3040000, 50},
  };
  for (const auto& c : cases) {
    // Starts at a value no row expects, so a call that left the count unwritten would fail even
    // where 0 is right.
    uint64_t skipped = 99;
    EXPECT_EQ(platform::NextDeadline(c.previous, c.now, platform::kTickMicroseconds, &skipped), c.next) << c.now;
    EXPECT_EQ(skipped, c.skipped) << c.now;
  }
}

}  // namespace
