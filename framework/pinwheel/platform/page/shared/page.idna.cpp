#include "framework/pinwheel/platform/page/shared/page.idna.h"

#include <unicode/uidna.h>

#include <cstdint>

namespace page {

namespace {

// Made once, read by any thread: ICU's UTS #46 object is immutable.
const UIDNA* Processor() {
  static const UIDNA* const idna = [] {
    UErrorCode error = U_ZERO_ERROR;
    const UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &error);
    return U_SUCCESS(error) ? made : nullptr;
  }();
  return idna;
}

// What ICU reports that addresses do not hold against a domain: hyphens
// anywhere, and lengths (empty labels, long labels and names).
constexpr uint32_t kNotChecked = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                                 UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

std::string ReasonFor(uint32_t errors) {
  if (errors & UIDNA_ERROR_DISALLOWED) return "a host holding a character no domain may hold";
  if (errors & (UIDNA_ERROR_PUNYCODE | UIDNA_ERROR_INVALID_ACE_LABEL))
    return "a host with an \"xn--\" label that does not decode to a valid one";
  if (errors & UIDNA_ERROR_LEADING_COMBINING_MARK) return "a host with a label that starts with a combining mark";
  if (errors & UIDNA_ERROR_CONTEXTJ) return "a host with a joiner where a joiner may not stand";
  if (errors & UIDNA_ERROR_BIDI) return "a host that mixes right-to-left and other labels as domains may not";
  return "a host that is not a valid international domain name";
}

// Runs one ICU conversion into `out`, growing it once if ICU asks for more.
template <typename Convert>
bool Run(Convert convert, const std::string& in, std::string* out, uint32_t* errors) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n = convert(Processor(), in.data(), static_cast<int32_t>(in.size()), out->data(),
                              static_cast<int32_t>(out->size()), &info, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out->resize(static_cast<size_t>(n));
      continue;
    }
    if (U_FAILURE(error)) return false;
    out->resize(static_cast<size_t>(n));
    *errors = info.errors;
    return true;
  }
  return false;
}

bool StartsWithAce(const std::string& label) { return label.compare(0, 4, "xn--") == 0; }

}  // namespace

bool DomainToAscii(const std::string& domain, std::string* ascii, std::string* reason) {
  if (!Processor() || domain.size() > INT32_MAX / 4) {
    *reason = "a host the international domain rules could not be run on";
    return false;
  }
  std::string out(domain.size() * 2 + 16, '\0');
  uint32_t errors = 0;
  if (!Run(uidna_nameToASCII_UTF8, domain, &out, &errors)) {
    *reason = "a host the international domain rules could not be run on";
    return false;
  }
  errors &= ~kNotChecked;
  if (errors) {
    *reason = ReasonFor(errors);
    return false;
  }
  // Without the hyphen rules one check of theirs still holds: a label that
  // an "xn--" label decodes to may not itself start with "xn--" (ICU counts
  // that among the hyphen errors set aside above).
  size_t start = 0;
  while (start <= out.size()) {
    size_t dot = out.find('.', start);
    if (dot == std::string::npos) dot = out.size();
    const std::string label = out.substr(start, dot - start);
    if (StartsWithAce(label)) {
      std::string unicode(label.size() * 4 + 16, '\0');
      uint32_t label_errors = 0;
      if (!Run(uidna_labelToUnicodeUTF8, label, &unicode, &label_errors) || StartsWithAce(unicode)) {
        *reason = "a host with an \"xn--\" label that does not decode to a valid one";
        return false;
      }
    }
    start = dot + 1;
  }
  *ascii = out;
  return true;
}

}  // namespace page
