#include "framework/pinwheel/platform/page/app/page.source.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/core/string/utf8.character.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"

namespace page {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
// How far the sniffing rules and the <meta> prescan look.
constexpr size_t kSniffBytes = 1445;
constexpr size_t kPrescanBytes = 1024;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool StartsWith(const std::string& s, const char* prefix, size_t at = 0) {
  const size_t n = std::strlen(prefix);
  return s.size() >= at + n && s.compare(at, n, prefix) == 0;
}

// The value after "charset", "=" and spaces, quoted or up to a space or
// ";", in a Content-Type or a <meta content>; "" when there is none.
std::string CharsetIn(const std::string& text) {
  const std::string lower = Lower(text);
  for (size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
    size_t i = at + 7;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const size_t end = text.find(text[i], i + 1);
      if (end == std::string::npos) return "";
      return text.substr(i + 1, end - i - 1);
    }
    size_t end = i;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != ';') ++end;
    return text.substr(i, end - i);
  }
  return "";
}

// The Content-Type's type/subtype in lower case ("" when there is none).
std::string Essence(const std::string& content_type) {
  const std::string type = Lower(Trim(content_type.substr(0, content_type.find(';'))));
  return type.find('/') == std::string::npos ? "" : type;
}

// The picture type whose signature begins the bytes, or "".
std::string PictureType(const std::string& bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "image/gif";
  return "";
}

// A byte no text holds (the sniffing rules' "binary data bytes").
bool IsBinaryByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

