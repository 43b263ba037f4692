/*
 * Turns address text into an Address with a character-by-character state machine, and writes an
 * Address back as text. ParseAddress does the work: each state consumes a character or hands it on
 * to the next state, filling a local Address that reaches the caller only on success. Hosts go to
 * ParseHost; the other parts are percent-encoded here through Encode. ResolveAddress parses the
 * base, parses the reference against it and serializes the result with Href. WithoutFragment and
 * FragmentOf only cut text at the first '#', so they expect an address that is already serialized.
 */
#include "framework/pinwheel/platform/page/shared/page.address.h"

#include <cstdint>
#include <cstring>

#include "framework/pinwheel/platform/page/shared/page.host.h"

namespace page {

namespace {

// Negative, so that it differs from each input byte, which ParseAddress reads as 0 to 255. The
// range tests below take an int and are false for it.
constexpr int kEnd = -1;

bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The percent-encode sets, each a superset of the one before it. Bytes at
// or above 0x80 (UTF-8 sequences) and C0 controls are in all of them.
enum class Set { kC0, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// A byte that is in the set has to be escaped. '%' is in none of the sets, so an escape already in
// the input passes through unchanged: "%20" does not become "%2520".
bool InSet(unsigned char c, Set set) {
  // This test also keeps a zero byte away from strchr below, which would find it as the string's
  // terminator in every set.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case Set::kC0:
      return false;
    case Set::kFragment:
      return std::strchr(" \"<>`", c) != nullptr;
    case Set::kQuery:
      return std::strchr(" \"#<>", c) != nullptr;
    case Set::kSpecialQuery:
      return std::strchr(" \"#<>'", c) != nullptr;
    case Set::kPath:
      return std::strchr(" \"#<>?`{}", c) != nullptr;
    case Set::kUserinfo:
      return std::strchr(" \"#<>?^`{}/:;=@[\\]|", c) != nullptr;
  }
  return true;
}

// Appends one byte, escaped when the set asks for it: a space (0x20) in a path gives '%', then
// digit 2 from the high half and 0 from the low half, "%20".
void Encode(unsigned char c, Set set, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!InSet(c, set)) {
    *out += char(c);
    return;
  }
  *out += '%';
  *out += kHex[c >> 4];
  *out += kHex[c & 15];
}

std::string EncodeAll(const std::string& text, Set set) {
  std::string out;
  for (unsigned char c : text) Encode(c, set, &out);
  return out;
}

// Expects a lower-case scheme, as the parser stores it. The -1 for a scheme with no default cannot
// equal a parsed port, so kPort drops no port for such a scheme.
int DefaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool Special(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// With `normalized` only "c:" counts; without it "c|" does too, the form that kPath rewrites to
// "c:" when it stores the segment.
bool IsDriveLetter(const std::string& s, bool normalized) {
  return s.size() == 2 && IsAlpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

// "c:", "c|" followed by nothing or by a character that ends a segment.
bool StartsWithDriveLetter(const std::string& s, size_t at) {
  // `at` must not exceed the size, or the unsigned subtraction wraps round. At the very end it
  // gives 0 and the answer is false.
  if (s.size() - at < 2 || !IsAlpha(s[at]) || (s[at + 1] != ':' && s[at + 1] != '|')) return false;
  if (s.size() - at == 2) return true;
  const char next = s[at + 2];
  return next == '/' || next == '\\' || next == '?' || next == '#';
}

// Only `a` is lowered, so `b` must be given in lower case.
bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != b[i]) return false;
  return true;
}

// Dot segments count in their escaped spelling too, since Encode leaves "%2e" as it stands in the
// segment buffer.
bool SingleDot(const std::string& s) { return s == "." || EqualsNoCase(s, "%2e"); }
bool DoubleDot(const std::string& s) {
  return s == ".." || EqualsNoCase(s, ".%2e") || EqualsNoCase(s, "%2e.") || EqualsNoCase(s, "%2e%2e");
}

// What a relative reference keeps of its base.
void TakeAuthority(const Address& base, Address* url) {
  url->username = base.username;
  url->password = base.password;
  url->has_host = base.has_host;
  url->host = base.host;
  url->port = base.port;
}

void TakePathAndQuery(const Address& base, Address* url) {
  url->path = base.path;
  url->has_query = base.has_query;
  url->query = base.query;
}

// Drops the last segment, for ".." and for a relative reference that replaces the base's last
// name. A file path holding just a drive letter stays, so ".." cannot climb above "C:"; an empty
// path stays empty.
void ShortenPath(Address* url) {
  if (url->scheme == "file" && url->path.size() == 1 && IsDriveLetter(url->path[0], true)) return;
  if (!url->path.empty()) url->path.pop_back();
}

// Where the parser stands in the address. A state that does `--pointer` before it leaves hands the
// same character to the next state, because the loop's increment brings the pointer back to it;
// this works for the end of input as well.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Returns false so that a caller can set the reason and give up in one statement; `reason` may be
// null.
bool Fail(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

// Touches the address only once the host has parsed. The reason goes through a local string, so
// ParseHost gets a real one even when the caller passed null.
bool ParseHostInto(const std::string& text, bool special, Address* url, std::string* reason) {
  std::string host, why;
  if (!ParseHost(text, !special, &host, &why)) return Fail(reason, why.c_str());
  url->has_host = true;
  url->host = host;
  return true;
}

}  // namespace

bool Address::IsSpecial() const { return Special(scheme); }

int Address::EffectivePort() const { return port >= 0 ? port : DefaultPort(scheme); }

// Each segment brings its own leading slash, so an empty last segment makes the trailing one:
// {"a", ""} gives "/a/", and an empty path gives nothing.
std::string Address::PathAndQuery() const {
  std::string out;
  if (opaque_path) {
    out = opaque;
  } else {
    for (const std::string& segment : path) out += "/" + segment;
  }
  if (has_query) out += "?" + query;
  return out;
}

std::string Address::Href() const {
  std::string out = scheme + ":";
  if (has_host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (port >= 0) out += ":" + std::to_string(port);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Without it "web+demo:/.//not-a-host/" would read back with a host.
    out += "/.";
  }
  out += PathAndQuery();
  if (has_fragment) out += "#" + fragment;
  return out;
}

// `out` is written only at the end, so it keeps its old value on failure. `base` may be null; the
// states that read it without a test are reached only when there is one.
bool ParseAddress(const std::string& raw, const Address* base, Address* out, std::string* reason) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks go
  // wherever they stand.
  size_t first = 0, last = raw.size();
  while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20) --last;
  std::string s;
  s.reserve(last - first);
  for (size_t i = first; i < last; ++i)
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') s += raw[i];

  Address url;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  long port_value = 0;
  // One step past the end stands for the end of input, as the standard's
  // EOF code point; the pointer may go to -1 and is then advanced to 0.
  for (long pointer = 0; pointer <= long(s.size()); ++pointer) {
    // The cast matters: where char is signed, a 0xFF byte would otherwise read as -1 and be taken
    // for the end of input.
    const int c = pointer < long(s.size()) ? static_cast<unsigned char>(s[pointer]) : kEnd;
    const auto remaining_starts_with = [&](char ch) { return pointer + 1 < long(s.size()) && s[pointer + 1] == ch; };
    // Taken before the switch, so it does not reflect a scheme set during this step; kScheme and
    // kRelative call IsSpecial again for that reason.
    const bool special = url.IsSpecial();
    const bool segment_end = c == kEnd || c == '/' || c == '?' || c == '#' || (special && c == '\\');
    switch (state) {
      case State::kSchemeStart:
        if (IsAlpha(c)) {
          buffer += Lower(char(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --pointer;
        }
        break;
      case State::kScheme:
        if (IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.') {
          buffer += Lower(char(c));
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          if (url.scheme == "file") {
            // No slash is needed after "file:"; kFile sorts out slashes, drive letters and a file
            // base itself.
            state = State::kFile;
          } else if (url.IsSpecial() && base && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.IsSpecial()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::kPathOrAuthority;
            // Steps over the slash just looked at, so kPathOrAuthority sees the character after
            // it: a second slash begins an authority, anything else a path.
            ++pointer;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          // What was read was no scheme after all, so reading starts over from the first
          // character. "page.html" gets here at its end, since letters and '.' may all stand in a
          // scheme.
          buffer.clear();
          state = State::kNoScheme;
          pointer = -1;
        }
        break;
      case State::kNoScheme:
        // A base with an opaque path has no segments to resolve against, so it accepts nothing but
        // a fragment: "#x" against "mailto:a" gives "mailto:a#x".
        if (!base || (base->opaque_path && c != '#')) return Fail(reason, "a relative address with no base");
        if (base->opaque_path) {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.has_query = base->has_query;
          url.query = base->query;
          url.has_fragment = true;
          state = State::kFragment;
        } else {
          state = base->scheme == "file" ? State::kFile : State::kRelative;
          --pointer;
        }
        break;
      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::kRelative;
          --pointer;
        }
        break;
      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --pointer;
        }
        break;
      case State::kRelative:
        url.scheme = base->scheme;
        if (c == '/' || (url.IsSpecial() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          TakeAuthority(*base, &url);
          TakePathAndQuery(*base, &url);
          if (c == '?') {
            url.has_query = true;
            url.query.clear();
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            state = State::kFragment;
          } else if (c != kEnd) {
            url.has_query = false;
            url.query.clear();
            ShortenPath(&url);
            state = State::kPath;
            --pointer;
          }
        }
        break;
      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // The reference began with a single slash: only the authority comes from the base, and
          // the path starts out empty.
          TakeAuthority(*base, &url);
          state = State::kPath;
          --pointer;
        }
        break;
      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer;
        } else {
          --pointer;
        }
        break;
      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --pointer;
        }
        break;
      case State::kAuthority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the user name or password, so it is put back
          // escaped: "a@b@h" gives the user name "a%40b" and the host "h". The flag for the
          // password lasts across '@' signs, so later text goes on in the same part.
          if (at_sign_seen) buffer = "%40" + buffer;
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            // Only the first colon divides user name from password; later ones are encoded into
            // the password as "%3A".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            Encode(b, Set::kUserinfo, password_token_seen ? &url.password : &url.username);
          }
          buffer.clear();
        } else if (segment_end) {
          if (at_sign_seen && buffer.empty()) return Fail(reason, "a user name with no host after it");
          pointer -= long(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += char(c);
        }
        break;
      case State::kHost:
        // Inside brackets a colon belongs to an IPv6 address: in "[::1]:80" only the last one
        // begins the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return Fail(reason, "no host before the port");
          if (!ParseHostInto(buffer, special, &url, reason)) return false;
          buffer.clear();
          state = State::kPort;
        } else if (segment_end) {
          --pointer;
          // A special scheme reaching this state must name a host; other schemes may have an empty
          // one, which still counts as present.
          if (special && buffer.empty()) return Fail(reason, "no host");
          if (buffer.empty()) {
            url.has_host = true;
            url.host.clear();
          } else if (!ParseHostInto(buffer, special, &url, reason)) {
            return false;
          }
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += char(c);
        }
        break;
      case State::kPort:
        if (IsDigit(c)) {
          buffer += char(c);
          port_value = port_value * 10 + (c - '0');
          // Checked after each digit, so port_value stays far below overflow however many digits
          // follow.
          if (port_value > 65535) return Fail(reason, "a port above 65535");
        } else if (segment_end) {
          if (!buffer.empty()) {
            url.port = port_value == DefaultPort(url.scheme) ? -1 : int(port_value);
            buffer.clear();
          }
          state = State::kPathStart;
          --pointer;
        } else {
          return Fail(reason, "a port that is not a number");
        }
        break;
      case State::kFile:
        url.scheme = "file";
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          TakePathAndQuery(*base, &url);
          if (c == '?') {
            url.has_query = true;
            url.query.clear();
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            state = State::kFragment;
          } else if (c != kEnd) {
            url.has_query = false;
            url.query.clear();
            if (!StartsWithDriveLetter(s, size_t(pointer))) {
              ShortenPath(&url);
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --pointer;
          }
        } else {
          state = State::kPath;
          --pointer;
        }
        break;
      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!StartsWithDriveLetter(s, size_t(pointer)) && !base->path.empty() && IsDriveLetter(base->path[0], true))
              url.path.push_back(base->path[0]);
          }
          state = State::kPath;
          --pointer;
        }
        break;
      case State::kFileHost:
        if (c == kEnd || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (IsDriveLetter(buffer, false)) {
            state = State::kPath;  // the buffer is the path's first segment
          } else if (buffer.empty()) {
            url.host.clear();
            state = State::kPathStart;
          } else {
            if (!ParseHostInto(buffer, true, &url, reason)) return false;
            if (url.host == "localhost") url.host.clear();
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += char(c);
        }
        break;
      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          url.has_query = true;
          state = State::kQuery;
        } else if (c == '#') {
          url.has_fragment = true;
          state = State::kFragment;
        } else if (c != kEnd) {
          state = State::kPath;
          if (c != '/') --pointer;
        }
        break;
      case State::kPath:
        if (segment_end) {
          const bool slash = c == '/' || (special && c == '\\');
          if (DoubleDot(buffer)) {
            ShortenPath(&url);
            // A dot segment at the end of the path leaves an empty segment behind for the trailing
            // slash: "/a/b/.." gives {"a", ""}, written "/a/". When a slash follows, the next
            // segment takes that place.
            if (!slash) url.path.emplace_back();
          } else if (SingleDot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!SingleDot(buffer)) {
            // Only the first segment of a file path can be a drive; storing it as "C:" lets
            // ShortenPath and the base checks recognize it with the strict test.
            if (url.scheme == "file" && url.path.empty() && IsDriveLetter(buffer, false)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.has_query = true;
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            state = State::kFragment;
          }
        } else {
          Encode(static_cast<unsigned char>(c), Set::kPath, &buffer);
        }
        break;
      case State::kOpaquePath:
        if (c == '?') {
          url.has_query = true;
          state = State::kQuery;
        } else if (c == '#') {
          url.has_fragment = true;
          state = State::kFragment;
        } else if (c != kEnd) {
          Encode(static_cast<unsigned char>(c), Set::kC0, &url.opaque);
        }
        break;
      case State::kQuery:
        if (c == '#' || c == kEnd) {
          // Encoded in one go at the query's end; a special scheme also escapes the single quote.
          // Appending is right because the states that copy a base's query clear it before leading
          // here.
          url.query += EncodeAll(buffer, special ? Set::kSpecialQuery : Set::kQuery);
          buffer.clear();
          if (c == '#') {
            url.has_fragment = true;
            state = State::kFragment;
          }
        } else {
          buffer += char(c);
        }
        break;
      case State::kFragment:
        // Nothing ends a fragment but the input, so a second '#' is part of it and stays
        // unescaped.
        if (c != kEnd) Encode(static_cast<unsigned char>(c), Set::kFragment, &url.fragment);
        break;
    }
  }
  *out = std::move(url);
  return true;
}

