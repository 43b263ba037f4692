// Addresses against an independent reader of the URL standard: Node.js's
// URL class (Debian's nodejs, a test peer: missing, the test fails). Every
// row of the table of hard cases, and every seed of the address fuzz
// target, must parse to the same text as Node gives, or fail where Node
// fails. Two kinds of rows are left out on purpose: hosts outside ASCII,
// which the parser refuses (it has no international domain tables), and
// relative references against an opaque base ("mailto:x"), where Node
// answers what the standard does not say.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/page/page.address.h"

namespace {

struct Case {
  std::string base;  // "" for none
  std::string input;
};

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Node's verdict on each case: "OK <href>" or "FAIL", one line each.
std::vector<std::string> Oracle(const std::vector<Case>& cases) {
  filetest::TempDir dir;
  {
    std::ofstream in(dir / "cases");
    for (const Case& c : cases) in << Hex(c.base) << "\t" << Hex(c.input) << "\n";
    std::ofstream(dir / "oracle.js")
        << "const lines = require('fs').readFileSync(process.argv[2], 'latin1').split('\\n');\n"
           "const text = h => Buffer.from(h, 'hex').toString('utf8');\n"
           "for (const line of lines) {\n"
           "  if (!line) continue;\n"
           "  const [b, i] = line.split('\\t');\n"
           "  let out = 'FAIL';\n"
           "  try { out = 'OK ' + (b ? new URL(text(i), new URL(text(b))) : new URL(text(i))).href; } catch (e) {}\n"
           "  console.log(out);\n"
           "}\n";
  }
  std::vector<std::string> verdicts;
  const std::string command = "node " + (dir / "oracle.js") + " " + (dir / "cases");
  FILE* p = popen(command.c_str(), "r");
  if (!p) return verdicts;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) verdicts.push_back(line);
  return verdicts;
}

std::string Ours(const Case& c, std::string* reason) {
  page::Address base, url;
  const bool have_base = !c.base.empty() && page::ParseAddress(c.base, nullptr, &base, nullptr);
  if (!page::ParseAddress(c.input, have_base ? &base : nullptr, &url, reason)) return "FAIL";
  return "OK " + url.Href();
}

void ExpectAgreement(const std::vector<Case>& cases) {
  const std::vector<std::string> node = Oracle(cases);
  ASSERT_EQ(node.size(), cases.size()) << "nodejs is a test peer (scripts/install-deps.sh --test)";
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string reason;
    const std::string ours = Ours(cases[i], &reason);
    const std::string shown = "base \"" + cases[i].base + "\", input \"" + cases[i].input + "\"";
    if (ours == "FAIL") EXPECT_FALSE(reason.empty()) << shown;  // every refusal says why
    if (reason.find("outside ASCII") != std::string::npos) continue;
    EXPECT_EQ(ours, node[i]) << shown << " (" << reason << ")";
  }
}

