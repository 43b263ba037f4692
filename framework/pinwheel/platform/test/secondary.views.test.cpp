// The settings table, the about screen and the web view's stand-in, against
// a recording delegate; the click-through address decoded by Python's own
// query parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/string/escaped.line.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/settings.view.h"
#include "framework/pinwheel/platform/web.view.h"

namespace {

using namespace platform;

struct Delegate : ViewChangeListener, LayerControl {
  void ChangeToView(int to, int from) override { calls.push_back("view " + std::to_string(to) + " from " + std::to_string(from)); }
  bool LayersEnabled(int) override { return true; }
  void EnableLayers(bool, int) override {}
  bool LayerEnabled(int index, int group) override {
    calls.push_back("read " + std::to_string(index) + " of " + std::to_string(group));
    return enabled[index];
  }
  void EnableLayer(int index, bool flag, int group) override {
    calls.push_back("enable " + std::to_string(index) + (flag ? " on" : " off") + " of " + std::to_string(group));
    enabled[index] = flag;
  }
  int NumLayers(int) override { return 3; }
  std::string LayerName(int, int) override { return ""; }

  std::map<int, bool> enabled = {{0, true}, {1, true}, {2, true}};
  std::vector<std::string> calls;
};

TEST(SettingsView, RowsReadTheLayersEachTimeAndSwitchesSendToGroupOne) {
  Delegate d;
  SettingsView settings(&d, &d);
  EXPECT_EQ(settings.Title(), "Config");
  ASSERT_EQ(settings.Sections(), 2);
  const struct {
    int section, row;
    const char* title;
    bool disclosure, has_switch;
  } rows[] = {{0, 0, "About", true, false},
              {1, 0, "Borders", false, true},
              {1, 1, "City Names", false, true},
              {1, 2, "Wikipedia Articles", false, true}};
  EXPECT_EQ(settings.SectionTitle(0), "Quillmoor");
  EXPECT_EQ(settings.SectionTitle(1), "Layers");
  EXPECT_EQ(settings.SectionTitle(2), "Error");
  EXPECT_EQ(settings.Rows(0), 1);
  EXPECT_EQ(settings.Rows(1), 3);
  EXPECT_EQ(settings.Rows(2), 0);
  for (const auto& r : rows) {
    const SettingsRow row = settings.Row(r.section, r.row);
    EXPECT_EQ(row.title, r.title);
    EXPECT_EQ(row.disclosure, r.disclosure);
    EXPECT_EQ(row.has_switch, r.has_switch);
    EXPECT_EQ(row.switch_on, r.has_switch);
  }

  // A layer switched elsewhere shows when the row is made again.
  d.enabled[2] = false;
  EXPECT_FALSE(settings.Row(1, 2).switch_on);
  d.calls.clear();
  settings.SetSwitch(1, false);
  EXPECT_EQ(settings.Describe(), "Borders on, City Names off, Wikipedia Articles off");
  EXPECT_EQ(d.calls, (std::vector<std::string>{"enable 1 off of 1", "read 0 of 1", "read 1 of 1", "read 2 of 1"}));

  // Only "About" acts when selected.
  d.calls.clear();
  settings.Select(1, 0);
  settings.Select(0, 0);
  AboutView about(&d);
  about.AnyInput();
  EXPECT_EQ(d.calls, (std::vector<std::string>{"view 2 from 1", "view 1 from 2"}));
}

TEST(WebView, AnnouncesLoadsKeepsHistoryAndReturnsToTheGlobe) {
  filetest::TempDir dir;
  Delegate d;
  std::ostringstream out;
  WebView web(&out, dir / "webview.log", &d);
  std::vector<std::string> loaded;
  web.SetLoader([&](const std::string& a) { loaded.push_back(a); });
  EXPECT_EQ(web.Toolbar(), "back-inactive forward-inactive Done");

  web.NavigateTo("about:blank");
  web.NavigateTo("http://h/click?layer=wikipedia&label=A");
  // The blank page that cleared the view is no page to go back to.
  EXPECT_EQ(web.Toolbar(), "back-inactive forward-inactive Done");
  web.NavigateTo("http://h/a2");
  EXPECT_EQ(web.Toolbar(), "back forward-inactive Done");
  web.GoBack();
  EXPECT_EQ(web.Toolbar(), "back-inactive forward Done");
  web.GoBack();  // nothing before the first page
  web.GoForward();
  EXPECT_EQ(web.Current(), "http://h/a2");
  web.GoBack();
  web.NavigateTo("http://h/b");  // drops the page that was ahead
  EXPECT_EQ(web.Toolbar(), "back forward-inactive Done");
  web.GoForward();  // nothing ahead
  web.GoBack();
  EXPECT_EQ(web.Current(), "http://h/click?layer=wikipedia&label=A");
  web.Done();

  const std::string lines =
      "webview: about:blank\n"
      "webview: http://h/click?layer=wikipedia&label=A\n"
      "webview: http://h/a2\n"
      "webview: http://h/click?layer=wikipedia&label=A\n"
      "webview: http://h/a2\n"
      "webview: http://h/click?layer=wikipedia&label=A\n"
      "webview: http://h/b\n"
      "webview: http://h/click?layer=wikipedia&label=A\n";
  EXPECT_EQ(out.str(), lines);
  std::ifstream log(dir / "webview.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), lines);
  const std::string a = "http://h/click?layer=wikipedia&label=A";
  EXPECT_EQ(loaded, (std::vector<std::string>{a, "http://h/a2", a, "http://h/a2", a, "http://h/b", a}));
  EXPECT_EQ(d.calls, (std::vector<std::string>{"view 0 from -1"}));
}

// Entries made by links within a page share its document: going between
// them is announced as any step is, but hands the loader (a fetch, the
// browser of --browser) nothing; a step to another document hands it
// that page again.
TEST(WebView, StepsBetweenPlacesOfOnePageHandTheLoaderNothing) {
  Delegate d;
  std::ostringstream out;
  WebView web(&out, "", &d);
  std::vector<std::string> loaded;
  web.SetLoader([&](const std::string& a) { loaded.push_back(a); });
  web.NavigateTo("http://h/a");
  const unsigned a = web.CurrentDocument();
  ASSERT_TRUE(web.FollowWithin("http://h/a#one"));
  ASSERT_TRUE(web.FollowWithin("http://h/a#two"));
  EXPECT_EQ(web.CurrentDocument(), a);
  web.GoBack();
  web.GoBack();
  web.GoForward();
  EXPECT_EQ(web.Current(), "http://h/a#one");
  web.NavigateTo("http://h/b");  // drops #two
  EXPECT_NE(web.CurrentDocument(), a);
  web.GoBack();
  web.GoBack();
  EXPECT_EQ(web.CurrentDocument(), a);
  EXPECT_EQ(loaded, (std::vector<std::string>{"http://h/a", "http://h/b", "http://h/a#one"}));
  EXPECT_EQ(out.str(),
            "webview: http://h/a\nwebview: http://h/a#one\nwebview: http://h/a#two\nwebview: http://h/a#one\n"
            "webview: http://h/a\nwebview: http://h/a#one\nwebview: http://h/b\nwebview: http://h/a#one\n"
            "webview: http://h/a\n");
}

// An address holding line breaks or other controls is one escaped line on
// the stream and in the log, so it cannot forge a line of its own; the
// loader still gets the address as it is.
TEST(WebView, ControlCharactersInAnAddressAreEscapedInItsLine) {
  filetest::TempDir dir;
  Delegate d;
  std::ostringstream out;
  WebView web(&out, dir / "webview.log", &d);
  std::vector<std::string> loaded;
  web.SetLoader([&](const std::string& a) { loaded.push_back(a); });
  const std::string forged = std::string("http://h/a\r\nwebview: http://evil/\tb\x1b[2J\\r\0", 42);
  web.NavigateTo(forged);
  const std::string line = "webview: http://h/a\\r\\nwebview: http://evil/\\tb\\x1b[2J\\\\r\\x00\n";
  EXPECT_EQ(out.str(), line);
  std::ifstream log(dir / "webview.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), line);
  EXPECT_EQ(loaded, std::vector<std::string>{forged});
}

// A link the page worker names is trusted in nothing: only an http:
// address is followed, as the parser writes it; anything else (an option
// for a browser's command line, another scheme, no address at all) leaves
// the history and the loader (a browser, say) untouched and says why.
TEST(WebView, OnlyAnHttpLinkIsFollowed) {
  Delegate d;
  std::ostringstream out;
  WebView web(&out, "", &d);
  std::vector<std::string> loaded;
  web.SetLoader([&](const std::string& a) { loaded.push_back(a); });
  web.NavigateTo("http://h/page");
  const struct {
    std::string link;
    const char* why;
  } refused[] = {
      {"--an-option", "not an address: a relative address with no base"},
      {"-", "not an address: a relative address with no base"},
      {"file:///etc/passwd", "the scheme \"file:\" is not supported"},
      {"javascript:alert(1)", "the scheme \"javascript:\" is not supported"},
      {" JavaScript:alert(1)", "the scheme \"javascript:\" is not supported"},
      {"data:text/html,<b>x", "the scheme \"data:\" is not supported"},
      {"https://h/secure", "the scheme \"https:\" is not supported"},
      {"mailto:a@h", "the scheme \"mailto:\" is not supported"},
      {"http://", "not an address: "},
      {"http://a b/", "not an address: "},
  };
  for (const auto& c : refused) {
    out.str("");
    EXPECT_FALSE(web.FollowLink(c.link)) << c.link;
    EXPECT_EQ(out.str().rfind("webview: not followed: " + core::EscapedLine(c.link) + " (" + c.why, 0), 0u)
        << out.str();
  }
  EXPECT_EQ(web.Current(), "http://h/page");
  EXPECT_FALSE(web.CanGoBack());
  EXPECT_EQ(loaded, std::vector<std::string>{"http://h/page"});

  out.str("");
  EXPECT_TRUE(web.FollowLink(" HTTP://H:80/a b?q=\"1\"#f "));
  EXPECT_EQ(out.str(), "webview: http://h/a%20b?q=%221%22#f\n");
  EXPECT_EQ(loaded.back(), "http://h/a%20b?q=%221%22#f");
  EXPECT_TRUE(web.CanGoBack());
}

// Decodes each address's "label" with urllib.parse.parse_qs and prints its
// bytes in hex after "=", one address a line.
std::vector<std::string> DecodedByPython(const std::vector<std::string>& addresses, const std::string& folder) {
  const std::string input = folder + "/addresses.txt";
  std::ofstream(input) << [&] {
    std::string s;
    for (const std::string& a : addresses) s += a + "\n";
    return s;
  }();
  const std::string command =
      "python3 -c 'import sys, urllib.parse\n"
      "for line in open(sys.argv[1], encoding=\"ascii\"):\n"
      "    query = urllib.parse.urlsplit(line.rstrip(\"\\n\")).query\n"
      "    q = urllib.parse.parse_qs(query, keep_blank_values=True, encoding=\"latin-1\")\n"
      "    print(sorted(q) == [\"label\", \"layer\"] and q[\"layer\"] == [\"wikipedia\"] and len(q[\"label\"]) == 1 "
      "and \"=\" + q[\"label\"][0].encode(\"latin-1\").hex() or \"bad\")' " +
      input;
  std::vector<std::string> lines;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, p)) lines.push_back(std::string(buffer, std::strcspn(buffer, "\n")));
  EXPECT_EQ(pclose(p), 0) << "python3 is a test peer (scripts/install-deps.sh --test)";
  return lines;
}

std::string Hex(const std::string& bytes) {
  std::string s;
  char h[3];
  for (unsigned char c : bytes) std::snprintf(h, sizeof h, "%02x", c), s += h;
  return s;
}

TEST(ClickThroughAddress, EveryLabelDecodesBackToItsBytes) {
  const std::string unreserved = "AZaz09-._~";
  const struct {
    std::string label;  // as the widget hands it over, NUL-terminated
    std::string text;   // what must arrive
  } cases[] = {
      {std::string("AT&T\0", 5), "AT&T"},
      {"C#", "C#"},
      {"a+b", "a+b"},
      {"50% off", "50% off"},
      {"x=y", "x=y"},
      {"S\xc3\xa3o Paulo", "S\xc3\xa3o Paulo"},
      {"Dumont d'Urville", "Dumont d'Urville"},
      {"Port of Spain", "Port of Spain"},
      {std::string("Cut\0here", 8), "Cut"},
      {unreserved, unreserved},
      {"", ""},
  };
  std::vector<std::string> addresses;
  for (const auto& c : cases) addresses.push_back(ClickThroughAddress("http://127.0.0.1:8080", c.label));
  EXPECT_EQ(addresses[0], "http://127.0.0.1:8080/click?layer=wikipedia&label=AT%26T");
  EXPECT_EQ(addresses[5], "http://127.0.0.1:8080/click?layer=wikipedia&label=S%C3%A3o%20Paulo");
  EXPECT_EQ(addresses[9], "http://127.0.0.1:8080/click?layer=wikipedia&label=" + unreserved);
  filetest::TempDir dir;
  const std::vector<std::string> decoded = DecodedByPython(addresses, dir.path());
  ASSERT_EQ(decoded.size(), addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(decoded[i], "=" + Hex(cases[i].text)) << addresses[i];
}

}  // namespace
