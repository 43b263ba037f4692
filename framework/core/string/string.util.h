#pragma once
// Conversions between text and numbers and a few string operations.
#include <cstdint>

#include "framework/generic/containers.h"

namespace core {

class StringUtil {
 public:
  enum CodePage { kDefaultCodePage = 0 };

  // The C conversions: leading white space skipped, 0 when nothing fits.
  static int ToInt(const qm::string& text);
  static int64_t ToInt64(const qm::string& text);
  static double ToFlt(const qm::string& text);
  static qm::string FromInt(int value);
  static qm::string FromInt64(int64_t value);
  static qm::string FromFlt(double value);  // "%g"

  // Strips every byte of " \t\r\n=" from both ends.
  static qm::string StripWhite(const qm::string& text);
  // Appends the non-empty tokens of `text` between separators, each without
  // its surrounding white space.
  static void Split(qm::vector<qm::string>& tokens, const qm::string& text, char separator);
  static qm::string Merge(const qm::vector<qm::string>& strings, const qm::string& separator);
  // Replaces every occurrence of `find`, searching from the end backwards.
  static qm::string Replace(const qm::string& text, const qm::string& find, const qm::string& replacement);
  // Text is bytes on this platform: returned unchanged.
  static qm::string ToUnicode(const qm::string& text, CodePage codePage = kDefaultCodePage);
};

}  // namespace core
