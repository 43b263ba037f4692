/*
 * Keeps a browsing history as a list with a current index and announces each load. Links are first
 * checked and rewritten by HttpAddress; Push then adds the entry and Load prints it, logs it and
 * may call the loader. Back and forward only move the index before Load. Entries with equal
 * document numbers are places in one page, which is how a load knows to fetch nothing.
 */
#include "framework/pinwheel/platform/web.view.h"

#include <cstdio>
#include <cstring>

#include "framework/core/string/escaped.line.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

namespace platform {

std::string PercentEncodeQueryValue(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 positive, so both hex indexes stay within 0 to 15:
  // byte 0xE9 becomes %E9.
  for (unsigned char c : bytes) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string ClickThroughAddress(const std::string& host, const std::string& label) {
  // The label is the widget's text with its terminating NUL: it ends there.
  const std::string text = label.substr(0, std::strlen(label.c_str()));
  return host + "/click?layer=wikipedia&label=" + PercentEncodeQueryValue(text);
}

bool HttpAddress(const std::string& address, std::string* href, std::string* why) {
  page::Address url;
  std::string reason;
  // The null base means that a relative link has nothing to resolve against here. On failure only
  // the reason is written, and href stays as it was.
  if (!page::ParseAddress(address, nullptr, &url, &reason)) {
    *why = "not an address: " + reason;
    return false;
  }
  if (url.scheme != "http") {
    *why = "the scheme \"" + url.scheme + ":\" is not supported";
    return false;
  }
  *href = url.Href();
  return true;
}

bool WebView::FollowLink(const std::string& link) {
  std::string href, why;
  if (!HttpAddress(link, &href, &why)) {
    *m_out << "webview: not followed: " << core::EscapedLine(link) << " (" << why << ")" << std::endl;
    return false;
  }
  NavigateTo(href);
  return true;
}

bool WebView::FollowWithin(const std::string& link) {
  std::string href, why;
  // With an empty history the check stops before HttpAddress runs, so the reason is still empty
  // and "no page" is printed.
  if (m_history.empty() || !HttpAddress(link, &href, &why)) {
    *m_out << "webview: not followed: " << core::EscapedLine(link) << " (" << (why.empty() ? "no page" : why) << ")"
           << std::endl;
    return false;
  }
  // Reusing the current document number makes a later back or forward between the two entries skip
  // the loader.
  Push(href, m_history[m_current].document);
  Load(false);
  return true;
}

void WebView::NavigateTo(const std::string& address) {
  Push(address, ++m_documents);
  Load();
}

void WebView::Push(const std::string& address, unsigned document) {
  // Drops what lies ahead of the current page: with A, B, C and A current, pushing D leaves A, D.
  if (!m_history.empty()) m_history.resize(m_current + 1);
  // The empty page only clears the view while the next page loads: it is
  // never a page to go back to.
  if (!m_history.empty() && m_history.back().address == "about:blank") m_history.pop_back();
  m_history.push_back(Entry{address, false, {}, document});
  m_current = m_history.size() - 1;
}

void WebView::OpenArticle(const std::string& address) {
  m_history.clear();
  m_current = 0;
  // The blank entry is announced and counted as a load, then the second call's Push removes it.
  // The article ends up alone at index 0, with Loads two higher.
  NavigateTo("about:blank");
  NavigateTo(address);
}

void WebView::GoBack() {
  if (!CanGoBack()) return;
  --m_current;
  // The index has already moved, so the entry after it is the one just left; the loader is called
  // only if their documents differ.
  Load(m_history[m_current].document != m_history[m_current + 1].document);
}

void WebView::GoForward() {
  if (!CanGoForward()) return;
  ++m_current;
  Load(m_history[m_current].document != m_history[m_current - 1].document);
}

void WebView::KeepPlace(const page::ZoomPlace& place) {
  if (m_history.empty()) return;
  // The place belongs to the current entry, so it must be kept before the history moves on. A
  // pushed entry starts unplaced, and KeptPlace gives null for it.
  m_history[m_current].placed = true;
  m_history[m_current].place = place;
}

const page::ZoomPlace* WebView::KeptPlace() const {
  return m_history.empty() || !m_history[m_current].placed ? nullptr : &m_history[m_current].place;
}

void WebView::Done() { m_listener->ChangeToView(kGlobeView, kAnyView); }

std::string WebView::Toolbar() const {
  return std::string(CanGoBack() ? "back" : "back-inactive") + (CanGoForward() ? " forward" : " forward-inactive") +
         " Done";
}

void WebView::Load(bool fetch) {
  const std::string& address = m_history[m_current].address;
  // Counted even when nothing is fetched, since a screen compares this number to notice that the
  // current entry changed.
  ++m_loads;
  // An address from a page may hold anything: one line each, whatever it holds.
  const std::string shown = core::EscapedLine(address);
  *m_out << "webview: " << shown << std::endl;
  if (!m_log_path.empty()) {
    // Opened and closed for each line in append mode; if the file cannot be opened, the load goes
    // on without it.
    if (std::FILE* log = std::fopen(m_log_path.c_str(), "ab")) {
      std::fprintf(log, "webview: %s\n", shown.c_str());
      std::fclose(log);
    }
  }
  if (m_loader && fetch && address != "about:blank") m_loader(address);
}

}  // namespace platform