bool LooksBinary(const std::string& bytes) {
  const size_t n = std::min(bytes.size(), kSniffBytes);
  if (StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xEF\xBB\xBF")) return false;
  for (size_t i = 0; i < n; ++i)
    if (IsBinaryByte(static_cast<unsigned char>(bytes[i]))) return true;
  return false;
}

// The type of bytes served without one (or as octet-stream): HTML by its
// first tag, then text or binary.
std::string SniffUnknown(const std::string& bytes) {
  static const char* const kHtmlTags[] = {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",
                                          "<div",           "<font", "<table", "<a",      "<style",  "<title",
                                          "<b",             "<body", "<br",    "<p",      "<!--"};
  size_t start = 0;
  while (start < bytes.size() && start < kSniffBytes && IsSpace(bytes[start])) ++start;
  const std::string head = Lower(bytes.substr(start, 16));
  for (const char* tag : kHtmlTags) {
    const size_t n = std::strlen(tag);
    if (head.size() > n && head.compare(0, n, tag) == 0 && (head[n] == ' ' || head[n] == '>')) return "text/html";
  }
  if (StartsWith(head, "<?xml")) return "text/xml";
  if (StartsWith(bytes, "%PDF-")) return "application/pdf";
  if (StartsWith(bytes, "%!PS-Adobe-")) return "application/postscript";
  return LooksBinary(bytes) ? "application/octet-stream" : "text/plain";
}

// The Content-Type values old servers sent for everything, binary included.
bool IsDefaultTextType(const std::string& content_type) {
  return content_type == "text/plain" || content_type == "text/plain; charset=ISO-8859-1" ||
         content_type == "text/plain; charset=iso-8859-1" || content_type == "text/plain; charset=UTF-8";
}

// One attribute of a tag from `at` (name in lower case, value as written);
// false at the tag's end.
bool NextAttribute(const std::string& s, size_t& at, size_t end, std::string* name, std::string* value) {
  while (at < end && (IsSpace(s[at]) || s[at] == '/')) ++at;
  if (at >= end || s[at] == '>') return false;
  const size_t name_start = at;
  while (at < end && !IsSpace(s[at]) && s[at] != '=' && s[at] != '>' && s[at] != '/') ++at;
  *name = Lower(s.substr(name_start, at - name_start));
  value->clear();
  while (at < end && IsSpace(s[at])) ++at;
  if (at >= end || s[at] != '=') return true;
  ++at;
  while (at < end && IsSpace(s[at])) ++at;
  if (at < end && (s[at] == '"' || s[at] == '\'')) {
    const char quote = s[at++];
    const size_t close = s.find(quote, at);
    const size_t stop = close == std::string::npos || close > end ? end : close;
    *value = s.substr(at, stop - at);
    at = stop + 1;
  } else {
    const size_t value_start = at;
    while (at < end && !IsSpace(s[at]) && s[at] != '>') ++at;
    *value = s.substr(value_start, at - value_start);
  }
  return true;
}

// The charset a <meta> in the page's first 1,024 bytes declares, skipping
// comments and other tags as the HTML standard's prescan does; "" for none.
std::string PrescanMeta(const std::string& bytes) {
  const size_t end = std::min(bytes.size(), kPrescanBytes);
  size_t at = 0;
  while (at < end) {
    if (StartsWith(bytes, "<!--", at)) {
      const size_t close = bytes.find("-->", at + 2);
      if (close == std::string::npos) return "";
      at = close + 3;
    } else if (at + 6 <= end && Lower(bytes.substr(at, 5)) == "<meta" &&
               (IsSpace(bytes[at + 5]) || bytes[at + 5] == '/')) {
      at += 5;
      std::string name, value, charset, content;
      bool content_type = false;
      while (NextAttribute(bytes, at, end, &name, &value)) {
        if (name == "http-equiv" && Lower(value) == "content-type") content_type = true;
        else if (name == "content" && content.empty()) content = value;
        else if (name == "charset" && charset.empty()) charset = value;
      }
      if (!charset.empty()) return Trim(charset);
      if (content_type && !CharsetIn(content).empty()) return CharsetIn(content);
    } else if (at + 1 < end && bytes[at] == '<' &&
               (std::isalpha(static_cast<unsigned char>(bytes[at + 1])) || bytes[at + 1] == '/')) {
      // Another tag: its attributes may hold a '>' in quotes.
      ++at;
      while (at < end && !IsSpace(bytes[at]) && bytes[at] != '>') ++at;
      std::string name, value;
      while (NextAttribute(bytes, at, end, &name, &value)) {
      }
      ++at;
    } else if (StartsWith(bytes, "<!", at) || StartsWith(bytes, "<?", at)) {
      const size_t close = bytes.find('>', at);
      if (close == std::string::npos) return "";
      at = close + 1;
    } else {
      ++at;
    }
  }
  return "";
}

bool IsUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// NUL made U+FFFD, appended to `out`.
void AppendWithoutNul(const std::string& s, std::string* out) {
  for (char c : s) {
    if (c) out->push_back(c);
    else out->append(kReplacement);
  }
}

// The converter's output with what is not UTF-8 made U+FFFD, one for each
// lead byte and its continuation bytes: glibc reads five- and six-byte forms
// and code points past U+10FFFF in UTF-8 input and writes them on as they
// were.
std::string OnlyUtf8(std::string s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0;
  while (i < s.size() && core::Utf8Character(p + i, s.size() - i) > 0) i += core::Utf8Character(p + i, s.size() - i);
  if (i == s.size()) return s;
  std::string out = s.substr(0, i);
  while (i < s.size()) {
    const size_t n = core::Utf8Character(p + i, s.size() - i);
    if (n > 0) {
      out.append(s, i, n);
      i += n;
      continue;
    }
    out += kReplacement;
    for (++i; i < s.size() && (p[i] & 0xC0) == 0x80;) ++i;
  }
  return out;
}

// The encoding the body is read in (an iconv name), and how many bytes of
// it are a byte-order mark.
std::string EncodingOf(const std::string& body, const std::string& content_type, bool html, size_t* bom) {
  std::string encoding;
  *bom = 0;
  if (StartsWith(body, "\xEF\xBB\xBF")) encoding = "UTF-8", *bom = 3;
  else if (StartsWith(body, "\xFF\xFE")) encoding = "UTF-16LE", *bom = 2;
  else if (StartsWith(body, "\xFE\xFF")) encoding = "UTF-16BE", *bom = 2;
  if (encoding.empty()) encoding = EncodingOfLabel(CharsetIn(content_type.substr(std::min(content_type.size(), content_type.find(';')))));
  if (encoding.empty() && html) {
    encoding = EncodingOfLabel(PrescanMeta(body));
    // A page whose <meta> could be read as ASCII is not in UTF-16.
    if (StartsWith(encoding, "UTF-16")) encoding = "UTF-8";
  }
  if (encoding.empty()) encoding = IsUtf8(body) ? "UTF-8" : "WINDOWS-1252";
  return encoding;
}

// What a text answer is wrapped in: laid out at the view's width, its long
// lines wrapped.
std::string TextPrefix() {
  return "<html><head>" + std::string(kDeviceWidthViewport) + "</head><body><pre style=\"white-space: pre-wrap\">";
}
constexpr char kTextSuffix[] = "</pre></body></html>";

// The most one step makes before it returns, whatever its input.
constexpr size_t kStepOutputBytes = 128 << 10;
// What the converter writes into at a time, and the most bytes it is handed
// for it: room for 16 bytes of UTF-8 a byte and more (TSCII, the charset
// that makes the most, writes 12: four characters), so that its output
// never fills. glibc's TSCII converter, finding its output full within the
// characters one byte makes, writes a wrong one when it goes on.
constexpr size_t kConvertBytes = 16 << 10;
constexpr size_t kConvertInputBytes = kConvertBytes / 16 - 64;
// A step reads at least this much, so that no character is ever cut by it.
constexpr size_t kMinStepBytes = 16;

}  // namespace

