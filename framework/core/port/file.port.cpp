/*
 * Feeds a port's receive buffer from a file or a memory block at a pace set by the clock. Connect
 * and LoadRamDisk choose the source and both finish in ReConnect, which leaves the read position
 * at the end so that the first read wraps to the start. Update measures the time since the
 * previous update and hands it to one of two replay loops. They share m_account with opposite
 * meanings: time still to wait in stamped mode, time available to spend in frequency mode.
 */
#include "framework/core/port/file.port.h"

#include <cmath>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/thread.h"
#include "framework/core/system/timer.h"

namespace port {

namespace {

const unsigned kHeaderSize = 16;
// The clock ticks in microseconds, and seconds since the epoch lose a few
// tenths of one in subtraction: a period counts as due within one tick.
const double kTick = 1e-6;

}  // namespace

FilePort::FilePort(PortManager* manager, bool externalBuffersOnly) : Port(manager, externalBuffersOnly) {}

FilePort::~FilePort() { m_file.Close(); }

bool FilePort::Connect(unsigned, const qm::string& location, const qm::string& mode) {
  if (m_connected) Disconnect();
  m_memory = false;
  m_file.SetPath(location);
  ParseMode(mode);
  debug::LogInfo("fileport", "Opening \"%s\" as an emulated port for %s.\n", location.c_str(),
                 ModeText());
  return ReConnect();
}

bool FilePort::LoadRamDisk(const void* data, unsigned size) {
  // Disconnect clears m_memory, so it has to run before the flag is set below.
  if (m_connected) Disconnect();
  m_readable = true;
  m_writable = false;
  m_memory = true;
  if (!m_file.OpenReadOnly(data, size)) {
    m_memory = false;
    return false;
  }
  debug::LogDebug("fileport", "Opening \"%s\" as an emulated port for reading.\n", m_file.GetPath().c_str());
  return ReConnect();
}

bool FilePort::ReConnect() {
  // LoadRamDisk has already opened a memory block, so only a path is closed and opened again here.
  if (!m_memory) {
    m_file.Close();
    if (!(m_writable ? m_file.Open() : m_file.OpenReadOnly())) return false;
  }
  uint64_t size = m_file.GetFileSize();
  // The largest accepted size is 4294967294 bytes, which keeps m_size and the positions Peek
  // returns within 32 bits.
  if (size >= 0xFFFFFFFFull) {
    debug::LogError("fileport", "\"%s\" is too big! Max file size = %u.\n", m_file.GetPath().c_str(), 0xFFFFFFFFu);
    m_file.Close();
    return false;
  }
  m_size = static_cast<uint32_t>(size);
  m_file.SeekFromEnd(0);  // replay begins with a rewind at the first read
  m_account = 0;
  m_last_update = core::Timer::Time();
  m_connected = true;
  m_paused = false;
  debug::LogDebug("fileport", "\"%s\" is connected.\n", m_file.GetPath().c_str());
  return Port::ReConnect();
}

void FilePort::Disconnect() {
  if (m_connected) {
    m_file.Close();
    m_size = 0;
    m_paused = false;
    // A port that was connected goes back to frequency replay, so SetEmuReadFreq(0) has to be
    // called again after it is reopened.
    m_stamped = false;
    m_memory = false;
    debug::LogDebug("fileport", "\"%s\" has closed.\n", m_file.GetPath().c_str());
  }
  Port::Disconnect();
}

// Zero switches to stamped mode and leaves m_frequency alone, so 1.0 / m_frequency never divides
// by zero. The account is cleared because the two modes read it with opposite signs.
void FilePort::SetEmuReadFreq(unsigned frequency) {
  m_account = 0;
  m_stamped = frequency == 0;
  if (frequency) m_frequency = frequency;
}

// A position at or past the end is ignored. In stamped mode it should be the start of a record
// header, because the next replay parses the bytes found there.
void FilePort::Seek(unsigned position) {
  if (m_connected && position < m_size) m_file.SeekFromBegin(position);
}

unsigned FilePort::Peek() { return m_connected ? static_cast<unsigned>(m_file.Peek()) : 0; }

// The same subtraction serves both directions. With a last update at 10 and a pause at 10.25,
// m_last_update holds 0.25; resuming at 50 makes it 49.75, so an update at that moment sees 0.25 s
// elapsed.
void FilePort::SetPause(bool paused) {
  if (!m_connected || paused == m_paused) return;
  m_paused = paused;
  // Holds the time owed at the pause, so the paused time is not replayed.
  m_last_update = core::Timer::Time() - m_last_update;
}

bool FilePort::Wait(double seconds) {
  if (!m_readable || !m_connected) return false;
  double period = m_stamped ? 0 : 1.0 / m_frequency;
  // At 4 reads per second with 0.125 s gone since the last update, the sleep is at most 125 ms. In
  // stamped mode the period is zero, so nothing is left to wait for.
  double wait = std::min(seconds, period - (core::Timer::Time() - m_last_update));
  if (wait > 0) core::Thread::Sleep(static_cast<unsigned>(wait * 1000.0));
  return true;
}

void FilePort::WriteData(const char* data, unsigned length) {
  if (!m_writable || !m_connected || !data) return;
  uint64_t n = m_file.Write(length, data);
  debug::LogDebug("fileport", "\"%s\" wrote %i bytes.\n", m_file.GetPath().c_str(), static_cast<int>(n));
}

void FilePort::Overflow() {
  debug::LogError("fileport", "Buffer overflow! Data has been lost from \"%s\".\n", m_file.GetPath().c_str());
}

bool FilePort::ReadHeaderHere(RecordHeader& header) {
  uint64_t position = m_file.Peek();
  // The position is 64 bits wide, so neither this sum nor the one that adds the record length can
  // wrap.
  if (position + kHeaderSize > m_size) return false;
  unsigned char bytes[kHeaderSize];
  if (m_file.Read(kHeaderSize, bytes) != kHeaderSize) return false;
  uint32_t zero;
  // The fields are taken in the machine's own byte order; memcpy avoids misaligned reads from the
  // byte array.
  memcpy(&zero, bytes, 4);
  memcpy(&header.length, bytes + 4, 4);
  memcpy(&header.stamp, bytes + 8, 8);
  // A bad header ends the log: replay must not stall on it or read past it.
  if (zero != 0 || header.length > kMaxBuffer || position + kHeaderSize + header.length > m_size ||
      !std::isfinite(header.stamp)) {
    debug::LogError("fileport", "Bad record in port log \"%s\" at byte %u.\n", m_file.GetPath().c_str(),
                    static_cast<unsigned>(position));
    return false;
  }
  return true;
}

bool FilePort::ReadHeader(RecordHeader& header, bool& wrapped) {
  wrapped = false;
  if (ReadHeaderHere(header)) return true;
  wrapped = true;
  m_file.SeekFromBegin(0);
  return ReadHeaderHere(header);
}

// With stamps 10.0 and 10.5 and 0.1 s elapsed, the first record goes out and m_account becomes
// -0.1 + 0.5 = 0.4, so the second waits another 0.4 s.
unsigned FilePort::ReplayStamped(double elapsed) {
  m_account -= elapsed;
  if (m_account > kTick) return 0;
  RecordHeader record;
  bool wrapped;
  if (!ReadHeader(record, wrapped)) {
    m_account = 0;
    return 0;
  }
  unsigned delivered = 0;
  unsigned char chunk[4096];
  for (;;) {
    // A record that does not fit is not consumed: the step back over its header below makes the
    // next update try it again.
    if (GetDataSize() + record.length > kMaxBuffer) {
      Overflow();
      break;
    }
    for (uint32_t left = record.length; left;) {
      uint32_t n = std::min<uint32_t>(left, sizeof(chunk));
      if (m_file.Read(n, chunk) != n) break;
      AppendBuffer(chunk, n);
      left -= n;
    }
    delivered += record.length;
    RecordHeader next;
    if (!ReadHeader(next, wrapped)) {
      m_account = 0;
      break;
    }
    if (wrapped) {
      // The log starts again at the next update, not in this batch.
      m_account = 0;
      break;
    }
    // A stamp that runs backwards counts as no delay; letting it lower m_account would hurry the
    // records after it.
    m_account += std::max(0.0, next.stamp - record.stamp);
    record = next;
    if (m_account > kTick) break;
  }
  // The header just read is read again next time.
  uint64_t position = m_file.Peek();
  if (position >= kHeaderSize) m_file.SeekFromBegin(position - kHeaderSize);
  // The filter runs once over the whole batch here, while the frequency replay runs it after each
  // byte to find where a record ends.
  DoFilter();
  return delivered;
}

// At 4 reads per second an elapsed 0.6 s pays for two reads of 0.25 s and carries 0.1 s over to
// the next update.
unsigned FilePort::ReplayFrequency(double elapsed) {
  double period = 1.0 / m_frequency;
  m_account += elapsed;
  unsigned delivered = 0;
  while (m_account + kTick >= period) {
    if (GetDataSize() > kMaxBuffer - 1) {
      Overflow();
      break;
    }
    bool rewound = false;
    for (;;) {
      unsigned char byte;
      if (m_file.Read(1, &byte) != 1) {
        // A second end in one period ends it: an empty file or one without a
        // complete record must not spin.
        m_file.SeekFromBegin(0);
        // This leaves zero after the subtraction below, so no backlog is carried past the wrap.
        m_account = period;
        if (rewound) break;
        rewound = true;
        continue;
      }
      AppendBuffer(&byte, 1);
      ++delivered;
      if (DoFilter() || GetDataSize() > kMaxBuffer - 1) break;
    }
    m_account -= period;
  }
  return delivered;
}

void FilePort::Update() {
  // While paused, m_last_update holds a duration and not a time, so the return has to come before
  // the clock arithmetic.
  if (!m_readable || !m_connected || !m_buffer || m_paused) return;
  double now = core::Timer::Time();
  double elapsed = now - m_last_update;
  m_last_update = now;
  unsigned delivered = m_stamped ? ReplayStamped(elapsed) : ReplayFrequency(elapsed);
  if (!delivered) return;
  m_timestamp = now;
  m_received += delivered;
  debug::LogDebug("fileport", "\"%s\" received %i bytes.\n", m_file.GetPath().c_str(), static_cast<int>(delivered));
}

}  // namespace port
