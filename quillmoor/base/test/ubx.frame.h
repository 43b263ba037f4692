#pragma once
// Binary records as u-blox receivers interleave them with their NMEA
// sentences, for the tests of the receiver-log reader.
#include <string>

namespace ubxtest {

// A UBX frame: sync 0xB5 0x62, class, id, little-endian payload length,
// payload, and the 8-bit Fletcher checksum over class to payload.
inline std::string Frame(unsigned char cls, unsigned char id, const std::string& payload) {
  std::string body{char(cls), char(id), char(payload.size() & 0xFF), char(payload.size() >> 8)};
  body += payload;
  unsigned char a = 0, b = 0;
  for (char c : body) {
    a = static_cast<unsigned char>(a + static_cast<unsigned char>(c));
    b = static_cast<unsigned char>(b + a);
  }
  return std::string("\xB5\x62") + body + char(a) + char(b);
}

// `size` bytes as a binary payload holds them, followed by the log reader's
// own characters: "$", "*", a hex digit, CR and LF.
inline std::string Payload(size_t size) {
  std::string p;
  for (size_t i = 0; i < size; ++i) p += char((i * 37 + 11) & 0xFF);
  return p + "$GP*4\r\n\x01";
}

}  // namespace ubxtest
