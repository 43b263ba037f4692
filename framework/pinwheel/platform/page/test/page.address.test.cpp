// Addresses against an independent reader of the URL standard: Node.js's
// URL class (Debian's nodejs, a test peer: missing, the test fails). Every
// row of the table of hard cases, and every seed of the address fuzz
// target, must parse to the same text as Node gives, or fail where Node
// fails. Relative references against an opaque base ("mailto:x") are left
// out on purpose: there Node answers what the standard does not say. So are
// the few international hosts where Node keeps an older reading of the
// domain rules than the one this parser follows; they have a table of
// their own below.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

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
      {"", "http://xn--/"},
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

// International hosts, which the parser makes ASCII by the domain rules
// the URL standard names: mapped (case, width, compatibility forms),
// normalised, checked, "xn--" labels decoded and checked, with no hyphen,
// STD3 or length rules.
TEST(PageAddress, AgreesWithNodeOnInternationalHosts) {
  const std::vector<Case> cases = {
      // Letters outside ASCII, in either case, in any script.
      {"", "http://b\u00fccher.de/"},
      {"", "http://B\u00dcCHER.DE/"},
      {"", "http://\u00c4\u00d6\u00dc.example/a?\u00fc#\u00fc"},
      {"", "http://\u041f\u0420\u0418\u041c\u0415\u0420.\u0440\u0444/"},
      {"", "http://\u03a3\u0391\u03a3.gr/"},
      {"", "http://A\u030a.com/"},  // decomposed, composed by normalising
      {"", "http://\u212b.com/"},   // the Angstrom sign is the letter
      // Full-width letters and the other full stops.
      {"", "http://a\u3002b/"},
      {"", "http://\uff45\uff58\uff41\uff4d\uff50\uff4c\uff45\uff0e\uff43\uff4f\uff4d/"},
      {"", "http://a\uff61b\u3002/"},
      {"", "http://\uff11\uff12\uff17.\uff10.\uff10.\uff11/"},  // then read as IPv4
      {"", "http://\u2460.com/"},
      // "xn--" labels: taken when they decode to a valid label, in any case.
      {"", "http://xn--bcher-kva.de/"},
      {"", "http://XN--BCHER-KVA.DE/"},
      {"", "http://\uff38\uff2e\uff0d\uff0dbcher-kva.de/"},
      {"", "http://xn--n3h.com/"},
      {"", "http://xn--a.de/"},
      {"", "http://xn--.de/"},
      {"", "http://xn---.com/"},
      {"", "http://xn--\u00fc.com/"},
      {"", "http://xn--a-ecp.ru/"},
      {"", "http://xn--1ug.com/"},   // a lone joiner
      {"", "http://xn--zca.de/"},
      // Joiners: only where a script needs them.
      {"", "http://a\u200db.com/"},
      {"", "http://ab\u200cc.com/"},
      {"", "http://\u0915\u094d\u200d\u0937.com/"},  // after a virama
      {"", "http://\u0628\u200c\u0644.com/"},         // between joining letters
      {"", "http://\u0627\u200c\u0628.com/"},         // a letter that does not join left
      // Right-to-left labels.
      {"", "http://\u05e9\u05dc\u05d5\u05dd.de/"},
      {"", "http://a\u05e9\u05dc\u05d5\u05dd.de/"},
      {"", "http://\u0627\u0661\u06f1.com/"},  // Arabic and extended digits mixed
      {"", "http://\u0627.1/"},
      {"", "http://\u05d0.a1/"},
      {"", "http://a.\u05d0/"},
      {"", "http://\u05d0\u05b7.com/"},
      // Emoji and symbols, which the standard's rules keep.
      {"", "http://\U0001f4a9.la/"},
      {"", "http://\u2603.com/"},
      {"", "http://i\u2764.ws/"},
      {"", "http://\U0001f600/"},
      // Percent-encoded UTF-8, decoded first; bytes that are not UTF-8.
      {"", "http://b%C3%BCcher.de/"},
      {"", "http://%E2%98%83.com/"},
      {"", "http://%FF.com/"},
      {"", "http://%C3.com/"},
      {"", "http://\u00fc%25.de/"},
      // Ignored code points: soft hyphen, zero-width space, byte-order mark.
      {"", "http://a\u00adb.de/"},
      {"", "http://a\u00ad.de/"},
      {"", "http://\u00ad/"},
      {"", "http://\u00ad.\u00ad/"},
      {"", "http://x\u200by.de/"},
      {"", "http://\ufeffb\u00fccher.de/"},
      // Deviations kept apart, not folded into their look-alikes.
      {"", "http://fa\u00df.de/"},
      {"", "http://\u03c2.com/"},
      {"", "http://\u1e9e.com/"},
      // No hyphen rules, no empty-label rule; but a name after mapping
      // still may not hold what no host holds.
      {"", "http://ab--\u00fc.de/"},
      {"", "http://-\u00fc.de/"},
      {"", "http://\u00fc-.de/"},
      {"", "http://\u00fc..de/"},
      {"", "http://\u00fc_b.de/"},
      {"", "http://\u00fc\uff1cb.de/"},
      {"", "http://\u00fc\u2100b.de/"},  // maps to "a/c"
      // Hosts that must fail: disallowed, combining first, ill-formed.
      {"", "http://a\u2488com/"},
      {"", "http://\ufffd.com/"},
      {"", "http://\u0301a.de/"},
      {"", "http://a\U000e0001.com/"},
      // The other schemes, and an international base.
      {"", "file://b\u00fccher.de/x"},
      {"", "file://\uff2c\uff2f\uff23\uff21\uff2c\uff28\uff2f\uff33\uff34/x"},
      {"", "foo://b\u00fccher.de/"},
      {"http://b\u00fccher.de/a/b", "c"},
      {"http://b\u00fccher.de/a/b", "//\u2603/x"},
  };
  ExpectAgreement(cases);
}

