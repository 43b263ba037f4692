// Replays arbitrary bytes as a port log (records {u32 0, u32 n, f64 stamp,
// n bytes}) through a file port on the settable clock, a few updates apart.
#include <cstddef>
#include <cstdint>

#include "framework/core/port/file.port.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/port/read.filters.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"

namespace {

volatile unsigned g_sink;
void Bytes(const unsigned char* bytes, unsigned length, port::Port*) {
  if (length) g_sink = bytes[0] + bytes[length - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    core::Timer::Initialize();
    core::Clock::Set(1700000000ull * 1000000ull);
    return true;
  }();
  (void)started;
  port::PortManager manager;
  port::ImmediateReadFilter<Bytes> filter;
  port::FilePort* p = manager.CreatePort<port::FilePort>(false);
  p->SetFilter(&filter);
  if (p->LoadRamDisk(data, static_cast<unsigned>(size))) {
    p->SetEmuReadFreq(0);
    for (int i = 0; i < 8; ++i) {
      core::Clock::Advance(250000);
      manager.Update();
    }
    p->SetEmuReadFreq(50);
    for (int i = 0; i < 4; ++i) {
      core::Clock::Advance(100000);
      manager.Update();
    }
  }
  p->SetFilter(nullptr);
  return 0;
}
