#pragma once
// Diagnostics that this platform does not provide. They are called from the
// frame loop and the scripting classes and do nothing here.
#include <cstdint>

namespace debug {
const char* GetDisplayDevice();  // ""
void SystemInfo();
void PingWatchThread();
}  // namespace debug

namespace core {
// Messages to other windows do not exist here; always false.
bool SendWindowMessage(const char* window, const char* message, unsigned length, bool flag);
}  // namespace core

namespace perf {

typedef int CpuTrackerType;

// Records nothing on this platform: names empty, every count 0.
class CpuMonitor {
 public:
  struct Tracker {
    const char* name;
    uint64_t cycles;
    bool is_child;
  };
  static constexpr int kTrackers = 9;
  static Tracker tracker[kTrackers];
  static uint64_t best_sample_total;
  static uint64_t best_lost_cycles;

  static void Initialize();
  static void Update();
};

// A scoped processor-time watch; it only remembers its tracker type.
class CpuWatch {
 public:
  CpuWatch(CpuTrackerType trackerType, bool flag);
  ~CpuWatch();
  CpuWatch(const CpuWatch&) = delete;
  CpuWatch& operator=(const CpuWatch&) = delete;
  void Stop();
  CpuTrackerType type() const { return m_type; }

 private:
  CpuTrackerType m_type;
};

}  // namespace perf
