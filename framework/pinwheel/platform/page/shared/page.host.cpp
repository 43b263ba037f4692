/*
 * Turns the host of an address into the text it is written back as, or gives the reason it is no
 * host. ParseHost sends bracketed input to the IPv6 parser and percent-encodes an opaque host byte
 * by byte. A domain is percent-decoded first, then lower-cased or converted by DomainToAscii, then
 * checked for forbidden bytes, and last read as IPv4 if its final label is a number. That order
 * matters: the checks see the decoded name, so an escaped "/" is refused and escaped digits count
 * as digits.
 */
#include "framework/pinwheel/platform/page/shared/page.host.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.idna.h"

namespace page {

namespace {

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Code points no host may hold, '%' apart.
bool ForbiddenHostCodePoint(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || (c && std::strchr(" #/:<>?@[\\]^|", c) != nullptr);
}

bool ForbiddenDomainCodePoint(unsigned char c) {
  return ForbiddenHostCodePoint(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty string gives one empty part.
// The result therefore has at least one part, which the callers' use of back() relies on.
std::vector<std::string> SplitOnDots(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal.
// Values past 2^32 are kept as 2^32 + 1: too large whatever follows.
bool Ipv4Number(std::string input, uint64_t* value) {
  if (input.empty()) return false;
  int radix = 10;
  // A lone "0" is too short for either prefix and stays decimal. "0x" with nothing after it leaves
  // an empty text, which the loop below reads as 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.erase(0, 2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.erase(0, 1);
    radix = 8;
  }
  uint64_t v = 0;
  for (char ch : input) {
    const int d = HexValue(static_cast<unsigned char>(ch));
    if (d < 0 || d >= radix) return false;
    v = v * radix + d;
    // Clamping after each digit keeps v * radix far below 2^64 however long the part is, while the
    // remaining digits are still checked against the radix.
    if (v > 0x100000000ull) v = 0x100000001ull;
  }
  *value = v;
  return true;
}

bool EndsInANumber(const std::string& host) {
  std::vector<std::string> parts = SplitOnDots(host);
  // One trailing dot is dropped, so "1.2.3.4." is judged by its "4"; ParseIpv4 drops it in the
  // same way.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string& last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) return true;
  uint64_t unused;
  return Ipv4Number(last, &unused);
}

bool ParseIpv4(const std::string& host, std::string* out, std::string* reason) {
  std::vector<std::string> parts = SplitOnDots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) {
    *reason = "an IPv4 address of more than four parts";
    return false;
  }
  std::vector<uint64_t> numbers;
  for (const std::string& part : parts) {
    uint64_t n;
    if (!Ipv4Number(part, &n)) {
      *reason = "an IPv4 address with a part that is not a number";
      return false;
    }
    numbers.push_back(n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      *reason = "an IPv4 address with a part above 255";
      return false;
    }
  }
  // The last part fills all the bytes the others leave: below 2^32 when alone, below 2^24 after
  // one part, below 256 after three. With one to four parts the shift stays within 8 to 32 bits.
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) {
    *reason = "an IPv4 address out of range";
    return false;
  }
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  *out = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  return true;
}

bool ParseIpv6(const std::string& s, std::string* out, std::string* reason) {
  *reason = "an IPv6 address that does not parse";
  uint16_t address[8] = {};
  int piece = 0, compress = -1;
  size_t p = 0;
  // Past the end this gives -1, which is neither a digit nor a separator, so the loops below stop
  // there without bounds checks of their own.
  const auto at = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    // `compress` is the index after the piece "::" stands for; that piece is left zero, and a
    // value other than -1 means "::" has been seen.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return false;
    if (at(p) == ':') {
      // The colon after a piece is consumed further down, so one met here is the second of a "::",
      // which may occur only once.
      if (compress != -1) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && HexValue(at(p)) >= 0) {
      value = value * 16 + HexValue(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return false;
      // The digits just read as hexadecimal are handed back, to be read again as decimal.
      p -= length;
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int part = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (!IsDigit(at(p))) return false;
        while (IsDigit(at(p))) {
          const int n = at(p) - '0';
          if (part == -1) {
            part = n;
          } else if (part == 0) {
            return false;
          } else {
            part = part * 10 + n;
          }
          if (part > 255) return false;
          ++p;
        }
        // Two decimal parts share a piece: 192 and 168 make 192 * 256 + 168, which is 0xC0A8.
        address[piece] = uint16_t(address[piece] * 0x100 + part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece++] = uint16_t(value);
  }
  if (compress != -1) {
    // Moves the pieces written after "::" to the end, leaving zeros between. For "::1", piece is 2
    // and compress 1, so one swap takes the 1 from index 1 to index 7.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return false;
  }
  // Written back with the first longest run of two or more zero pieces as "::".
  int best = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string text = "[";
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // A piece before the run has already written its own colon, so one more completes the "::";
      // at the start both are needed.
      text += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::snprintf(hex, sizeof hex, "%x", address[i]);
    text += hex;
    if (i != 7) text += ":";
  }
  *out = text + "]";
  return true;
}

// ASCII with no "xn--" label is only lower-cased; anything else goes
// through the international domain rules.
bool NeedsInternationalRules(const std::string& domain) {
  for (unsigned char c : domain)
    if (c >= 0x80) return true;
  for (const std::string& label : SplitOnDots(domain)) {
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
  }
  return false;
}

}  // namespace

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Decoding is a single pass: "%2541" becomes "%41" and is not decoded again.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(static_cast<unsigned char>(s[i + 1])) >= 0 &&
        HexValue(static_cast<unsigned char>(s[i + 2])) >= 0) {
      out += char(HexValue(static_cast<unsigned char>(s[i + 1])) * 16 + HexValue(static_cast<unsigned char>(s[i + 2])));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool ParseHost(const std::string& input, bool opaque, std::string* out, std::string* reason) {
  std::string why;
  if (!input.empty() && input[0] == '[') {
    if (input.back() != ']' || input.size() < 2) {
      *reason = "an IPv6 address without its closing bracket";
      return false;
    }
    if (!ParseIpv6(input.substr(1, input.size() - 2), out, &why)) {
      *reason = why;
      return false;
    }
    return true;
  }
  // A '%' is kept as it stands here, so escapes already in the host pass unchanged. Case is kept
  // too, and an empty opaque host is accepted.
  if (opaque) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string host;
    for (unsigned char c : input) {
      if (ForbiddenHostCodePoint(c)) {
        *reason = "a host holding a character no host may hold";
        return false;
      }
      if (c < 0x20 || c > 0x7E) {
        host += '%';
        host += kHex[c >> 4];
        host += kHex[c & 15];
      } else {
        host += char(c);
      }
    }
    *out = host;
    return true;
  }
  std::string domain = PercentDecode(input);
  if (NeedsInternationalRules(domain)) {
    std::string ascii;
    if (!DomainToAscii(domain, &ascii, reason)) return false;
    domain = ascii;
  } else {
    for (char& c : domain)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  // Tested after the conversion because its mapping can drop characters: a host of nothing but
  // soft hyphens becomes empty only there.
  if (domain.empty()) {
    *reason = "an empty host";
    return false;
  }
  for (unsigned char c : domain) {
    if (ForbiddenDomainCodePoint(c)) {
      *reason = "a host holding a character no host may hold";
      return false;
    }
  }
  if (EndsInANumber(domain)) {
    if (!ParseIpv4(domain, out, &why)) {
      *reason = why;
      return false;
    }
    return true;
  }
  *out = domain;
  return true;
}

}  // namespace page