SourceReader::SourceReader(std::string body, const std::string& content_type, size_t max_bytes)
    : m_body(std::move(body)), m_max(max_bytes) {
  Source& source = m_source;
  const std::string essence = Essence(content_type);
  const std::string picture = PictureType(m_body);
  m_done = true;
  if (!picture.empty()) {
    // A picture's signature never begins a page or a text.
    source.kind = Source::Kind::kPicture;
    source.type = picture;
    return;
  }
  if (essence.empty() || essence == "unknown/unknown" || essence == "application/unknown" || essence == "*/*" ||
      essence == "application/octet-stream")
    source.type = SniffUnknown(m_body);
  else if (IsDefaultTextType(Trim(content_type)) && LooksBinary(m_body))
    source.type = "application/octet-stream";
  else
    source.type = essence;

  if (source.type == "text/html" || source.type == "application/xhtml+xml") {
    source.kind = Source::Kind::kHtml;
  } else if (StartsWith(source.type, "text/")) {
    source.kind = Source::Kind::kText;
    source.html = TextPrefix();
  } else {
    // Without its signature a picture is still one: the decoder says why.
    const bool named = source.type == "image/png" || source.type == "image/jpeg" || source.type == "image/gif";
    source.kind = named ? Source::Kind::kPicture : Source::Kind::kOther;
    return;
  }
  m_done = false;
  // Room for the whole bound (pages are touched only as the text reaches
  // them; unbounded, three bytes of text a byte): a text that grows by
  // doubling would copy itself into fresh pages in one step.
  source.html.reserve(m_max != std::string::npos ? m_max : m_body.size() * 3 + 1024);
  const std::string encoding = EncodingOf(m_body, content_type, source.kind == Source::Kind::kHtml, &m_offset);
  source.charset = Lower(encoding);
  m_cd = iconv_open("UTF-8", encoding.c_str());
  if (m_cd == reinterpret_cast<iconv_t>(-1) && encoding != "WINDOWS-1252") {
    m_cd = iconv_open("UTF-8", "WINDOWS-1252");
    m_single_byte = true;
  }
  m_single_byte |= encoding == "WINDOWS-1252";
  m_unit = StartsWith(encoding, "UTF-16") ? 2 : 1;
  if (m_cd == reinterpret_cast<iconv_t>(-1)) Finish();  // nothing to read it with: an empty page
}

SourceReader::~SourceReader() {
  if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
}

bool SourceReader::Step(size_t bytes) {
  if (m_done) return true;
  // A sequence that does not decode becomes U+FFFD; windows-1252's five
  // unassigned bytes become the C1 controls of the same number, as browsers
  // read them.
  const size_t end = m_offset + std::min(m_body.size() - m_offset, std::max(bytes, kMinStepBytes));
  const bool last = end == m_body.size();
  char* const first = m_body.data() + m_offset;
  char* in = first;
  size_t in_left = end - m_offset;
  std::string out;
  char buffer[kConvertBytes];
  while (in_left > 0 && out.size() < kStepOutputBytes) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    const size_t piece = std::min(in_left, kConvertInputBytes);
    size_t piece_left = piece;
    const size_t done = iconv(m_cd, &in, &piece_left, &o, &o_left);
    const int error = errno;
    in_left -= piece - piece_left;
    // The converter writes whole characters, so each piece is made UTF-8
    // alone, before it counts against the bound.
    out += OnlyUtf8(std::string(buffer, static_cast<size_t>(o - buffer)));
    if (Passes(out.size())) return Refuse();
    if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
    // A sequence cut where the piece ends is read whole with the next one.
    if (error == EINVAL && in_left > piece_left && piece_left < piece) continue;
    // A sequence cut by the step's end: the next step reads it whole.
    if (error == EINVAL && !last && in != first) break;
    if (error == EILSEQ && m_single_byte) {
      AppendUtf8(static_cast<unsigned char>(*in), &out);
    } else {
      out += kReplacement;  // EILSEQ, or EINVAL: a sequence cut off at the end
    }
    const size_t skip = std::min(m_unit, in_left);
    in += skip;
    in_left -= skip;
  }
  m_offset = size_t(in - m_body.data());
  if (m_offset == m_body.size()) {
    // What a stateful converter holds back for the next byte (TSCII keeps a
    // vowel sign for the consonant it is written before) is written once
    // there is none.
    char* o = buffer;
    size_t o_left = sizeof buffer;
    iconv(m_cd, nullptr, nullptr, &o, &o_left);
    out += OnlyUtf8(std::string(buffer, static_cast<size_t>(o - buffer)));
  }
  std::string& html = m_source.html;
  if (m_source.kind == Source::Kind::kText) {
    std::string text;
    AppendWithoutNul(out, &text);
    html += EscapeHtml(text);
  } else {
    AppendWithoutNul(out, &html);
  }
  if (Passes(0)) return Refuse();
  if (m_offset == m_body.size()) Finish();
  return m_done;
}

