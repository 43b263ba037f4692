#pragma once
// A file or memory block replayed as if a device were sending it: a number of
// reads per second (one record of the read filter per read), or by the time
// stamps of a port log (records {u32 0, u32 n, f64 stamp, n bytes}).
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/core/port/port.h"

namespace port {

class FilePort : public Port {
 public:
  static constexpr unsigned kMaxBuffer = 65536;

  FilePort(PortManager* manager, bool externalBuffersOnly);
  ~FilePort() override;

  // `location` is the file path; the port number is ignored. Mode "r", "w".
  bool Connect(unsigned port, const qm::string& location, const qm::string& mode) override;
  bool ReConnect() override;
  void Disconnect() override;
  void Update() override;
  bool Wait(double seconds) override;
  void WriteData(const char* data, unsigned length) override;

  // Replays a private copy of `size` bytes.
  bool LoadRamDisk(const void* data, unsigned size);
  // 0 replays by the time stamps of a port log.
  void SetEmuReadFreq(unsigned frequency);
  void Seek(unsigned position);
  unsigned Peek();
  void SetPause(bool paused);
  unsigned GetFileSize() const { return m_size; }
  bool IsPaused() const { return m_paused; }

 private:
  struct RecordHeader {
    uint32_t length = 0;
    double stamp = 0;
  };
  // Reads the next record header, rewinding once at the end (`wrapped` tells).
  // False when the log holds no valid record: a bad header counts as its end.
  bool ReadHeader(RecordHeader& header, bool& wrapped);
  bool ReadHeaderHere(RecordHeader& header);
  unsigned ReplayStamped(double elapsed);
  unsigned ReplayFrequency(double elapsed);
  void Overflow();

  core::File m_file;
  uint32_t m_size = 0;
  unsigned m_frequency = 1;
  double m_last_update = 0;
  double m_account = 0;
  bool m_paused = false;
  bool m_stamped = false;
  bool m_memory = false;
};

}  // namespace port
