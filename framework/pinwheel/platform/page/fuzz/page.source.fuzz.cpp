// An answer's bytes read as the view reads them: the first line is its
// Content-Type (its charset= parameter included), the rest its body. Its
// type is sniffed and its text converted, whole and in steps within a
// bound; what comes out is valid UTF-8 without NUL, the same either way or
// refused only past the bound, a text's bytes stay text inside its <pre>, a
// picture carries no page, and the encoding named reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/pinwheel/platform/page/app/page.source.h"

namespace {

// The fuzzer's own reading of UTF-8 (shortest forms, no surrogates).
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = c;
    if (c >= 0xF0 && c <= 0xF4)
      extra = 3, cp = c & 0x07;
    else if (c >= 0xE0 && c <= 0xEF)
      extra = 2, cp = c & 0x0F;
    else if (c >= 0xC2 && c <= 0xDF)
      extra = 1, cp = c & 0x1F;
    else if (c >= 0x80)
      return false;
    if (i + extra >= s.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

// A name EncodingOfLabel gave must mean itself again.
void CheckEncoding(const std::string& encoding) {
  if (!encoding.empty() && page::EncodingOfLabel(encoding) != encoding) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t line = bytes.find('\n');
  const std::string content_type = line == std::string::npos ? "" : bytes.substr(0, line);
  const std::string body = line == std::string::npos ? bytes : bytes.substr(line + 1);
  const size_t charset = content_type.find("charset=");
  if (charset != std::string::npos) CheckEncoding(page::EncodingOfLabel(content_type.substr(charset + 8)));

  const page::Source source = page::ReadSource(body, content_type);
  if (page::PageSource(body, content_type) != source.html) std::abort();
  // Read in steps within a bound of about twice the body: the same page
  // when it fits, refused in words when it does not.
  const size_t bound = body.size() * 2 + 256;
  page::SourceReader reader(body, content_type, bound);
  while (!reader.Step(1 + size % 61)) {
  }
  if (reader.Refusal().empty()) {
    if (source.html.size() > bound || reader.Take().html != source.html) std::abort();
  } else if (source.html.size() <= bound) {
    std::abort();
  }
  switch (source.kind) {
    case page::Source::Kind::kPicture:
    case page::Source::Kind::kOther:
      if (!source.html.empty() || !source.charset.empty()) std::abort();
      break;
    case page::Source::Kind::kHtml:
    case page::Source::Kind::kText: {
      if (source.charset.empty() || source.html.find('\0') != std::string::npos || !ValidUtf8(source.html))
        std::abort();
      CheckEncoding(page::EncodingOfLabel(source.charset));
      if (source.kind == page::Source::Kind::kText) {
        // Nothing of the text opens a tag between <pre ...> and </pre>.
        const size_t open = source.html.find("<pre");
        const size_t start = open == std::string::npos ? open : source.html.find('>', open);
        const size_t end = source.html.rfind("</pre>");
        if (start == std::string::npos || end == std::string::npos || end < start ||
            source.html.find('<', start) != end)
          std::abort();
      }
      break;
    }
  }
  return 0;
}
