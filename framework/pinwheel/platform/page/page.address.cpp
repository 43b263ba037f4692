/*
 * Resolves a link by cutting the base into scheme, authority, path and query, then keeping as many
 * of those leading parts as the reference leaves out. ResolveAddress trims the reference and
 * returns early for the forms that need no path merging. A path goes through RemoveDotSegments
 * before the pieces are joined again. The functions share no state.
 */
#include "framework/pinwheel/platform/page/page.address.h"

#include <cctype>
#include <vector>

namespace page {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// "/a/b/../c/./d" -> "/a/c/d"; a trailing "." or ".." keeps the final slash.
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> out;
  // Starts past the leading slash, so the path passed in must begin with one.
  size_t start = 1;
  bool trailing_slash = false;
  // The bound includes path.size() so that "/a/" yields a last empty segment, which puts its final
  // slash back.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    const bool last = end == path.size();
    if (segment == "..") {
      // A ".." with nothing left to remove is dropped, so "/../a" becomes "/a".
      if (!out.empty()) out.pop_back();
      trailing_slash = last;
    } else if (segment == ".") {
      trailing_slash = last;
    } else {
      out.push_back(segment);
      trailing_slash = false;
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& s : out) result += "/" + s;
  if (trailing_slash || result.empty()) result += "/";
  return result;
}

}  // namespace

// A character no scheme may hold ends the search, so the colon in "a/b:c" names none.
std::string SchemeOf(const std::string& address) {
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') {
      if (i == 0) return "";
      std::string scheme = address.substr(0, i + 1);
      for (char& s : scheme) s = static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
      return scheme;
    }
    const bool allowed = std::isalpha(static_cast<unsigned char>(c)) ||
                         (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!allowed) return "";
  }
  return "";
}

std::string WithoutFragment(const std::string& address) { return address.substr(0, address.find('#')); }

std::string ResolveAddress(const std::string& base, const std::string& reference) {
  const std::string ref = Trim(reference);
  if (!SchemeOf(ref).empty()) return ref;
  const std::string scheme = SchemeOf(base);
  // Split the base into scheme, "//authority", path and query.
  size_t rest = scheme.size();
  std::string authority;
  if (base.compare(rest, 2, "//") == 0) {
    const size_t end = base.find_first_of("/?#", rest + 2);
    authority = base.substr(rest, (end == std::string::npos ? base.size() : end) - rest);
    rest += authority.size();
  }
  // The fragment goes first, so a "?" inside it is not taken for the query.
  const std::string tail = WithoutFragment(base.substr(rest));
  const size_t query_at = tail.find('?');
  const std::string base_path = tail.substr(0, query_at);
  const std::string base_query = query_at == std::string::npos ? "" : tail.substr(query_at);

  if (ref.empty()) return scheme + authority + base_path + base_query;
  // Tested before the single slash below, which would read the host as a path.
  if (ref.compare(0, 2, "//") == 0) return scheme + ref;
  if (ref[0] == '#') return scheme + authority + base_path + base_query + ref;
  if (ref[0] == '?') return scheme + authority + base_path + ref;
  // The reference's own query and fragment are kept as they are.
  const size_t ref_tail = ref.find_first_of("?#");
  const std::string ref_path = ref.substr(0, ref_tail);
  const std::string ref_rest = ref_tail == std::string::npos ? "" : ref.substr(ref_tail);
  std::string path;
  if (ref_path.empty()) {
    path = base_path;
  } else if (ref_path[0] == '/') {
    path = ref_path;
  } else {
    // The base's last segment gives way: "/a/b" with "../c" makes "/a/../c", then "/c".
    const size_t slash = base_path.rfind('/');
    path = (slash == std::string::npos ? "/" : base_path.substr(0, slash + 1)) + ref_path;
  }
  return scheme + authority + RemoveDotSegments(path) + ref_rest;
}

}  // namespace page
