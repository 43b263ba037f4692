/*
 * Carries received bytes through a port's single buffer, from arrival over logging and filtering
 * to reading. A derived port appends a chunk with AppendBuffer, passes the buffer's former size to
 * Log so that just the new bytes are written, then calls DoFilter, which shows the filter the
 * whole buffer and removes what it consumed from the front. ReadData takes bytes from that same
 * front. The buffer is borrowed from the manager's pool or supplied from outside, and
 * m_external_buffer decides whether it goes back to the pool.
 */
#include "framework/core/port/port.h"

#include <cstring>

#include "framework/core/api/builtins.h"
#include "framework/core/debug/log.h"
#include "framework/core/port/port.manager.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/timer.h"

namespace port {

void TrimBufferFront(Buffer& buffer, unsigned n) {
  if (n >= buffer.size()) {
    buffer.clear();
    return;
  }
  buffer.erase(buffer.begin(), buffer.begin() + n);
}

Port::Port(PortManager* manager, bool externalBuffersOnly)
    : m_manager(manager), m_external_buffer(externalBuffersOnly) {}

Port::~Port() {
  if (m_buffer && !m_external_buffer && m_manager) m_manager->ReleaseBuffer(m_buffer);
  if (read_callback) mem::pool_delete(read_callback);
  if (m_owns_filter) delete m_filter;
  delete m_retired_filter;
  if (m_log) fclose(m_log);
}

void Port::ParseMode(const qm::string& mode) {
  m_readable = mode.find('r') != qm::string::npos;
  m_writable = mode.find('w') != qm::string::npos;
}

const char* Port::ModeText() const {
  if (m_readable && m_writable) return "reading and writing";
  return m_readable ? "reading" : "writing";
}

bool Port::OpenLog() {
  if (m_log) {
    fclose(m_log);
    m_log = nullptr;
  }
  m_log_open = false;
  if (m_log_path.empty()) return false;
  // Close-on-exec ("e"): held open for the port's life, it is no child's.
  m_log = fopen(m_log_path.c_str(), "abe");
  if (!m_log) {
    debug::LogError("port", "Failed to open/create log file \"%s\".", m_log_path.c_str());
    return false;
  }
  m_log_open = true;
  debug::LogDebug("port", "Opened log file \"%s\".", m_log_path.c_str());
  return true;
}

bool Port::ReConnect() {
  // Borrowed once and kept: Disconnect leaves the buffer alone, so bytes not yet read survive a
  // reconnect.
  if (!m_external_buffer && !m_buffer && m_manager) m_buffer = m_manager->GetBuffer();
  if (!m_log_path.empty()) OpenLog();
  m_timestamp = core::Timer::Time();
  // The answer comes from flags that the derived port must have set before it calls this.
  return m_connected || m_connecting;
}

void Port::Disconnect() {
  if (m_log) {
    fclose(m_log);
    m_log = nullptr;
  }
  m_connected = false;
  m_log_open = false;
  m_connecting = false;
}

void Port::SetLogFile(const qm::string& path, bool raw) {
  m_log_path = path;
  if (OpenLog()) m_raw_log = raw;
}

void Port::SetExternalBuffer(Buffer* buffer) {
  if (m_buffer && !m_external_buffer && m_manager) m_manager->ReleaseBuffer(m_buffer);
  m_buffer = buffer;
  m_external_buffer = true;
}

void Port::AppendBuffer(const unsigned char* data, unsigned length) {
  if (!m_buffer || length == 0) return;
  // Geometric growth: bodies of unknown length must not copy quadratically.
  // Only bytes that do not fit grow it: a buffer reserved for a body of a
  // known length is never copied for its last bytes.
  const size_t needed = m_buffer->size() + length;
  // With 10 bytes held, a capacity of 16 and 7 arriving, needed is 17, rounded up to 20; twice the
  // capacity is 32, so 32 is reserved.
  if (needed > m_buffer->capacity())
    m_buffer->reserve(std::max((needed + 3) & ~size_t(3), m_buffer->capacity() * 2));
  m_buffer->insert(m_buffer->end(), data, data + length);
}

void Port::Log(unsigned from) {
  m_timestamp = core::Timer::Time();
  if (!m_log_open || !m_log || !m_buffer || from >= m_buffer->size()) return;
  uint32_t n = static_cast<uint32_t>(m_buffer->size() - from);
  // A framed chunk is 4 zero bytes, a 4-byte length and an 8-byte time stamp, then the data: 5
  // bytes received take 21 in the log.
  if (!m_raw_log) {
    unsigned char header[16];
    uint32_t zero = 0;
    double stamp = m_timestamp;
    // Little-endian on every platform this builds for.
    memcpy(header, &zero, 4);
    memcpy(header + 4, &n, 4);
    memcpy(header + 8, &stamp, 8);
    fwrite(header, 1, sizeof(header), m_log);
  }
  fwrite(m_buffer->data() + from, 1, n, m_log);
  fflush(m_log);
}

void Port::SetFilter(IPortReadFilter* filter) {
  ReplaceFilter(nullptr);
  m_filter = filter;
  m_owns_filter = false;
}

void Port::ReplaceFilter(IPortReadFilter* filter) {
  if (m_owns_filter && m_filter) {
    if (m_filtering) {
      delete m_retired_filter;
      m_retired_filter = m_filter;
    } else {
      delete m_filter;
    }
  }
  m_filter = filter;
  m_owns_filter = filter != nullptr;
}

bool Port::DoFilter() {
  // m_filtering keeps a record callback that calls DoFilter again from handing the same bytes to
  // the filter twice.
  if (!m_filter || !m_buffer || m_buffer->empty() || m_filtering) return false;
  unsigned given = static_cast<unsigned>(m_buffer->size());
  unsigned left = given;
  m_filtering = true;
  bool result = m_filter->OnReceive(this, m_buffer->data(), left);
  m_filtering = false;
  delete m_retired_filter;
  m_retired_filter = nullptr;
  // A delivery that read or replaced the buffer leaves nothing to trim safely.
  if (m_buffer == nullptr || m_buffer->size() != given) return result;
  // Keeps given - left from wrapping below zero. With 10 bytes given and 3 left, the first 7 are
  // trimmed.
  if (left > given) left = given;
  if (left < given) TrimBufferFront(*m_buffer, given - left);
  return result;
}

// Takes at most what is buffered: asking for 100 bytes when 40 are held copies 40 and empties the
// buffer. A read made during a delivery changes the buffer's size, which tells DoFilter to skip
// its own trimming.
unsigned Port::ReadData(char* dest, unsigned max) {
  if (!m_buffer) return 0;
  unsigned n = std::min<unsigned>(max, static_cast<unsigned>(m_buffer->size()));
  if (n) memcpy(dest, m_buffer->data(), n);
  TrimBufferFront(*m_buffer, n);
  return n;
}

}  // namespace port
