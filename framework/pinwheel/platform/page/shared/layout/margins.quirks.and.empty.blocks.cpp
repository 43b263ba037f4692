/*
 * Makes paragraph, heading, list, quotation and preformatted elements whose margins follow browser
 * quirks, and works out a page's mode from its doctype. MarginedElement looks a tag up in a table
 * and hands the entry to the element, which keeps it for its lifetime. Styling decides whether the
 * block is empty and so folded out of layout; when margins are worked out, OwnMargins may zero the
 * style sheet's own margin at the edge of the body or a table cell. That step runs only when the
 * page container reports quirks mode.
 */
#include "framework/pinwheel/platform/page/shared/layout/margins.quirks.and.empty.blocks.h"

#include <litehtml/el_para.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.of.empty.blocks.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.through.levels.h"
#include "framework/pinwheel/platform/page/shared/page.container.h"

namespace page {

namespace {

using litehtml::element;

// The tags whose margins the user-agent style sheet (data/app/page.css)
// sets, with its top margin, and whether a cell drops the bottom one too.
struct UserAgentMargin {
  const char* tag;
  // Compared as text with the computed style value, so it has to be spelled as the style sheet
  // spells it: "1.0em" would not match "1em". The bottom margin is compared with this same string.
  const char* top;
  bool bottom;
};
constexpr UserAgentMargin kMargins[] = {
    {"p", "1em", true},           {"h1", "0.67em", false}, {"h2", "0.83em", false},  {"h3", "1em", false},
    {"h4", "1.33em", false},      {"h5", "1.67em", false}, {"h6", "2.33em", false},  {"ul", "1em", false},
    {"ol", "1em", false},         {"dl", "1em", false},    {"dir", "1em", false},    {"menu", "1em", false},
    {"blockquote", "1em", false}, {"pre", "1em", true},    {"listing", "1em", true}, {"xmp", "1em", true},
    {"plaintext", "1em", true},
};

// Ignores case, and gives nullptr for a null or unlisted tag. The result points into the constant
// table, so it stays valid for the whole run and nobody frees it.
const UserAgentMargin* MarginOf(const char* tag) {
  for (const UserAgentMargin& m : kMargins)
    if (tag && strcasecmp(tag, m.tag) == 0) return &m;
  return nullptr;
}

bool TagIs(const element& el, const char* tag) {
  const char* name = el.get_tagName();
  return name && strcasecmp(name, tag) == 0;
}

// Whether nothing of the block is drawn: no child set on the page, and no
// height or padding of its own.
bool Empty(const litehtml::html_tag& el, const litehtml::css_length& padding_top,
           const litehtml::css_length& padding_bottom) {
  // One child that shows settles the matter, so the loop stops there.
  bool shown = false;
  for (size_t i = 0, n = el.get_children_count(); i < n && !shown; ++i)
    if (const element::ptr child = el.get_child(int(i))) shown = ShowsInLine(*child);
  // A height set to any length, even 0, is not predefined and keeps the block from counting as
  // empty; only a keyword such as auto lets it pass.
  return !shown && el.get_css_height().is_predefined() && padding_top.val() == 0 && padding_bottom.val() == 0;
}

// Whether the element's top (or bottom) margin lies at the top (bottom)
// edge of the body or a table cell: it and each block up to there the
// first (last) of its parent's flow, with no border or padding between;
// `cell` tells which.
bool AtQuirkEdge(const element& el, bool top, bool* cell) {
  // Climbs one level at a time. For a paragraph in a center in a td, the center's first shown
  // child must be the paragraph and the td's first must be the center; then `cell` is true and so
  // is the answer.
  const element* at = &el;
  for (element::ptr parent = el.parent(); parent; parent = parent->parent()) {
    // Compared by identity. A parent with nothing in its flow gives null, which never equals `at`,
    // so the climb ends here too.
    if (EdgeInFlow(*parent, top).get() != at) return false;
    *cell = TagIs(*parent, "td") || TagIs(*parent, "th");
    // Tested before the border and padding below, so the body's or cell's own padding does not
    // stop the margin being dropped; only that of the blocks between does.
    if (*cell || TagIs(*parent, "body")) return true;
    if (parent->is_inline_box()) return false;
    const int between =
        top ? parent->border_top() + parent->padding_top() : parent->border_bottom() + parent->padding_bottom();
    if (between != 0) return false;
    at = parent.get();
  }
  return false;
}

template <class Element>
class Margined : public Collapsing<Element>, public FoldedBlock {
 public:
  // `margin` must not be null: OwnMargins reads it unchecked. MarginedElement returns before
  // construction when the tag has no entry.
  Margined(const std::shared_ptr<litehtml::document>& document, const UserAgentMargin* margin)
      : Collapsing<Element>(document), m_margin(margin) {}
  // An empty block is laid out as none: its margins then fold into its
  // neighbours' (the children are styled by then).
  void parse_styles(bool is_reparse) override {
    // Has to run first: it fills in the padding that Empty reads, and it would overwrite the
    // display set below.
    Collapsing<Element>::parse_styles(is_reparse);
    // Worked out afresh at each parse, so a reparse can fold a block or bring it back.
    m_folded = Empty(*this, this->m_css_padding.top, this->m_css_padding.bottom);
    if (!m_folded) return;
    this->m_display = litehtml::display_none;
    const std::shared_ptr<litehtml::document> document = this->get_document();
    if (auto* container = document ? dynamic_cast<PageContainer*>(document->container()) : nullptr)
      container->NoteFoldedBlock();
  }

