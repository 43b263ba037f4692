#pragma once
// printf-style building of strings of any length, the date text and byte sizes.
#include <cstdarg>
#include <cstdint>

#include "framework/generic/containers.h"

namespace core {

struct Date;

class FormattedString {
 public:
  static qm::string Build(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static qm::string BuildVa(const char* format, va_list args);
  static void BuildVa(qm::string& out, const char* format, va_list args);
  // "hh:mm:ss on MM/DD/YYYY" (month before day).
  static qm::string DateTime(const Date& date);
  // "1023B", "1.50KB", "12.00MB", "1.00GB".
  static qm::string Size(uint64_t bytes);
};

}  // namespace core
