/*
 * Gives the diagnostics in platform.stubs.h empty bodies and fixed results, so callers need no
 * platform checks of their own.
 */
#include "framework/core/debug/platform.stubs.h"

namespace debug {
const char* GetDisplayDevice() { return ""; }
void SystemInfo() {}
void PingWatchThread() {}
}  // namespace debug

namespace core {
bool SendWindowMessage(const char*, const char*, unsigned, bool) { return false; }
}  // namespace core

namespace perf {

// One row for each of the kTrackers entries; raising that number without adding rows would leave
// null names instead of empty ones.
CpuMonitor::Tracker CpuMonitor::tracker[CpuMonitor::kTrackers] = {
    {"", 0, false}, {"", 0, false}, {"", 0, false}, {"", 0, false}, {"", 0, false},
    {"", 0, false}, {"", 0, false}, {"", 0, false}, {"", 0, false}};
uint64_t CpuMonitor::best_sample_total = 0;
uint64_t CpuMonitor::best_lost_cycles = 0;

void CpuMonitor::Initialize() {}
void CpuMonitor::Update() {}

CpuWatch::CpuWatch(CpuTrackerType trackerType, bool) : m_type(trackerType) {}
CpuWatch::~CpuWatch() {}
void CpuWatch::Stop() {}

}  // namespace perf