TEST(PageAddress, AgreesWithNodeOnHardCases) {
  const std::string rfc = "http://a/b/c/d;p?q";
  const std::vector<Case> cases = {
      // Blanks and controls: trimmed at the ends, tab/LF/CR dropped inside,
      // the rest percent-encoded wherever they stand.
      {"", "  \t http://h/x\ty\nz\r  "},
      {"", "\x01\x1f http://h/ \x7f"},
      {"", "http://EXAMPLE.com/a b?c d#e f"},
      {"", "http://h/\x01\x7f?\x01'\"<>#\x01`"},
      {"", "http://h/a b\r\nHost: evil\r\n\r\nGET /smuggled"},
      {"", "http://h/{}|^`\"<>?{}|^#{}|^"},
      {"", "http://h/caf\xc3\xa9?\xc3\xa9#\xc3\xa9"},
      {"", "foo://h/a b?c d'#e f"},
      {rfc, "  pic 1.png  "},
      {rfc, "pic\r\nHost: evil"},
      {rfc, "/x HTTP/1.1\r\nX: y"},
      // IPv4 in all its notations, and what is not one.
      {"", "http://0x7f.1/"},
      {"", "http://0177.0.0.1/"},
      {"", "http://2130706433/"},
      {"", "http://127.1/"},
      {"", "http://127.0.1/"},
      {"", "http://0x7F000001/"},
      {"", "http://0x/"},
      {"", "http://00000000000000000000000000000000000000000012/"},
      {"", "http://4294967295/"},
      {"", "http://4294967296/"},
      {"", "http://1.2.3.4.5/"},
      {"", "http://1.2.3.256/"},
      {"", "http://256.1/"},
      {"", "http://1.65535/"},
      {"", "http://1.65536/"},
      {"", "http://1.2.3.09/"},
      {"", "http://1.2.3.4./"},
      {"", "http://1..2/"},
      {"", "http://foo.09/"},
      {"", "http://foo.0x/"},
      {"", "http://foo.0xg/"},
      {"", "http://09.foo/"},
      {"", "http://%30%78%37%66.1/"},
      // IPv6: compression, embedded IPv4, and the malformed.
      {"", "http://[::1]/"},
      {"", "http://[::1/"},
      {"", "http://[1:0:0:0:0:0:0:1]/"},
      {"", "http://[1:0:0:2:0:0:0:3]/"},
      {"", "http://[0:0:1:0:0:1:0:0]/"},
      {"", "http://[ABCD::]:8080/"},
      {"", "http://[::ffff:127.0.0.1]/"},
      {"", "http://[::127.0.0.1.1]/"},
      {"", "http://[::01.2.3.4]/"},
      {"", "http://[1:2:3:4:5:6:7:8:9]/"},
      {"", "http://[1::2::3]/"},
      {"", "http://[1:2:3:4:5:6:7::]/"},
      {"", "http://[:1]/"},
      // Domains: case, percent-decoding, forbidden code points.
      {"", "http://a%41.com/"},
      {"", "http://a b/"},
      {"", "http://a%20b/"},
      {"", "http://a%/"},
      {"", "http://a%25b/"},
      {"", "http://a<b/"},
      {"", "http://a^b/"},
      {"", "http://a|b/"},
      {"", "http://a_b-c~d/"},
      {"", "http://a..b/"},
      {"", "http://./"},
      {"", "http://%2e/"},
      {"", "http://"},
      {"", "http:///a"},
      {"", "http://\xc3\xa9.com/"},
      {"", "http://xn--nxasmq6b.com/"},
      // Ports and user info.
      {"", "http://a:80/"},
      {"", "http://a:0080/"},
      {"", "https://a:443/"},
      {"", "ftp://a:21/"},
      {"", "http://a:65535/"},
      {"", "http://a:65536/"},
      {"", "http://a:99999999999999999999/"},
      {"", "http://a:b/"},
      {"", "http://a:/"},
      {"", "http://:80/"},
      {"", "http://@a/"},
      {"", "http://u:p@a/"},
      {"", "http://u@:a/"},
      {"", "http://u:p:q@a@b/"},
      {"", "http://u s:p s@a/"},
      {"", "http://@/"},
      // Paths: dot segments in every spelling, backslashes.
      {"", "HTTP://a/./b/../../c/."},
      {"", "http://a/%2e%2E/b"},
      {"", "http://a/.%2e/c/%2e"},
      {"", "http://a/b/.."},
      {"", "http:/\\a/b"},
      {"", "http:\\\\a\\b\\..\\c"},
      {"", "foo://a\\b/c"},
      // Schemes without hosts, and file addresses.
      {"", "mailto:someone@example.com?x y"},
      {"", "about:blank"},
      {"", "javascript:alert(1) "},
      {"", "data:text/html,<p>a b</p>"},
      {"", "foo://[::1]:8080/x"},
      {"", "foo:///a"},
      {"", "foo://h a/"},
      {"", "web+demo:/.//not-a-host/"},
      {"", "1http://a/"},
      {"", "file:///c:/a/../.."},
      {"", "file://localhost/x"},
      {"", "file://h/x"},
      {"", "file:c:\\a"},
      {"", "file:/C|/a"},
      // Relative references (the RFC's examples and more).
      {rfc, "g"},
      {rfc, "./g"},
      {rfc, "g/"},
      {rfc, "/g"},
      {rfc, "//g"},
      {rfc, "?y"},
      {rfc, "g?y"},
      {rfc, "#s"},
      {rfc, ";x"},
      {rfc, ""},
      {rfc, "."},
      {rfc, ".."},
      {rfc, "../../../g"},
      {rfc, "/./g"},
      {rfc, "g."},
      {rfc, "..g"},
      {rfc, "http:g"},
      {rfc, "https:g"},
      {rfc, "\\\\x\\y"},
      {"http://a:8080/b", "//c:81/d"},
      {"http://a:8080/b", "//c"},
      {"http://u:p@a:8080/b?q#f", "?"},
      {"http://u:p@a:8080/b?q#f", "#"},
      {"http://h/", "http://h:8080"},
      {"file:///c:/a/b", "d"},
      {"file:///c:/a/b", "/d"},
      {"file:///c:/a/b", "..\\..\\..\\d"},
      {"file:///a/b", "c:"},
      {"about:blank", "#x"},
  };
  ExpectAgreement(cases);
}