bool SourceReader::Passes(size_t more) const {
  const size_t suffix = m_source.kind == Source::Kind::kText ? sizeof kTextSuffix - 1 : 0;
  return m_source.html.size() + more + suffix > m_max;
}

bool SourceReader::Refuse() {
  m_refusal = std::string(m_source.kind == Source::Kind::kText ? "the text" : "the page") + " grows past " +
              std::to_string(m_max >> 20) + " MiB once read in its charset (" + m_source.charset + ")";
  m_source.html.clear();
  m_source.html.shrink_to_fit();
  m_done = true;
  return true;
}

void SourceReader::Finish() {
  if (m_source.kind == Source::Kind::kText) m_source.html += kTextSuffix;
  m_done = true;
}

Source SourceReader::Take() { return std::move(m_source); }

std::string EncodingOfLabel(const std::string& label) {
  // The Encoding standard's names for the labels pages use most; a label
  // of its own is asked of iconv.
  static const struct {
    const char* label;
    const char* encoding;
  } kLabels[] = {
      {"utf-8", "UTF-8"},          {"utf8", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {"us-ascii", "WINDOWS-1252"}, {"ascii", "WINDOWS-1252"},
      {"ansi_x3.4-1968", "WINDOWS-1252"}, {"iso-8859-1", "WINDOWS-1252"},
      {"iso8859-1", "WINDOWS-1252"}, {"iso88591", "WINDOWS-1252"},
      {"iso_8859-1", "WINDOWS-1252"}, {"iso_8859-1:1987", "WINDOWS-1252"},
      {"latin1", "WINDOWS-1252"},   {"l1", "WINDOWS-1252"},
      {"cp819", "WINDOWS-1252"},    {"ibm819", "WINDOWS-1252"},
      {"iso-ir-100", "WINDOWS-1252"}, {"csisolatin1", "WINDOWS-1252"},
      {"cp1252", "WINDOWS-1252"},   {"windows-1252", "WINDOWS-1252"},
      {"x-cp1252", "WINDOWS-1252"}, {"x-user-defined", "WINDOWS-1252"},
      {"iso-8859-9", "WINDOWS-1254"}, {"latin5", "WINDOWS-1254"},
      {"iso-8859-11", "WINDOWS-874"}, {"tis-620", "WINDOWS-874"},
      {"gb2312", "GBK"},            {"x-gbk", "GBK"},
      {"utf-16", "UTF-16LE"},       {"utf-16le", "UTF-16LE"},
      {"unicode", "UTF-16LE"},      {"ucs-2", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
  };
  const std::string wanted = Lower(Trim(label));
  if (wanted.empty()) return "";
  for (const auto& l : kLabels)
    if (wanted == l.label) return l.encoding;
  // Only a name made of what encoding names are made of reaches iconv (no
  // "//" suffixes, no paths).
  for (char c : wanted)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':') return "";
  std::string name;
  for (char c : wanted) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  iconv_close(cd);
  return name;
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

Source ReadSource(const std::string& body, const std::string& content_type) {
  SourceReader reader(body, content_type, std::string::npos);
  while (!reader.Step(std::string::npos)) {
  }
  return reader.Take();
}

std::string PicturePage(const std::string& address) {
  return "<html><head>" + std::string(kDeviceWidthViewport) +
         "</head><body style=\"margin: 0; text-align: center\"><img src=\"" + EscapeHtml(address) +
         "\" style=\"max-width: 100%\"></body></html>";
}

std::string PageSource(const std::string& body, const std::string& content_type) {
  return ReadSource(body, content_type).html;
}

}  // namespace page
