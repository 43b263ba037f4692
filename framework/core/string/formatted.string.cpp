/*
 * Formats printf-style text into strings of whatever length the result needs. The variadic and
 * returning forms all lead to the BuildVa that fills a caller's string, and the date and size
 * texts are built on top of it. A null format or a formatting error gives an empty string.
 */
#include "framework/core/string/formatted.string.h"

#include <cstdio>

#include "framework/core/system/date.h"

namespace core {

qm::string FormattedString::Build(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qm::string out = BuildVa(format, args);
  va_end(args);
  return out;
}

qm::string FormattedString::BuildVa(const char* format, va_list args) {
  qm::string out;
  BuildVa(out, format, args);
  return out;
}

void FormattedString::BuildVa(qm::string& out, const char* format, va_list args) {
  out.clear();
  if (!format) return;
  // The sizing pass consumes its own copy of the list.
  va_list sizing;
  va_copy(sizing, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, sizing);
  va_end(sizing);
  if (n <= 0) return;
  // The returned length leaves out the terminator: 511 bytes fit the buffer, 512 do not and are
  // formatted again below.
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
    return;
  }
  out.resize(static_cast<size_t>(n));
  va_list again;
  va_copy(again, args);
  // The size includes the string's own terminator slot, or the last character would be cut.
  std::vsnprintf(&out[0], out.size() + 1, format, again);
  va_end(again);
}

qm::string FormattedString::DateTime(const Date& date) {
  return Build("%02llu:%02llu:%02llu on %02llu/%02llu/%04llu", static_cast<unsigned long long>(date.hour),
               static_cast<unsigned long long>(date.minute), static_cast<unsigned long long>(date.second),
               static_cast<unsigned long long>(date.month), static_cast<unsigned long long>(date.day_of_month),
               static_cast<unsigned long long>(date.year));
}

qm::string FormattedString::Size(uint64_t bytes) {
  const uint64_t kb = 1024, mb = kb * 1024, gb = mb * 1024;
  // Units change at exact powers of 1024: 1023 prints as "1023B", 1536 as "1.50KB".
  if (bytes < kb) return Build("%lluB", static_cast<unsigned long long>(bytes));
  if (bytes < mb) return Build("%.2fKB", static_cast<double>(bytes) / kb);
  if (bytes < gb) return Build("%.2fMB", static_cast<double>(bytes) / mb);
  return Build("%.2fGB", static_cast<double>(bytes) / gb);
}

}  // namespace core
