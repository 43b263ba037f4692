#pragma once
// Reads NMEA 0183 sentences one character at a time, checks their XOR
// checksum and splits them into fields in place.

class NMEASentence {
 public:
  // Receivers of high-precision fixes send valid sentences longer than the
  // standard's 79 characters; longer ones than this are dropped.
  static constexpr int kMaxText = 100;
  static constexpr int kMaxFields = 80;

  NMEASentence();

  // True when a sentence has just been completed (its fields are then set).
  bool read(char c);
  void tokenize();

  // hhmmss.sss, ddmmyy and dddmm.mmmm fields; the hemisphere is not applied.
  static void to_time(const char* field, double& hours, double& minutes, double& seconds, double& milliseconds);
  static void to_date(const char* field, double& year, double& month, double& day);
  static double to_degrees(const char* field);

  int fieldCount() const { return field_count; }

  char sentence[kMaxText + 1];  // the last complete text between "$" and "*" (or the line end)
  char text[kMaxText + 1];      // the text being received; split in place once complete
  char* fields[kMaxFields];     // every field beyond field_count points at an empty string
  int state;
  unsigned char checksum;
  int length;
  int field_count;
};