  bool Folded() const override { return m_folded; }
  int FoldedMargin(int parent_width) override {
    // Brings the margins up to date for this width before they are read, as percentages depend on
    // it.
    this->calc_outlines(parent_width);
    // The top and bottom margins of an empty block collapse into one, the larger: 16 and 10 give
    // 16, not 26. Two negative ones give 0.
    const int margin = std::max(this->m_margins.top, this->m_margins.bottom);
    return margin > 0 ? margin : 0;
  }

 protected:
  void OwnMargins() override {
    // TakeInMargins calls this before it looks at the first child, so a top margin zeroed here can
    // still be raised by the child's.
    if (!InQuirksMode(*this)) return;
    // Only the style sheet's own margin is dropped: one the page gives stays.
    bool cell = false;
    // Asked for without inheritance, so a parent's margin is not mistaken for this block's.
    const char* top = this->get_style_property("margin-top", false, "");
    if (top && std::strcmp(top, m_margin->top) == 0 && AtQuirkEdge(*this, true, &cell)) this->m_margins.top = 0;
    const char* bottom = this->get_style_property("margin-bottom", false, "");
    // Unlike the top, the bottom needs a cell and not just the body. `cell` may hold the top
    // search's answer until AtQuirkEdge sets it again, so it is read last.
    if (m_margin->bottom && bottom && std::strcmp(bottom, m_margin->top) == 0 && AtQuirkEdge(*this, false, &cell) &&
        cell)
      this->m_margins.bottom = 0;
  }

 private:
  const UserAgentMargin* m_margin;
  bool m_folded = false;
};

// Ignores case. A string shorter than the prefix does not match, as its terminator differs from
// the prefix's next character.
bool StartsWith(const std::string& s, const char* prefix) {
  return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The public identifiers that start a doctype of a quirks-mode page.
constexpr const char* kQuirksPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};

}  // namespace

DocumentMode ModeOfDoctype(bool has_doctype, const std::string& name, const std::string& public_id,
                           const std::string& system_id) {
  // The first test that matches decides, so the order matters from here down.
  if (!has_doctype || strcasecmp(name.c_str(), "html") != 0) return DocumentMode::kQuirks;
  // These are matched whole, not by their start: "HTML" as a prefix would take in longer
  // identifiers.
  for (const char* exact : {"-//W3O//DTD W3 HTML Strict 3.0//EN//", "-/W3C/DTD HTML 4.0 Transitional/EN", "HTML"})
    if (strcasecmp(public_id.c_str(), exact) == 0) return DocumentMode::kQuirks;
  // This system identifier means quirks whatever the public one says.
  if (strcasecmp(system_id.c_str(), "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") == 0)
    return DocumentMode::kQuirks;
  // The 4.0 Transitional prefix does not catch 4.01, since a space follows "4.0" in it; 4.01 is
  // left for the test below.
  for (const char* prefix : kQuirksPrefixes)
    if (StartsWith(public_id, prefix)) return DocumentMode::kQuirks;
  const bool html401 = StartsWith(public_id, "-//W3C//DTD HTML 4.01 Frameset//") ||
                       StartsWith(public_id, "-//W3C//DTD HTML 4.01 Transitional//");
  // Only for these two does the system identifier's presence choose the mode: 4.01 Transitional
  // without one is quirks, with one limited quirks.
  if (html401) return system_id.empty() ? DocumentMode::kQuirks : DocumentMode::kLimitedQuirks;
  if (StartsWith(public_id, "-//W3C//DTD XHTML 1.0 Frameset//") ||
      StartsWith(public_id, "-//W3C//DTD XHTML 1.0 Transitional//"))
    return DocumentMode::kLimitedQuirks;
  return DocumentMode::kNoQuirks;
}

namespace {

// Null when the document is gone or its container is of another kind; both mode queries then
// answer false, as for a page without quirks.
const PageContainer* ContainerOf(const litehtml::element& el) {
  const std::shared_ptr<litehtml::document> document = el.get_document();
  return document ? dynamic_cast<const PageContainer*>(document->container()) : nullptr;
}

}  // namespace

bool InQuirksMode(const litehtml::element& el) {
  const PageContainer* container = ContainerOf(el);
  return container && container->Quirks();
}

bool InLineHeightQuirkMode(const litehtml::element& el) {
  const PageContainer* container = ContainerOf(el);
  return container && container->LineHeightQuirk();
}

litehtml::element::ptr MarginedElement(const char* tag, const std::shared_ptr<litehtml::document>& document) {
  const UserAgentMargin* margin = MarginOf(tag);
  if (!margin) return nullptr;
  // The table's own lower-case spelling is compared, so "P" gets here as "p". Paragraphs are built
  // on litehtml's paragraph class to keep its handling; the other tags use the general one.
  if (std::strcmp(margin->tag, "p") == 0) return MakePageElement<Margined<litehtml::el_para>>(document, margin);
  return MakePageElement<Margined<litehtml::html_tag>>(document, margin);
}

}  // namespace page
