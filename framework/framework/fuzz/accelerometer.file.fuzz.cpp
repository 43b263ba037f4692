// Arbitrary bytes as an accelerometer readings file ("time x y z" a line):
// the reader takes them or refuses them, and what it takes is handed out
// in order of time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/framework/input/accelerometer.linux.h"

namespace {

const std::string& ReadingsPath() {
  static const std::string path = fuzz::MakeTempFolder("qmaccelfuzz") + "/readings.txt";
  return path;
}

struct Counter : AccelerometerSink {
  void OnReading(double, double, double) override { ++count; }
  unsigned count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(ReadingsPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static Counter counter;
  static bool connected = false;
  if (!connected) accelerometer::Connect(&counter), connected = true;
  counter.count = 0;
  if (!accelerometer::UseFile(ReadingsPath())) return 0;
  const unsigned early = accelerometer::Pump(-1e308);
  const unsigned rest = accelerometer::Pump(1e308);
  if (counter.count != early + rest) abort();
  return 0;
}
