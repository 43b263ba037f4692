/*
 * Converts between text and numbers and trims, splits, joins and replaces text. The number parsers
 * are thin wrappers over the C library, and the formatters go through FormattedString. The
 * functions keep no state between calls.
 */
#include "framework/core/string/string.util.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/core/string/formatted.string.h"

namespace core {
namespace {
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

int StringUtil::ToInt(const qm::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

int64_t StringUtil::ToInt64(const qm::string& text) {
  return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

double StringUtil::ToFlt(const qm::string& text) { return std::strtod(text.c_str(), nullptr); }

qm::string StringUtil::FromInt(int value) { return FormattedString::Build("%d", value); }

qm::string StringUtil::FromInt64(int64_t value) {
  return FormattedString::Build("%lld", static_cast<long long>(value));
}

// Six significant digits, so 1234567 becomes "1.23457e+06" and does not convert back exactly.
qm::string StringUtil::FromFlt(double value) { return FormattedString::Build("%g", value); }

qm::string StringUtil::StripWhite(const qm::string& text) {
  static const char kStrip[] = " \t\r\n=";
  size_t first = text.find_first_not_of(kStrip);
  if (first == qm::string::npos) return qm::string();
  size_t last = text.find_last_not_of(kStrip);
  return text.substr(first, last - first + 1);
}

// White space inside a token is kept: "a b, ,c" split at a comma gives "a b" and "c". Existing
// tokens stay in place.
void StringUtil::Split(qm::vector<qm::string>& tokens, const qm::string& text, char separator) {
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (IsSpace(text[i]) || text[i] == separator)) ++i;
    if (i >= n) break;
    size_t start = i;
    while (i < n && text[i] != separator) ++i;
    size_t end = i;
    while (end > start && IsSpace(text[end - 1])) --end;
    if (end > start) tokens.push_back(text.substr(start, end - start));
  }
}

qm::string StringUtil::Merge(const qm::vector<qm::string>& strings, const qm::string& separator) {
  qm::string out;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i) out += separator;
    out += strings[i];
  }
  return out;
}

qm::string StringUtil::Replace(const qm::string& text, const qm::string& find, const qm::string& replacement) {
  if (find.empty() || find.size() > text.size()) return text;
  qm::string out = text;
  size_t pos = out.size() - find.size();
  for (;;) {
    size_t hit = out.rfind(find, pos);
    if (hit == qm::string::npos) break;
    out.replace(hit, find.size(), replacement);
    // Leaves when no earlier match can fit, which also keeps the unsigned subtraction below from
    // wrapping.
    if (hit < find.size()) break;
    // The next match must end before this one began, so replaced text is not searched again.
    // Replacing "aa" by "b" in "aaa" gives "ab".
    pos = hit - find.size();
  }
  return out;
}

qm::string StringUtil::ToUnicode(const qm::string& text, CodePage) { return text; }

}  // namespace core
