/*
 * Turns resolv.conf lines and the environment's words into a ResolverConfig. ReadResolvConfLine
 * picks a reader by the line's first word and hands it the rest; ReadOptionWords and
 * ReadSearchWords also work on bare words. A later option or search list replaces an earlier one,
 * while name servers add up to their bound. What does not parse is passed over without a report.
 */
#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

#include <algorithm>
#include <sstream>

namespace page {

namespace {

constexpr int kMostDots = 15;
constexpr int kMostTimeoutSeconds = 30;
constexpr int kMostAttempts = 5;

// The number a word ends with after `name` ("timeout:" then digits); false
// for another word or one with no digits. Digits past the ninth are not
// read: every bound is far below.
bool Number(const std::string& word, const char* name, int* value) {
  const std::string prefix(name);
  if (word.compare(0, prefix.size(), prefix) != 0 || word.size() == prefix.size()) return false;
  long n = 0;
  // Stopping at nine digits keeps the value within an int: "ndots:12345678901" gives 123456789,
  // which the caller clamps to 15.
  for (size_t i = prefix.size(); i < word.size() && i < prefix.size() + 9; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    n = n * 10 + (word[i] - '0');
  }
  *value = int(n);
  return true;
}

}  // namespace

ResolverConfig ReadOptionWords(const std::string& words, ResolverConfig config) {
  std::istringstream in(words);
  std::string word;
  int n = 0;
  while (in >> word) {
    if (Number(word, "ndots:", &n)) config.ndots = std::clamp(n, 0, kMostDots);
    // Out of range is clamped, not refused: "timeout:0" gives 1 and "timeout:99" gives 30.
    if (Number(word, "timeout:", &n)) config.timeout_seconds = std::clamp(n, 1, kMostTimeoutSeconds);
    if (Number(word, "attempts:", &n)) config.attempts = std::clamp(n, 1, kMostAttempts);
  }
  return config;
}

ResolverConfig ReadSearchWords(const std::string& words, ResolverConfig config) {
  std::istringstream in(words);
  std::string name;
  // Emptied first, so these names replace the earlier list even when there are none.
  config.search.clear();
  while (config.search.size() < kMostSearchDomains && in >> name) {
    // One final dot is dropped; a lone "." stays whole for the next line to refuse.
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    if (name.size() <= kLongestName && name != ".") config.search.push_back(name);
  }
  return config;
}

void ReadResolvConfLine(const std::string& line, ResolverConfig* config) {
  std::istringstream words(line);
  std::string first, rest;
  if (!(words >> first)) return;
  std::getline(words, rest);
  if (first == "options") {
    *config = ReadOptionWords(rest, std::move(*config));
  } else if (first == "search") {
    *config = ReadSearchWords(rest, std::move(*config));
  } else if (first == "domain") {  // one name: the rest of its line is not read
    std::string name;
    // A bare "domain" leaves the name empty, which clears the search list.
    std::istringstream(rest) >> name;
    *config = ReadSearchWords(name, std::move(*config));
  } else if (first == "nameserver" && config->servers.size() < kMostResolvConfServers) {
    std::istringstream address(rest);
    std::string word;
    ServerAddress server;
    if (address >> word && ReadServerAddress(word, &server)) config->servers.push_back(server);
  }
}

ResolverConfig ReadResolvConf(const std::string& text, ResolverConfig config) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) ReadResolvConfLine(line, &config);
  return config;
}

}  // namespace page
