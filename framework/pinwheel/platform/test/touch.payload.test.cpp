// The touch payloads the globe controller reads, as one table: which events a
// set of touches publishes, in which order, and every key's value.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/touch.payload.h"

namespace {

using platform::Touch;
using platform::TouchEvent;
using Builder = std::function<std::vector<TouchEvent>(const std::vector<Touch>&)>;

// An expected event: its name and the keys that are not 0.
struct Expected {
  std::string name;
  // A key left out here is still checked: it must read 0 if the payload holds it. For the double
  // tap that means x and y are expected to be 0, since the position is under cur.x and cur.y.
  std::map<std::string, double> values;
};

// One row of the table: build is called on touches, and what it returns must match events in
// number and order. An empty events list means that nothing may be published, as for three moving
// touches.
struct Case {
  const char* what;
  Builder build;
  std::vector<Touch> touches;
  std::vector<Expected> events;
};

// The current position comes first, then the previous one, so motion is the first pair minus the
// second: At(30, 40, 25, 44) is a move of 5 and -4.
Touch At(double x, double y, double px, double py, int taps = 1) {
  Touch t;
  t.x = x, t.y = y, t.prev_x = px, t.prev_y = py, t.tap_count = taps;
  return t;
}

// These keys must be in every event's payload, even where their value is 0.
const char* const kNineKeys[] = {"n", "x", "y", "z", "dx", "dy", "dz", "dx2", "dy2"};

TEST(TouchPayload, EventsAndKeysPerTouchSet) {
  const Builder began = platform::TouchesBegan, moved = platform::TouchesMoved, ended = platform::TouchesEnded;
  // For two touches z is their distance now and dz its change: fingers at x 90 and 210 that were
  // at 100 and 200 give z 120 and dz 20. When two touches end, z is expected to be 0 however far
  // apart they are.
  const std::vector<Case> cases = {
      {"one touch begins", began, {At(12.9, 40.2, 12.9, 40.2)}, {{"Pinwheel.TouchesBegan", {{"n", 1}, {"x", 12}, {"y", 40}}}}},
      {"one touch moves, motions cut toward zero",
       moved,
       {At(10.2, 20.9, 12.9, 17.0)},
       {{"Pinwheel.TouchesMoved", {{"n", 1}, {"x", 10}, {"y", 20}, {"dx", -2}, {"dy", 3}}}}},
      {"one touch ends", ended, {At(30, 40, 25, 44)}, {{"Pinwheel.TouchesEnded", {{"n", 1}, {"x", 30}, {"y", 40}, {"dx", 5}, {"dy", -4}}}}},
      {"a double tap: the tap first, then a press at the corner",
       began,
       {At(100.7, 200.2, 98.1, 203.6, 2)},
       {{"Pinwheel.DoubleTap", {{"n", 1}, {"cur.x", 100}, {"cur.y", 200}, {"prev.x", 98}, {"prev.y", 203}}},
        {"Pinwheel.TouchesBegan", {{"n", 1}, {"cur.x", 100}, {"cur.y", 200}, {"prev.x", 98}, {"prev.y", 203}}}}},
      // Each axis is cut before the root: 3 and 4 give 5, where the exact
      // distance 6.26 would give 6.
      {"two touches begin",
       began,
       {At(10, 10, 10, 10), At(13.9, 14.9, 13.9, 14.9)},
       {{"Pinwheel.TouchesBegan", {{"n", 2}, {"z", 5}}}}},
      {"two touches move in parallel",
       moved,
       {At(110, 204, 100, 200), At(210, 204, 200, 200)},
       {{"Pinwheel.TouchesMoved", {{"n", 2}, {"z", 100}, {"dx2", 10}, {"dy2", 4}}}}},
      {"two touches move apart symmetrically",
       moved,
       {At(90, 200, 100, 200), At(210, 200, 200, 200)},
       {{"Pinwheel.TouchesMoved", {{"n", 2}, {"z", 120}, {"dz", 20}}}}},
      // Motions 3 and 2 halve to 2, -3 and -2 to -2: cut toward zero, not down.
      {"two touches' mean motion is cut toward zero",
       moved,
       {At(103, 197, 100, 200), At(202, 198, 200, 200)},
       {{"Pinwheel.TouchesMoved", {{"n", 2}, {"z", 99}, {"dz", -1}, {"dx2", 2}, {"dy2", -2}}}}},
      {"two touches end", ended, {At(1, 2, 3, 4), At(5, 6, 7, 8)}, {{"Pinwheel.TouchesEnded", {{"n", 2}}}}},
      {"three touches begin", began, {At(1, 2, 1, 2), At(30, 40, 30, 40), At(50, 60, 50, 60)}, {{"Pinwheel.TouchesBegan", {{"n", 3}}}}},
      {"three touches moving publish nothing", moved, {At(1, 2, 0, 0), At(30, 40, 20, 20), At(50, 60, 40, 40)}, {}},
      {"three touches end", ended, {At(1, 2, 0, 0), At(30, 40, 20, 20), At(50, 60, 40, 40)}, {{"Pinwheel.TouchesEnded", {{"n", 3}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TouchEvent> events = c.build(c.touches);
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].name, c.events[i].name);
      const CallbackMap& payload = events[i].payload;
      for (const char* key : kNineKeys) {
        auto found = payload.find(key);
        // Also fatal, since the next line dereferences the iterator.
        ASSERT_NE(found, payload.end()) << key;
        EXPECT_EQ(found->second.type, CallbackData::kNumber) << key;
      }
      // Walks what was published, so an unexpected key with a value other than 0 fails here.
      for (const auto& [key, data] : payload) {
        auto expected = c.events[i].values.find(key);
        EXPECT_EQ(data.number(), expected == c.events[i].values.end() ? 0.0 : expected->second) << key;
      }
      // The loop above cannot notice a listed key that is absent from the payload. This one does,
      // which matters for keys outside the nine, such as prev.x.
      for (const auto& [key, value] : c.events[i].values) EXPECT_EQ(payload.count(key), 1u) << key;
    }
  }
}

}  // namespace
