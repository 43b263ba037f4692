#include "framework/pinwheel/platform/page/shared/layout/presentational.attributes.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_body.h>
#include <litehtml/el_font.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/pinwheel/platform/page/shared/layout/details.folded.h"
#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"
#include "framework/pinwheel/platform/page/shared/layout/lines.at.br.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.and.undrawn.borders.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.quirks.and.empty.blocks.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.through.levels.h"
#include "framework/pinwheel/platform/page/shared/layout/missing.picture.alt.text.h"
#include "framework/pinwheel/platform/page/shared/layout/table/cell.aligned.h"

namespace page {

namespace {

// Lengths past this are read as this: the layout keeps its sizes in int.
constexpr double kMaxLength = 100000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool Is(const char* value, const char* word) { return value && strcasecmp(value, word) == 0; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(int r, int g, int b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r & 255, g & 255, b & 255);
  return text;
}

// The colour a CSS name stands for ("#RRGGBB" in litehtml's table of names).
const char* NamedColor(const std::string& name) {
  for (const litehtml::def_color* c = litehtml::g_def_colors; c->name; ++c)
    if (strcasecmp(c->name, name.c_str()) == 0 && c->rgb && c->rgb[0] == '#') return c->rgb;
  return nullptr;
}

const char* Attribute(const litehtml::element& el, const char* name) { return el.get_attr(name); }

bool TagIs(const litehtml::element& el, const char* tag) {
  const char* name = el.get_tagName();
  return name && strcasecmp(name, tag) == 0;
}

// The nearest ancestor with this tag (a cell's table, a link's body), or null.
litehtml::element::ptr Ancestor(const litehtml::element& el, const char* tag) {
  for (litehtml::element::ptr at = el.parent(); at; at = at->parent())
    if (TagIs(*at, tag)) return at;
  return nullptr;
}

// A table's border attribute: present and not zero (a value that does not
// read as a number counts as one pixel).
long TableBorder(const litehtml::element& table) {
  const char* border = Attribute(table, "border");
  if (!border) return 0;
  long width = 1;
  IntegerValue(border, long(kMaxLength), &width);
  return width;
}

class Hints {
 public:
  Hints(litehtml::element* el, litehtml::style* style) : m_el(el), m_style(style) {}
  void Add(const char* property, const std::string& value) {
    if (!value.empty()) m_style->add_property(property, value.c_str(), "", false, m_el);
  }
  void Color(const char* property, const char* attribute) {
    if (const char* value = Attribute(*m_el, attribute)) Add(property, ColorValue(value));
  }
  void Length(const char* property, const char* attribute, bool zero_is_none) {
    if (const char* value = Attribute(*m_el, attribute)) Add(property, LengthValue(value, zero_is_none));
  }

