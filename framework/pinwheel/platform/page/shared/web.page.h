#pragma once
// One laid-out web page: litehtml's document over our container, with the
// user-agent style sheet, bounds that keep a hostile page's cost small, the
// page drawn from a scroll offset into a canvas, and the link under a point.
// Main thread; the page owns its document and container and borrows the
// fonts, which outlive it.
#include <litehtml/litehtml.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.canvas.h"
#include "framework/pinwheel/platform/page/shared/page.container.h"
#include "framework/pinwheel/platform/page/shared/page.fonts.h"
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"
#include "framework/pinwheel/platform/page/shared/page.zoom.h"

namespace page {

// What a page may hold before it is refused. Tags are counted on the bytes
// before anything parses them: the parser's time grows with the square of
// the nesting (100,000 unclosed <div>s took half a minute). Nodes (elements
// and words of text) and element depth are counted on the parse before
// litehtml builds and lays out its own tree, whose passes recurse through
// the depth and cost by the node.
constexpr int kMaxPageTags = 25000;
constexpr int kMaxPageNodes = 30000;
constexpr int kMaxPageDepth = 256;

// The user-agent style sheet the engine starts from (its text).
struct Stylesheet {
  std::string text;
};

class WebPage {
 public:
  // `width` is the page's width; `view_height` the window it is seen in.
  WebPage(const Stylesheet& stylesheet, PageFonts* fonts, int width, int view_height);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // Parses and lays out UTF-8 HTML; false, with the reason, for a page past
  // the bounds above or holding tables past kMaxTableCells places
  // (layout/table/grid.as.html.h; nothing is laid out then).
  bool Load(const std::string& html, const std::string& address, std::string* reason);
  // The same for a page seen in a view `view_width` x `view_height`: laid
  // out at the width its viewport declares (page.viewport.h), read from the
  // parse that counts its nodes, in a window of the view's height at the
  // scale that shows that width across the view. Width() then says it.
  // Each <details> named in `details` is left open or closed as it says
  // (layout/details.folded.h).
  bool LoadInView(const std::string& html, const std::string& address, int view_width, int view_height,
                  std::string* reason, const std::vector<DetailsState>& details = {});
  bool Loaded() const { return m_document != nullptr; }
  // Lays the page out again (after pictures arrived).
  void Relayout();
  // The same, keeping the reader's place: returns how far down the text at
  // the top of the page rectangle `seen` moved (see page.blocks.h).
  int RelayoutKeeping(const PageBox& seen);

  int Width() const { return m_width; }  // the width it is laid out at
  // The laid-out page's width: at least the width it is laid out at, more
  // where its content (a wide table, a line of preformatted text) reaches
  // further right.
  int DocumentWidth() const;
  int Height() const;  // the laid-out page, at least the view's height
  // The colour the canvas is cleared to before the page is drawn: its
  // root's background, or its body's, or white.
  Color CanvasColor() const;
  // The page from `scroll_y` down drawn over the canvas (its colour first).
  void Draw(Canvas* canvas, int scroll_y) { Draw(canvas, ZoomPlace{1, 0, double(scroll_y)}); }
  // The page from the document point (x, y) drawn at the canvas's top left.
  void Draw(Canvas* canvas, int x, int y) { Draw(canvas, ZoomPlace{1, double(x), double(y)}); }
  // The page at a scale, its point (place.x, place.y) at the canvas's top
  // left, drawn afresh at that size (the canvas's colour first).
  void Draw(Canvas* canvas, const ZoomPlace& place);
  // The absolute address of the link at a point of the page (document
  // coordinates), or "".
  std::string LinkAt(int x, int y);
  // Opens or closes the <details> whose summary lies at a document point
  // and lays the page out again, saying which and how in `toggled` (when
  // given); false (nothing changes) when no summary lies there
  // (layout/details.folded.h).
  bool ToggleDetailsAt(int x, int y, DetailsState* toggled = nullptr);
  // The content box of the block holding text a double tap at a document
  // point means; false when there is none (see page.blocks.h).
  bool BlockAt(int x, int y, PageBox* box) const;

  PageContainer& Container() { return *m_container; }
  // The laid-out tree's root (null before a page is loaded), for what reads
  // the boxes the layout gave.
  litehtml::element::ptr Root() const { return m_document ? m_document->root() : nullptr; }

 protected:
  // The benchmark's page draws through a container of its own.
  WebPage(const Stylesheet& stylesheet, std::unique_ptr<PageContainer> container, int width, int view_height);

 private:
  // The document shown goes, and what was kept for it (page.siblings.h).
  void DropDocument();
  bool Parse(const std::string& html, const std::string& address, std::string* reason,
             const std::vector<DetailsState>& details = {});
  // Lays the document out at the page's width, and what the drawing reads
  // of the layout after it (layout/lines.at.invisible.breaks.h).
  void LayOut();

  litehtml::context m_context;
  std::unique_ptr<PageContainer> m_container;
  litehtml::document::ptr m_document;
  int m_width;
  bool m_words_may_break = false;
  int m_view_height;
};

// Counts the page's tags, then the parse's nodes and depth; false with the
// reason past the bounds. Within them, `viewport` (when given) is the
// content of the first `<meta name="viewport">` in the head, "" for none,
// and `mode` (when given) the mode its doctype lays it out in
// (layout/margins.quirks.and.empty.blocks.h).
enum class DocumentMode;
bool PageWithinBounds(const std::string& html, std::string* reason, std::string* viewport = nullptr,
                      DocumentMode* mode = nullptr);

// The width the page is laid out at in a view `device_width` pixels wide,
// as LoadInView reads it (a page past the bounds: the desktop width).
int ViewportWidth(const std::string& html, int device_width);

}  // namespace page
