#include "framework/pinwheel/platform/page/app/page.resolver.options.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace page {

namespace {

constexpr int kMostTimeoutSeconds = 30;
constexpr int kMostAttempts = 5;
constexpr std::streamsize kMostFileBytes = 64 << 10;

// The number a word ends with after `name` ("timeout:" then digits); false
// for another word or one with no digits. Digits past the ninth are not
// read: every bound is far below.
bool Number(const std::string& word, const char* name, int* value) {
  const std::string prefix(name);
  if (word.compare(0, prefix.size(), prefix) != 0 || word.size() == prefix.size()) return false;
  long n = 0;
  for (size_t i = prefix.size(); i < word.size() && i < prefix.size() + 9; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    n = n * 10 + (word[i] - '0');
  }
  *value = int(n);
  return true;
}

}  // namespace

ResolverTimes ReadOptionWords(const std::string& words, ResolverTimes times) {
  std::istringstream in(words);
  std::string word;
  int n = 0;
  while (in >> word) {
    if (Number(word, "timeout:", &n)) times.timeout_seconds = std::clamp(n, 1, kMostTimeoutSeconds);
    if (Number(word, "attempts:", &n)) times.attempts = std::clamp(n, 1, kMostAttempts);
  }
  return times;
}

ResolverTimes ReadResolvConf(const std::string& text, ResolverTimes times) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first != "options") continue;
    std::string rest;
    std::getline(words, rest);
    times = ReadOptionWords(rest, times);
  }
  return times;
}

ResolverTimes SystemResolverTimes(const std::string& resolv_conf_path) {
  std::ifstream file(resolv_conf_path, std::ios::binary);
  std::string text(size_t(kMostFileBytes), '\0');
  file.read(&text[0], kMostFileBytes);
  text.resize(file ? size_t(kMostFileBytes) : size_t(std::max<std::streamsize>(file.gcount(), 0)));
  ResolverTimes times = ReadResolvConf(text);
  if (const char* words = std::getenv("RES_OPTIONS")) times = ReadOptionWords(words, times);
  return times;
}

}  // namespace page
