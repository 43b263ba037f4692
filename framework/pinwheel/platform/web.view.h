#pragma once
// The in-application web view's model: the history for back and forward
// (each page with the zoom and place the reader left it at) and the page
// being shown. Each page it loads is announced as a line "webview: ADDRESS"
// (on the given stream and appended to a log file) and handed to an
// optional loader (a fetch or a browser); the web screen (web.screen.h)
// draws the current page. Entries made by links within a page (to a
// fragment of its address) share that page's document: going between
// them is announced alike and fetches nothing. Main thread only.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.zoom.h"
#include "framework/pinwheel/platform/view.change.h"

namespace platform {

// The address a touched article label opens: `host` followed by
// "/click?layer=wikipedia&label=" and the label's bytes up to the first NUL
// percent-encoded as a query value (RFC 3986 unreserved characters kept,
// every other byte %XX), so "&", "=", "#" and "+" stay inside the value.
std::string ClickThroughAddress(const std::string& host, const std::string& label);
std::string PercentEncodeQueryValue(const std::string& bytes);

// `address` as the page parser writes it (`href`) when it is an http:
// address, the only kind the web view loads; false with the reason (a few
// words) otherwise.
bool HttpAddress(const std::string& address, std::string* href, std::string* why);

class WebView {
 public:
  // `out` and `listener` outlive the view; `log_path` may be empty.
  WebView(std::ostream* out, std::string log_path, ViewChangeListener* listener)
      : m_out(out), m_log_path(std::move(log_path)), m_listener(listener) {}

  // Called with every address loaded other than "about:blank".
  void SetLoader(std::function<void(const std::string&)> loader) { m_loader = std::move(loader); }

  // Loads the address as it is (it is not escaped again); forward history
  // beyond the current page is dropped, and so is a current "about:blank".
  void NavigateTo(const std::string& address);
  // A link a page named (the page worker's word, trusted in nothing): it is
  // loaded, as HttpAddress writes it, only when it is an http: address;
  // otherwise "webview: not followed: LINK (REASON)" is printed and false
  // returned, the history as it was.
  bool FollowLink(const std::string& link);
  // A link within the current page (the view has gone to its target): an
  // entry of the same document, announced, handed to no loader; false as
  // FollowLink's.
  bool FollowWithin(const std::string& link);
  // An article's page: the view is cleared with "about:blank" and the
  // address loaded with a history of its own, so back stays inactive until
  // a link is followed and no page of an earlier article is offered.
  void OpenArticle(const std::string& address);
  bool CanGoBack() const { return m_current > 0; }
  bool CanGoForward() const { return m_current + 1 < m_history.size(); }
  void GoBack();
  void GoForward();
  // Stops loading and returns to the globe.
  void Done();

  // The toolbar's items as text: "back forward Done" with "-inactive" on a
  // button that cannot act.
  std::string Toolbar() const;
  std::string Current() const { return m_history.empty() ? "" : m_history[m_current].address; }
  // Where the reader is on the current page, kept with it in the history;
  // null for a page not read yet.
  void KeepPlace(const page::ZoomPlace& place);
  const page::ZoomPlace* KeptPlace() const;
  // Pages loaded so far (each navigation, back and forward counts once): a
  // screen showing the current page notices a new load by it.
  unsigned Loads() const { return m_loads; }
  // Which document the current entry shows: the same for entries reached
  // by links within a page, another for each page fetched.
  unsigned CurrentDocument() const { return m_history.empty() ? 0 : m_history[m_current].document; }

 private:
  // `fetch`: the loader gets the address (another document than the last).
  void Load(bool fetch = true);
  void Push(const std::string& address, unsigned document);

  std::ostream* m_out;
  std::string m_log_path;
  ViewChangeListener* m_listener;
  std::function<void(const std::string&)> m_loader;
  struct Entry {
    std::string address;
    bool placed = false;
    page::ZoomPlace place;
    unsigned document = 0;
  };
  std::vector<Entry> m_history;
  size_t m_current = 0;
  unsigned m_loads = 0;
  unsigned m_documents = 0;  // documents numbered so far
};

}  // namespace platform