// The fuzz target's seeds: "BASE\0INPUT" or "INPUT".
TEST(PageAddress, AgreesWithNodeOnTheFuzzSeeds) {
  std::vector<Case> cases;
  for (const auto& entry : std::filesystem::directory_iterator(QM_ADDRESS_SEEDS)) {
    const std::string bytes = filetest::ReadFile(entry.path().string());
    const size_t nul = bytes.find('\0');
    cases.push_back(nul == std::string::npos ? Case{"", bytes} : Case{bytes.substr(0, nul), bytes.substr(nul + 1)});
  }
  ASSERT_GE(cases.size(), 10u);
  ExpectAgreement(cases);
}

// What the page engine relies on beyond the oracle: a refused address, a
// base that does not parse, and the written form of what goes out.
TEST(PageAddress, ResolvingReportsWhyAndNeverLetsABlankOut) {
  std::string resolved, reason;
  EXPECT_FALSE(page::ResolveAddress("http://h/", "http://a b/", &resolved, &reason));
  EXPECT_EQ(reason, "a host holding a character no host may hold");
  EXPECT_FALSE(page::ResolveAddress("http://h/", "http://1.2.3.256/", &resolved, &reason));
  EXPECT_EQ(reason, "an IPv4 address out of range");
  EXPECT_FALSE(page::ResolveAddress("http://h/", "http://\xc3\xa9.com/", &resolved, &reason));
  EXPECT_NE(reason.find("outside ASCII"), std::string::npos);
  EXPECT_EQ(page::ResolveAddress("http://h/", "http://[::1/"), "");
  // A base that does not parse leaves only absolute references.
  EXPECT_EQ(page::ResolveAddress("not a base", "http://h/x"), "http://h/x");
  EXPECT_EQ(page::ResolveAddress("not a base", "x"), "");
  page::Address url;
  ASSERT_TRUE(page::ParseAddress(" http://H:8080/a b?c d#e\r\n", nullptr, &url, &reason));
  EXPECT_EQ(url.host, "h");
  EXPECT_EQ(url.EffectivePort(), 8080);
  EXPECT_EQ(url.PathAndQuery(), "/a%20b?c%20d");
  ASSERT_TRUE(page::ParseAddress("http://h", nullptr, &url, &reason));
  EXPECT_EQ(url.PathAndQuery(), "/");
  EXPECT_EQ(url.EffectivePort(), 80);
  EXPECT_EQ(page::SchemeOf("HTTP://h/"), "http:");
  EXPECT_EQ(page::SchemeOf("/relative"), "");
}

}  // namespace