// Where Node, at the version the test machine carries, still takes a host
// that the current domain rules refuse, the parser refuses it, saying why.
TEST(PageAddress, RefusesTheHostsTheCurrentDomainRulesRefuse) {
  const struct {
    const char* host;
    const char* reason;
  } cases[] = {
      // An "xn--" label must decode to something that is not all ASCII ...
      {"xn--zz-.de", "a host with an \"xn--\" label that does not decode to a valid one"},
      {"xn--bcher-kva-.de", "a host with an \"xn--\" label that does not decode to a valid one"},
      {"xn--xn--ab-.com", "a host with an \"xn--\" label that does not decode to a valid one"},
      // ... nor to a label that itself starts with "xn--" ("xn--\u00fc").
      {"xn--xn---3ra.com", "a host with an \"xn--\" label that does not decode to a valid one"},
      // A right-to-left name's labels start with a letter, every one of them.
      {"1\u05e9\u05dc\u05d5\u05dd.de", "a host that mixes right-to-left and other labels as domains may not"},
      {"\u0661.com", "a host that mixes right-to-left and other labels as domains may not"},
      {"1.\u05d0", "a host that mixes right-to-left and other labels as domains may not"},
  };
  for (const auto& c : cases) {
    page::Address url;
    std::string reason;
    EXPECT_FALSE(page::ParseAddress(std::string("http://") + c.host + "/", nullptr, &url, &reason))
        << c.host << " -> " << url.Href();
    EXPECT_EQ(reason, c.reason) << c.host;
  }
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
  EXPECT_FALSE(page::ResolveAddress("http://h/", "http://\xe2\x92\x88.com/", &resolved, &reason));
  EXPECT_EQ(reason, "a host holding a character no domain may hold");
  EXPECT_EQ(page::ResolveAddress("http://h/", "http://[::1/"), "");
  // A base that does not parse leaves only absolute references.
  EXPECT_EQ(page::ResolveAddress("not a base", "http://h/x"), "http://h/x");
  EXPECT_EQ(page::ResolveAddress("not a base", "x"), "");
  page::Address url;
  ASSERT_TRUE(page::ParseAddress(" http://H:8080/a b?c d#e\r\n", nullptr, &url, &reason));
  EXPECT_EQ(url.host, "h");
  EXPECT_EQ(url.EffectivePort(), 8080);
  EXPECT_EQ(url.PathAndQuery(), "/a%20b?c%20d");
  // What the request line, the Host header and the printed lines carry.
  ASSERT_TRUE(page::ParseAddress("http://B\xc3\x9c" "CHER.de:8080/\xc3\xbc", nullptr, &url, &reason));
  EXPECT_EQ(url.host, "xn--bcher-kva.de");
  EXPECT_EQ(url.Href(), "http://xn--bcher-kva.de:8080/%C3%BC");
  ASSERT_TRUE(page::ParseAddress("http://h", nullptr, &url, &reason));
  EXPECT_EQ(url.PathAndQuery(), "/");
  EXPECT_EQ(url.EffectivePort(), 80);
  EXPECT_EQ(page::SchemeOf("HTTP://h/"), "http:");
  EXPECT_EQ(page::SchemeOf("/relative"), "");
}

}  // namespace