 private:
  litehtml::element* m_el;
  litehtml::style* m_style;
};

// Where an align attribute puts the text within its element.
const char* TextAlign(const char* align) {
  if (Is(align, "left")) return "left";
  if (Is(align, "right")) return "right";
  if (Is(align, "center") || Is(align, "middle")) return "center";
  if (Is(align, "justify")) return "justify";
  return nullptr;
}

// How an element aligns the blocks within it: <center> centres them, and
// so does the align attribute of these elements, or puts them left or
// right; null for an element that does not.
const char* DescendantsAlign(const litehtml::element& el) {
  if (TagIs(el, "center")) return "center";
  static const char* const kTags[] = {"div", "caption", "thead", "tbody", "tfoot", "tr", "td", "th"};
  for (const char* tag : kTags) {
    if (!TagIs(el, tag)) continue;
    const char* align = TextAlign(Attribute(el, "align"));
    return align && std::strcmp(align, "justify") != 0 ? align : nullptr;
  }
  return nullptr;
}

// Whether the text around the element is aligned by markup: <center>, or
// the align attribute of a block, row or cell (the nearest table ends the
// search: its own text starts left).
bool TextAlignedByMarkup(const litehtml::element& el) {
  static const char* const kAligned[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6"};
  for (litehtml::element::ptr at = el.parent(); at; at = at->parent()) {
    if (TagIs(*at, "table")) return false;
    if (DescendantsAlign(*at)) return true;
    for (const char* tag : kAligned)
      if (TagIs(*at, tag) && TextAlign(Attribute(*at, "align"))) return true;
  }
  return false;
}

// A table is aligned by its own align attribute, else by the nearest
// element around it that aligns its descendants (<center>, <div
// align=center>, a cell's align): floated left or right, or centred
// between auto margins. Its text is not: browsers start it left whatever
// markup aligns the text around the table, and in quirks mode whatever
// the style around does, and set it there at the usual size, weight and
// line height too.
void AlignTable(const litehtml::element& table, Hints* hints) {
  if (InQuirksMode(table)) {
    for (const auto& [property, value] : {std::pair{"text-align", "left"},
                                          {"font-size", "medium"},
                                          {"font-weight", "normal"},
                                          {"font-style", "normal"},
                                          {"line-height", "normal"},
                                          {"white-space", "normal"}})
      hints->Add(property, value);
  } else if (TextAlignedByMarkup(table)) {
    hints->Add("text-align", "left");
  }
  const char* align = Attribute(table, "align");
  if (Is(align, "left") || Is(align, "right")) return hints->Add("float", Is(align, "left") ? "left" : "right");
  if (Is(align, "center")) {
    hints->Add("margin-left", "auto");
    hints->Add("margin-right", "auto");
    return;
  }
  for (litehtml::element::ptr at = table.parent(); at; at = at->parent()) {
    const char* around = DescendantsAlign(*at);
    if (!around) continue;
    if (std::strcmp(around, "left") != 0) hints->Add("margin-left", "auto");
    if (std::strcmp(around, "center") == 0) hints->Add("margin-right", "auto");
    return;
  }
}

void VerticalAlign(const litehtml::element& el, Hints* hints) {
  const char* valign = Attribute(el, "valign");
  for (const char* v : {"top", "middle", "bottom", "baseline"})
    if (Is(valign, v)) hints->Add("vertical-align", v);
}

// A body's colours, and its margins: marginwidth and marginheight both
// sides', leftmargin, rightmargin, topmargin and bottommargin one side's.
void MapBody(litehtml::element* body, Hints* hints) {
  hints->Color("background-color", "bgcolor");
  hints->Color("color", "text");
  const struct {
    const char* attribute;
    const char* sides[2];
  } margins[] = {{"marginwidth", {"margin-left", "margin-right"}},
                 {"marginheight", {"margin-top", "margin-bottom"}},
                 {"leftmargin", {"margin-left"}},
                 {"rightmargin", {"margin-right"}},
                 {"topmargin", {"margin-top"}},
                 {"bottommargin", {"margin-bottom"}}};
  for (const auto& m : margins) {
    long pixels = 0;
    const char* value = Attribute(*body, m.attribute);
    if (!value || !IntegerValue(value, long(kMaxLength), &pixels)) continue;
    for (const char* side : m.sides)
      if (side) hints->Add(side, std::to_string(pixels) + "px");
  }
}

// <font>: its size (1 to 7, or relative to 3 with a sign) at the sizes
// browsers give them, its face and its colour.
void MapFont(litehtml::element* font, Hints* hints) {
  if (const char* size = Attribute(*font, "size")) {
    if (const int n = FontSize(size)) {
      static const int kPixels[] = {10, 13, 16, 18, 24, 32, 48};
      hints->Add("font-size", std::to_string(kPixels[n - 1]) + "px");
    }
  }
  if (const char* face = Attribute(*font, "face"); face && *face) hints->Add("font-family", face);
  hints->Color("color", "color");
}

// <hr>: its width, its thickness (size: the line's height with its 1 px
// borders), where it stands (align) and a solid dark grey line for
// noshade, as browsers map them.
void MapRule(litehtml::element* rule, Hints* hints) {
  hints->Length("width", "width", true);
  const char* align = Attribute(*rule, "align");
  if (Is(align, "left")) {
    hints->Add("margin-left", "0");
    hints->Add("margin-right", "auto");
  } else if (Is(align, "right")) {
    hints->Add("margin-left", "auto");
    hints->Add("margin-right", "0");
  }
  long size = 0;
  if (const char* value = Attribute(*rule, "size"); value && IntegerValue(value, long(kMaxLength), &size)) {
    if (size <= 1) {
      hints->Add("border-bottom-width", "0");
    } else {
      hints->Add("height", std::to_string(size - 2) + "px");
    }
  }
  if (Attribute(*rule, "noshade") && !Attribute(*rule, "color")) {
    hints->Add("border-style", "solid");
    hints->Add("border-color", "darkgray");
    hints->Add("background-color", "darkgray");
  }
  if (const char* color = Attribute(*rule, "color")) {
    hints->Add("border-style", "solid");
    hints->Add("border-color", ColorValue(color));
    hints->Add("color", ColorValue(color));
    hints->Add("background-color", ColorValue(color));
  }
}

// A link takes the colour its body's link attribute gives. Nothing here
// marks a link visited, so the vlink colour has none to colour.
void MapAnchor(litehtml::element* anchor, Hints* hints) {
  if (!Attribute(*anchor, "href")) return;
  const litehtml::element::ptr body = Ancestor(*anchor, "body");
  if (!body) return;
  if (const char* link = Attribute(*body, "link")) hints->Add("color", ColorValue(link));
}

void MapTable(litehtml::element* table, Hints* hints) {
  hints->Color("background-color", "bgcolor");
  hints->Length("height", "height", true);
  if (Attribute(*table, "border")) hints->Add("border-width", std::to_string(TableBorder(*table)) + "px");
  AlignTable(*table, hints);
}

void MapRow(litehtml::element* row, Hints* hints) {
  hints->Color("background-color", "bgcolor");
  hints->Length("height", "height", false);
  if (const char* align = TextAlign(Attribute(*row, "align"))) hints->Add("text-align", align);
  VerticalAlign(*row, hints);
}

// A cell: its own colour, height and alignment, the padding its table's
// cellpadding gives every cell, and the inset border a table with a border
// gives its cells. Its spans were bounded in the parse (table/spans.h).
void MapCell(litehtml::element* cell, Hints* hints) {
  hints->Color("background-color", "bgcolor");
  hints->Length("height", "height", true);
  if (const char* align = TextAlign(Attribute(*cell, "align"))) hints->Add("text-align", align);
  VerticalAlign(*cell, hints);
  if (const litehtml::element::ptr table = Ancestor(*cell, "table")) {
    long padding = 0;
    if (const char* value = Attribute(*table, "cellpadding"); value && IntegerValue(value, long(kMaxLength), &padding))
      hints->Add("padding", std::to_string(padding) + "px");
    if (TableBorder(*table) > 0) {
      hints->Add("border-width", "1px");
      hints->Add("border-style", "inset");
      hints->Add("border-color", "gray");
    }
  }
}

// One of litehtml's elements that, once it has mapped its own attributes,
// maps the rest: `map` may replace what litehtml made of one.
template <class Element, void (*map)(litehtml::element*, Hints*)>
class Presented : public Element {
 public:
  explicit Presented(const std::shared_ptr<litehtml::document>& document) : Element(document) {}
  void parse_attributes() override {
    Element::parse_attributes();
    Hints hints(this, &this->m_style);
    map(this, &hints);
  }
};

// An anchor that holds nothing shown (<a name="x"></a>, as generated pages
// put before each heading) sets no line: browsers make no line of an empty
// inline element, where the engine would, keeping the margins around it
// apart. Laid out as none once its children are styled.
class Anchor : public Presented<litehtml::el_anchor, MapAnchor> {
 public:
  explicit Anchor(const std::shared_ptr<litehtml::document>& document) : Presented(document) {}
  void parse_styles(bool is_reparse) override {
    Presented::parse_styles(is_reparse);
    if (m_display == litehtml::display_inline && !ShowsInLine(*this)) m_display = litehtml::display_none;
  }
};

// A rule is all border: its margin below folds into the next block's
// margin above as margins.and.undrawn.borders.h folds them.
using Rule = Bordered<Presented<litehtml::html_tag, MapRule>>;

// A cell is moved down within its row once a layout (table/cell.aligned.h).
using Cell = AlignedCell<Bordered<Presented<litehtml::el_td, MapCell>>>;

}  // namespace

litehtml::element::ptr PresentedElement(const char* tag, const std::shared_ptr<litehtml::document>& document) {
  if (!tag) return nullptr;
  if (Is(tag, "br")) return LineBreakElement(document);
  if (Is(tag, "img")) return PictureElement(document);
  if (litehtml::element::ptr margined = MarginedElement(tag, document)) return margined;
  if (litehtml::element::ptr details = DetailsElement(tag, document)) return details;
  if (litehtml::element::ptr block = CollapsingBlock(tag, document)) return block;
  if (Is(tag, "body")) return MakePageElement<Collapsing<Presented<litehtml::el_body, MapBody>>>(document);
  if (Is(tag, "font")) return MakePageElement<Bordered<Presented<litehtml::el_font, MapFont>>>(document);
  if (Is(tag, "hr")) return MakePageElement<Rule>(document);
  if (Is(tag, "a")) return MakePageElement<Bordered<Anchor>>(document);
  if (Is(tag, "table"))
    return MakePageElement<Bordered<Presented<litehtml::el_table, MapTable>>>(document);
  if (Is(tag, "tr")) return MakePageElement<Bordered<Presented<litehtml::el_tr, MapRow>>>(document);
  if (Is(tag, "td") || Is(tag, "th")) return MakePageElement<Cell>(document);
  return nullptr;
}

std::string ColorValue(const std::string& value) {
  // HTML's rules for a legacy colour value.
  const std::string s = Trimmed(value);
  if (s.empty() || strcasecmp(s.c_str(), "transparent") == 0) return "";
  if (const char* named = NamedColor(s)) return ColorValue(named);
  if (s.size() == 4 && s[0] == '#' && HexDigit(s[1]) >= 0 && HexDigit(s[2]) >= 0 && HexDigit(s[3]) >= 0)
    return Hex(HexDigit(s[1]) * 17, HexDigit(s[2]) * 17, HexDigit(s[3]) * 17);
  // One character a code point, two for one past the 16-bit range (four
  // bytes of UTF-8); at most 128, the '#' dropped, and each that is not a
  // hex digit read as a zero.
  std::string digits;
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;  // inside a character
    digits += c >= 0xF0 ? "00" : std::string(1, c < 0x80 ? ch : 'x');
    if (digits.size() >= 128) break;
  }
  digits.resize(std::min<size_t>(digits.size(), 128));
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  for (char& c : digits)
    if (HexDigit(c) < 0) c = '0';
  while (digits.empty() || digits.size() % 3) digits += '0';
  size_t length = digits.size() / 3;
  std::string part[3];
  for (int i = 0; i < 3; ++i) part[i] = digits.substr(i * length, length);
  if (length > 8) {
    for (std::string& p : part) p = p.substr(length - 8);
    length = 8;
  }
  while (length > 2 && part[0][0] == '0' && part[1][0] == '0' && part[2][0] == '0') {
    for (std::string& p : part) p.erase(0, 1);
    --length;
  }
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    rgb[i] = 0;
    for (size_t k = 0; k < std::min<size_t>(length, 2); ++k) rgb[i] = rgb[i] * 16 + HexDigit(part[i][k]);
  }
  return Hex(rgb[0], rgb[1], rgb[2]);
}

