#pragma once
// Characters drawn as nothing that still let a line break: a zero width
// space, and a soft hyphen, which shows a hyphen only where the line breaks
// at it. The engine breaks lines only between the words it makes of a text,
// and makes words only at white space, so the parsed text is cut after each
// of them: the pieces lie side by side as one word does, and a line may
// break between them. The characters stay at the pieces' ends (the faces
// draw them as nothing: page.fonts.h), and a piece that ends in a soft
// hyphen is drawn with a hyphen when the line ends after it. The text is
// read once however many pieces it makes, so the page's bounds can count
// the pieces on the parse before any cut (web.page.h). The parse and the
// page engine's thread; the tree is the parse's, the elements the
// document's.
#include <gumbo.h>
#include <litehtml/litehtml.h>

#include <cstddef>

namespace page {

// Cuts the parse's text after each zero width space and soft hyphen
// (script and style text aside). A cut that finds no memory is left undone.
void CutAtInvisibleBreaks(GumboNode* root);

// Whether CutAtInvisibleBreaks cuts this node of the parse: text outside
// script, style, title and textarea.
bool CutAtInvisibleBreaksHere(const GumboNode* node);

// Where the piece of `text` that starts at `from` ends as the cut makes
// it: just past the first zero width space or soft hyphen at or after
// `from`, when text follows it; npos when the rest is one piece. Reads
// only up to there, so a text walked piece by piece is read once.
size_t InvisibleBreakAfter(const char* text, size_t from);

// Makes each word of the laid-out tree that ends in a soft hyphen one that
// shows a hyphen when it ends its line (before the document is laid out).
void ShowSoftHyphensAtLineEnds(const litehtml::element::ptr& root);

// Works out, after each layout of the tree, which of those words end their
// line: in one walk, so a draw tests each at no more cost than a space.
void SettleSoftHyphens(const litehtml::element::ptr& root);

}  // namespace page
