#pragma once
// Blocks laid out with the margins browsers give them: in quirks mode the
// margin the user-agent style sheet gives the first block in the body or a
// table cell is dropped at the body's or cell's top (and a paragraph's at
// a cell's bottom), also when blocks with nothing before them and no
// border or padding lie between (a <center> or <div> opening the body or
// the cell); in every mode an empty paragraph or heading takes no room
// (its margins fold into its neighbours' as browsers fold them, which
// litehtml does not), and margins collapse through any number of levels
// (margins.through.levels.h). The page engine's thread; the element belongs to
// the document that asked for it.
#include <litehtml/litehtml.h>

#include <memory>
#include <string>

namespace page {

// The element litehtml makes for `tag` (a paragraph, heading, list,
// quotation or preformatted block) laying out its margins as above;
// nullptr for any other tag.
litehtml::element::ptr MarginedElement(const char* tag, const std::shared_ptr<litehtml::document>& document);

// The mode a page is laid out in, as HTML decides it from its doctype
// (the parser's own verdict misses the doctypes it should match by their
// start, such as HTML 4.0 Transitional's). Gumbo gives an identifier that
// is missing as "".
enum class DocumentMode { kNoQuirks, kLimitedQuirks, kQuirks };
DocumentMode ModeOfDoctype(bool has_doctype, const std::string& name, const std::string& public_id,
                           const std::string& system_id);

// Whether the element's page is laid out in quirks mode (PageContainer).
bool InQuirksMode(const litehtml::element& el);

// Whether the element's page is laid out with the line height quirk: in
// quirks or limited quirks mode.
bool InLineHeightQuirkMode(const litehtml::element& el);

}  // namespace page