int FontSize(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && IsSpace(value[i])) ++i;
  const char sign = i < value.size() && (value[i] == '+' || value[i] == '-') ? value[i++] : 0;
  if (i == value.size() || !IsDigit(value[i])) return 0;
  long n = 0;
  for (; i < value.size() && IsDigit(value[i]); ++i) n = std::min(100L, n * 10 + (value[i] - '0'));
  if (sign == '+') n = 3 + n;
  if (sign == '-') n = 3 - n;
  return int(std::clamp(n, 1L, 7L));
}

bool IntegerValue(const std::string& value, long most, long* out) {
  size_t i = 0;
  while (i < value.size() && IsSpace(value[i])) ++i;
  if (i < value.size() && value[i] == '+') ++i;
  if (i == value.size() || !IsDigit(value[i])) return false;
  long n = 0;
  for (; i < value.size() && IsDigit(value[i]); ++i) n = std::min(most, n * 10 + (value[i] - '0'));
  *out = n;
  return true;
}

std::string LengthValue(const std::string& value, bool zero_is_none) {
  // HTML's rules for a dimension value: digits, a fraction, then '%' or
  // anything (pixels).
  size_t i = 0;
  while (i < value.size() && IsSpace(value[i])) ++i;
  if (i == value.size() || !IsDigit(value[i])) return "";
  double n = 0;
  for (; i < value.size() && IsDigit(value[i]); ++i) n = std::min(kMaxLength, n * 10 + (value[i] - '0'));
  if (i + 1 < value.size() && value[i] == '.' && IsDigit(value[i + 1])) {
    double place = 0.1;
    for (++i; i < value.size() && IsDigit(value[i]); ++i, place /= 10) n += (value[i] - '0') * place;
  }
  n = std::min(n, kMaxLength);
  if (zero_is_none && n == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%g%s", n, i < value.size() && value[i] == '%' ? "%" : "px");
  return text;
}

}  // namespace page
