#include "framework/pinwheel/platform/page/shared/layout/remembered.layout.h"

#include <algorithm>

namespace page {

namespace {

// The boxes being laid out on this thread, and the outermost layouts so far.
thread_local int layout_depth = 0;
thread_local uint64_t layouts = 0;
thread_local uint64_t ticks = 0;
thread_local bool unsettled = false;
thread_local int64_t box_layout_count = 0;
thread_local bool enabled = true;
thread_local uint64_t turns = 0;
thread_local int64_t least_room = remembered_layout::kAnyRoom;

}  // namespace

int64_t BoxLayouts() { return box_layout_count; }

namespace remembered_layout {

bool Enter() {
  if (layout_depth++ > 0) return false;
  ++layouts;
  unsettled = false;
  return true;
}

void Leave() { --layout_depth; }

uint64_t CurrentLayout() { return layouts; }

void CountLayout() { ++box_layout_count; }

uint64_t Tick() { return ++ticks; }

void Unsettled() { unsettled = true; }

bool AnyUnsettled() { return unsettled; }

void Turned() { ++turns; }

void Room(int64_t room) { least_room = std::min(least_room, room); }

Course::Course() : m_turns(turns), m_room(least_room) { least_room = kAnyRoom; }

Course::~Course() {
  if (m_forget) {
    turns = m_turns;
    least_room = m_room;
  } else {
    least_room = std::min(least_room, m_room);
  }
}

bool Course::Turned() const { return !m_forget && turns != m_turns; }

int64_t Course::Room() const { return m_forget ? kAnyRoom : least_room; }

bool Enabled() { return enabled; }

void SetEnabled(bool on) { enabled = on; }

void SettleAll(litehtml::element& el) {
  if (auto* remembering = dynamic_cast<Remembering*>(&el)) remembering->Settle();
  for (size_t i = 0, n = el.get_children_count(); i < n; ++i)
    if (const litehtml::element::ptr child = el.get_child(int(i))) SettleAll(*child);
}

}  // namespace remembered_layout

}  // namespace page
