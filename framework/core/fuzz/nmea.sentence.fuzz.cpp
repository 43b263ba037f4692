// Feeds arbitrary bytes to the NMEA filter in two chunks, reading every field
// of each completed sentence and converting the first ones, and to the
// sync-byte filter with a sequence taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/core/port/read.filters.h"

namespace {

volatile size_t g_sink;

// Every delivered sentence is non-empty printable text of bounded length.
void Sentence(NMEASentence& s, port::Port*) {
  size_t total = strlen(s.sentence);
  if (total == 0 || total > static_cast<size_t>(NMEASentence::kMaxText)) abort();
  for (size_t i = 0; i < total; ++i) {
    if (s.sentence[i] < 0x20 || s.sentence[i] > 0x7E) abort();
  }
  for (int i = 0; i < NMEASentence::kMaxFields; ++i) total += strlen(s.fields[i]);
  double a, b, c, d;
  NMEASentence::to_time(s.fields[1], a, b, c, d);
  NMEASentence::to_date(s.fields[2], a, b, c);
  total += static_cast<size_t>(NMEASentence::to_degrees(s.fields[3]) != 0);
  g_sink = total;
}

void Bytes(const unsigned char* bytes, unsigned length, port::Port*) {
  if (length) g_sink = bytes[0] + bytes[length - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  port::NMEAReadFilter<Sentence> nmea;
  size_t half = size / 2;
  unsigned length = static_cast<unsigned>(half);
  nmea.OnReceive(nullptr, data, length);
  length = static_cast<unsigned>(size - half);
  nmea.OnReceive(nullptr, data + half, length);

  if (size < 2) return 0;
  port::SyncByteReadFilter<Bytes> sync;
  unsigned n = 1 + data[0] % 3;
  if (n > size - 1) n = static_cast<unsigned>(size - 1);
  sync.SetSyncBytes(data + 1, n, data[0] & 0x80);
  qm::vector<unsigned char> buffer(data, data + size);
  length = static_cast<unsigned>(buffer.size());
  sync.OnReceive(nullptr, buffer.data(), length);
  if (length > buffer.size()) __builtin_trap();
  return 0;
}