std::string SchemeOf(const std::string& address) {
  Address parsed;
  if (!ParseAddress(address, nullptr, &parsed, nullptr)) return "";
  return parsed.scheme + ":";
}

bool ResolveAddress(const std::string& base, const std::string& reference, std::string* resolved, std::string* reason) {
  Address parsed_base, parsed;
  const bool have_base = ParseAddress(base, nullptr, &parsed_base, nullptr);
  // Without a usable base an absolute reference still resolves, while a relative one fails with
  // the parser's reason. `resolved` is written only on success.
  if (!ParseAddress(reference, have_base ? &parsed_base : nullptr, &parsed, reason)) return false;
  *resolved = parsed.Href();
  return true;
}

std::string ResolveAddress(const std::string& base, const std::string& reference) {
  std::string resolved;
  return ResolveAddress(base, reference, &resolved, nullptr) ? resolved : "";
}

// With no '#' the search gives npos, and substr then returns the whole text.
std::string WithoutFragment(const std::string& address) { return address.substr(0, address.find('#')); }

bool FragmentOf(const std::string& address, std::string* fragment) {
  const size_t hash = address.find('#');
  // Cleared before the test, so the caller's earlier text does not survive a false result.
  fragment->clear();
  if (hash == std::string::npos) return false;
  fragment->assign(address, hash + 1, std::string::npos);
  return true;
}

}  // namespace page
