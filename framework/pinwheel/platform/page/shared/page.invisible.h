#pragma once
// Characters drawn as nothing that still let a line break: a zero width
// space, and a soft hyphen, which shows a hyphen only where the line breaks
// at it. The engine breaks lines only between the words it makes of a text,
// and makes words only at white space, so the parsed text is cut after each
// of them: the pieces lie side by side as one word does, and a line may
// break between them. The characters stay at the pieces' ends (the faces
// draw them as nothing: page.fonts.h), and a piece that ends in a soft
// hyphen is drawn with a hyphen when the line ends after it. The parse and
// the page engine's thread; the tree is the parse's, the elements the
// document's.
#include <gumbo.h>
#include <litehtml/litehtml.h>

namespace page {

// Cuts the parse's text after each zero width space and soft hyphen
// (script and style text aside). A cut that finds no memory is left undone.
void CutAtInvisibleBreaks(GumboNode* root);

// Makes each word of the laid-out tree that ends in a soft hyphen one that
// shows a hyphen when it ends its line (before the document is laid out).
void ShowSoftHyphensAtLineEnds(const litehtml::element::ptr& root);

}  // namespace page
