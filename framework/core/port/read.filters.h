#pragma once
// The read filters: every chunk as one record, records framed by a sync byte
// sequence, and NMEA 0183 sentences. Each is a template over the function that
// receives the records.
#include <cstring>

#include "framework/core/port/nmea.sentence.h"
#include "framework/core/port/read.filter.h"
#include "framework/core/system/date.h"
#include "framework/generic/containers.h"

namespace port {

class Port;

typedef void (*DeliverBytes)(const unsigned char* bytes, unsigned length, Port* port);
typedef void (*DeliverSentence)(NMEASentence& sentence, Port* port);

template <DeliverBytes Deliver>
class ImmediateReadFilter : public IPortReadFilter {
 public:
  bool OnReceive(Port* port, unsigned char const* data, unsigned int& length) override {
    if (length == 0) return false;
    Deliver(data, length, port);
    length = 0;
    return true;
  }
};

// Splits at a byte sequence that starts (sync_at_start) or ends each record.
// The bytes before the first sequence are never delivered.
template <DeliverBytes Deliver>
class SyncByteReadFilter : public IPortReadFilter {
 public:
  void SetSyncBytes(const unsigned char* bytes, unsigned count, bool atStart) {
    sync_bytes.assign(bytes, bytes + count);
    sync_at_start = atStart;
  }

  bool OnReceive(Port* port, unsigned char const* data, unsigned int& length) override {
    const unsigned n = static_cast<unsigned>(sync_bytes.size());
    if (n == 0) return false;
    const unsigned size = length;
    unsigned start = 0;
    unsigned search = 0;
    bool completed = false;
    while (search < size) {
      const void* hit = memchr(data + search, sync_bytes[0], size - search);
      if (!hit) break;
      unsigned p = static_cast<unsigned>(static_cast<const unsigned char*>(hit) - data);
      if (size - p < n || memcmp(data + p, sync_bytes.data(), n) != 0) {
        search = p + 1;
        continue;
      }
      unsigned end = sync_at_start ? p : p + n;
      if (synced && end > start) {
        Deliver(data + start, end - start, port);
        // Only delivered records count: an empty one must not make a replay
        // port advance a single byte per read.
        completed = true;
      }
      synced = true;
      start = end;
      search = sync_at_start ? start + n : start;
    }
    length = size - start;
    return completed;
  }

  qm::vector<unsigned char> sync_bytes;
  bool sync_at_start = false;
  bool synced = false;
};

template <DeliverSentence Deliver>
class NMEAReadFilter : public IPortReadFilter {
 public:
  bool OnReceive(Port* port, unsigned char const* data, unsigned int& length) override {
    bool completed = false;
    for (unsigned i = 0; i < length; ++i) {
      if (!sentence.read(static_cast<char>(data[i]))) continue;
      Deliver(sentence, port);
      if (clock_sync) SyncTime();
      completed = true;
    }
    length = 0;
    return completed;
  }

  // Sets the time of day from a GPGGA sentence; the system clock is never set
  // on this platform, so this has no lasting effect.
  void SyncTime() {
    if (strcmp(sentence.fields[0], "GPGGA") != 0 || !sentence.fields[1][0]) return;
    double h, m, s, ms;
    NMEASentence::to_time(sentence.fields[1], h, m, s, ms);
    core::Date now = core::Date::GetUniversalTime();
    if (static_cast<double>(now.hour) - h >= 23) return;
    now.hour = static_cast<unsigned>(h);
    now.minute = static_cast<unsigned>(m);
    now.second = static_cast<unsigned>(s);
    now.millisecond = static_cast<unsigned>(ms);
    core::Date::SetUniversalTime(now);
  }

  NMEASentence sentence;
  bool clock_sync = false;
};

}  // namespace port
