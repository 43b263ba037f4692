// Pages laid out and drawn from markup written for the case: pictures at
// their own size or the size the page gives, the room a sized box keeps
// without its picture, CSS backgrounds, tables with their header, footer,
// caption and spanning cells, and words set smaller than they were laid out
// keeping the spaces between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/shared/page.target.h"
#include "framework/pinwheel/platform/page/shared/page.viewport.h"
#include "framework/pinwheel/platform/page/test/page.fixture.h"

namespace {

const char kAddress[] = "http://127.0.0.1/a/page.html";

// A solid red picture.
page::Picture Red(int width, int height) {
  page::Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
  for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = p.rgba[i + 3] = 255;
  return p;
}

// The smallest box holding every pixel of exactly this colour (empty when none).
page::Rect BoxOf(const page::Canvas& canvas, page::Color color) {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const uint8_t* p = canvas.Pixels().data() + (size_t(y) * canvas.width() + x) * 4;
      if (p[0] == color.r && p[1] == color.g && p[2] == color.b) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
  return right < 0 ? page::Rect{} : page::Rect{left, top, right - left + 1, bottom - top + 1};
}

page::Rect RedBox(const page::Canvas& canvas) { return BoxOf(canvas, page::Color{255, 0, 0, 255}); }

class PageLayout : public ::testing::Test {
 protected:
  // The page laid out in a view `view_height` high (Height() is the page's
  // own when it is 1).
  std::unique_ptr<page::WebPage> Load(const std::string& html, int view_height = 1) {
    auto web = std::make_unique<page::WebPage>(pagetest::TheStylesheet(), &fonts, pagetest::kWidth, view_height);
    std::string reason;
    EXPECT_TRUE(web->Load(html, kAddress, &reason)) << reason;
    return web;
  }
  page::Canvas Draw(page::WebPage& web) {
    page::Canvas canvas(pagetest::kWidth, pagetest::kViewHeight);
    web.Draw(&canvas, 0);
    return canvas;
  }
  page::PageFonts fonts{QM_PAGE_FONT_DIR};
};

TEST_F(PageLayout, PicturesAreDrawnAtTheirSizeOrThePagesAndSizedBoxesKeepTheirRoom) {
  const struct {
    const char* img;    // the <img> tag's attributes
    bool arrives;       // the 40 x 20 picture is handed to the page
    int width, height;  // of the red box drawn (0 x 0: nothing)
    int room;           // the page is at least this high
  } cases[] = {
      {"src=\"p.png\"", true, 40, 20, 20},
      {"src=\"p.png\" width=\"100\" height=\"30\"", true, 100, 30, 30},
      {"src=\"p.png\" width=\"80\"", true, 80, 40, 40},
      {"src=\"p.png\" style=\"height: 60px\"", true, 120, 60, 60},
      {"src=\"/a/p.png#frag\" width=\"100\" height=\"30\"", true, 100, 30, 30},
      // Still loading, failed, or of a format nobody reads: the sized box
      // keeps its room all the same.
      {"src=\"p.png\" width=\"100\" height=\"90\"", false, 0, 0, 90},
      {"src=\"missing.png\" width=\"100\" height=\"90\"", true, 0, 0, 90},
  };
  for (const auto& c : cases) {
    const std::string html = std::string("<body style=\"margin: 0\"><img ") + c.img + "></body>";
    auto web = Load(html);
    EXPECT_EQ(web->Container().WantedPictures().size(), 1u) << c.img;
    if (c.arrives) {
      web->Container().AddPicture("http://127.0.0.1/a/p.png", Red(40, 20));
      web->Relayout();
    }
    const page::Rect box = RedBox(Draw(*web));
    EXPECT_EQ(box.x, 0) << c.img;
    EXPECT_EQ(box.width, c.width) << c.img;
    EXPECT_EQ(box.height, c.height) << c.img;
    EXPECT_GE(web->Height(), c.room) << c.img;
    EXPECT_LT(web->Height(), c.room + 24) << c.img;
  }
}

TEST_F(PageLayout, APictureAnswerIsCentredAndFittedToTheWidth) {
  const struct {
    int width, height;  // of the picture
    page::Rect drawn;
  } cases[] = {
      {100, 50, {110, 0, 100, 50}},
      {640, 320, {0, 0, 320, 160}},
      {320, 1000, {0, 0, 320, 1000}},
  };
  const std::string address = "http://127.0.0.1/a/picture.png";
  for (const auto& c : cases) {
    auto web = Load(page::PicturePage(address));
    web->Container().AddPicture(address, Red(c.width, c.height));
    web->Relayout();
    const page::Rect box = RedBox(Draw(*web));
    EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, std::min(box.height, pagetest::kViewHeight)}),
              (std::vector<int>{c.drawn.x, c.drawn.y, c.drawn.width, std::min(c.drawn.height, pagetest::kViewHeight)}))
        << c.width << " x " << c.height;
  }
}

TEST_F(PageLayout, APictureThatArrivesAfterThePageWasDrawnIsDrawnNext) {
  // The page is shown before its pictures come; the draws before them must
  // not leave the picture's box empty for good.
  auto web = Load("<body style=\"margin: 0\"><img src=\"p.png\" width=\"50\" height=\"30\"></body>");
  EXPECT_TRUE(RedBox(Draw(*web)).Empty());
  web->Container().AddPicture("http://127.0.0.1/a/p.png", Red(40, 20));
  web->Relayout();
  const page::Rect box = RedBox(Draw(*web));
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{0, 0, 50, 30}));
}

TEST_F(PageLayout, AFrameAndTheRawTextInsideItTakeNoRoom) {
  // HTML ignores the "/>": all that follows is the frame's text, never shown.
  const int alone = Load("<p>before</p>")->Height();
  EXPECT_EQ(Load("<p>before</p><iframe src=\"x.html\" width=\"300\" height=\"200\"/><p>after</p>")->Height(), alone);
}

TEST_F(PageLayout, BackgroundPicturesAreTiledFromTheBoxTheyBelongTo) {
  auto web = Load(
      "<body style=\"margin: 0\"><div style=\"height: 50px\"></div>"
      "<div style=\"margin-left: 30px; height: 40px; background: url(p.png) repeat-x\"></div></body>");
  web->Container().AddPicture("http://127.0.0.1/a/p.png", Red(40, 20));
  web->Relayout();
  const page::Rect box = RedBox(Draw(*web));
  EXPECT_EQ(box.x, 30);
  EXPECT_EQ(box.y, 50);
  EXPECT_EQ(box.width, pagetest::kWidth - 30);
  EXPECT_EQ(box.height, 20);
}

// The root's own colour is drawn; a white one, the canvas's already, is
// passed over and what the page draws on it still shows.
TEST_F(PageLayout, TheRootsBackgroundIsDrawnUnlessItIsTheCanvassWhite) {
  const page::Rect red = RedBox(Draw(*Load(
      "<html style=\"background: #f00\"><body style=\"margin: 0\"><div style=\"height: 100px\"></div></body></html>",
      pagetest::kViewHeight)));
  EXPECT_EQ(red.x, 0);
  EXPECT_EQ(red.y, 0);
  EXPECT_EQ(red.width, pagetest::kWidth);
  EXPECT_GE(red.height, 100);
  const page::Rect blue = BoxOf(
      Draw(*Load(
          "<html style=\"background: #fff\"><body style=\"margin: 0\">"
          "<div style=\"height: 30px\"></div><div style=\"height: 40px; background: #00f\"></div></body></html>")),
      page::Color{0, 0, 255, 255});
  EXPECT_EQ(blue.y, 30);
  EXPECT_EQ(blue.height, 40);
}

TEST_F(PageLayout, TablesLayTheirCaptionHeaderBodyAndFooterRowsInOrderWhateverTheSourceOrder) {
  // Each part of the table painted a colour of its own, found again on the
  // drawn page.
  const std::string caption = "<caption style=\"background: #f00\">The caption</caption>";
  const std::string head =
      "<thead><tr><th style=\"background: #0f0\">One</th><th style=\"background: #00f\">Two</th></tr></thead>";
  const std::string rows =
      "<tr><td style=\"background: #ff0\">a</td><td>b</td></tr>"
      "<tr><td colspan=\"2\" style=\"background: #f0f\">both columns</td></tr>"
      "<tr><td rowspan=\"2\" style=\"background: #0ff\">two rows</td><td>c</td></tr><tr><td>d</td></tr>";
  const std::string body = "<tbody>" + rows + "</tbody>";
  const std::string foot = "<tfoot><tr><td style=\"background: #800\">foot</td><td>e</td></tr></tfoot>";
  const struct {
    const char* order;
    std::string table;  // the table's content
  } cases[] = {
      {"as drawn", caption + head + body + foot},
      // The header and footer are drawn first and last wherever they stand.
      {"footer before the body", caption + head + foot + body},
      {"footer first, header last", foot + caption + body + head},
      {"footer before bare rows", caption + head + foot + rows},
      {"footer between two bodies", caption + head + "<tbody>" + rows.substr(0, rows.find("<tr><td colspan")) +
                                        "</tbody>" + foot + "<tbody>" + rows.substr(rows.find("<tr><td colspan")) +
                                        "</tbody>"},
      {"a nested table's footer", "<tr><td><table>" + caption + head + foot + body + "</table></td></tr>"},
  };
  for (const auto& c : cases) {
    auto web = Load("<table>" + c.table + "</table>", pagetest::kViewHeight);
    const page::Canvas canvas = Draw(*web);
    const page::Rect caption = BoxOf(canvas, {255, 0, 0, 255}), one = BoxOf(canvas, {0, 255, 0, 255}),
                     two = BoxOf(canvas, {0, 0, 255, 255}), body = BoxOf(canvas, {255, 255, 0, 255}),
                     both = BoxOf(canvas, {255, 0, 255, 255}), tall = BoxOf(canvas, {0, 255, 255, 255}),
                     foot = BoxOf(canvas, {136, 0, 0, 255});
    for (const page::Rect& r : {caption, one, two, body, both, tall, foot}) ASSERT_FALSE(r.Empty()) << c.order;
    EXPECT_LE(caption.bottom(), one.y) << c.order;
    // The header cells side by side on one row, above the body.
    EXPECT_EQ(one.y, two.y) << c.order;
    EXPECT_GE(two.x, one.right()) << c.order;
    EXPECT_GE(body.y, one.bottom()) << c.order;
    EXPECT_EQ(body.x, one.x) << c.order;
    // The spanning cells cover two columns, and two rows.
    EXPECT_EQ(both.x, one.x) << c.order;
    EXPECT_GE(both.right(), two.right()) << c.order;
    EXPECT_GT(tall.height, both.height * 3 / 2) << c.order;
    // The footer last.
    EXPECT_GE(foot.y, tall.bottom()) << c.order;
    EXPECT_EQ(foot.x, one.x) << c.order;
  }
}

// What a box found on the drawn page must be: a field of kAny is not
// checked, and an empty box is wanted when every field is kAny.
constexpr int kAny = -1;
struct Want {
  int x = kAny, y = kAny, width = kAny, height = kAny;
};

void ExpectBox(const page::Rect& box, const Want& want, const char* what, const char* name) {
  if (want.x == kAny && want.y == kAny && want.width == kAny && want.height == kAny) {
    EXPECT_TRUE(box.Empty()) << name << ": no " << what << " box is wanted";
    return;
  }
  ASSERT_FALSE(box.Empty()) << name << ": no " << what << " box";
  const int got[] = {box.x, box.y, box.width, box.height};
  const int wanted[] = {want.x, want.y, want.width, want.height};
  const char* field[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i)
    if (wanted[i] != kAny) EXPECT_EQ(got[i], wanted[i]) << name << ": the " << what << " box's " << field[i];
}

// Tables of older pages, sized, coloured and aligned by their attributes as
// HTML's rendering rules map them, on a 320 px page without margins: each
// page paints its table (or a cell) red, and holds a blue 10 x 10 marker,
// in a line of its own (where the text of its block goes) or a block.
TEST_F(PageLayout, TablesTakeThePresentationalAttributesOfOlderPages) {
  const std::string in_line =
      "<span style=\"display: inline-block; width: 10px; height: 10px; background: #00f\"></span>";
  const std::string block = "<div style=\"width: 10px; height: 10px; background: #00f\"></div>";
  const std::string bare = " cellspacing=0 cellpadding=0";  // the table's own spacing and padding none
  const struct {
    const char* name;
    std::string html;
    Want red, blue;
  } cases[] = {
      // align centres the table and leaves its text where it was. The cell
      // is as high as its marker (a line holding no words of its block takes
      // no height of the block's own in quirks mode), so the red shows right
      // of it only.
      {"align=center centres the table, not its text",
       "<table align=center width=200 bgcolor=#ff0000" + bare + "><tr><td>" + in_line + "</td></tr></table>",
       {70, 0, 190, 10},
       {60, 0, 10, 10}},
      {"align=CENTER, in capitals",
       "<table align=CENTER width=200 bgcolor=#ff0000" + bare + "><tr><td>" + in_line + "</td></tr></table>",
       {70, 0, 190, 10},
       {60, 0, 10, 10}},
      {"align=left floats the table left of what follows",
       "<table align=left width=100 height=50 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table><div>" + in_line +
           "</div>",
       {0, 0, 100, 50},
       {100, kAny, 10, 10}},
      {"align=right floats the table right of what follows",
       "<table align=right width=100 height=50 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table><div>" + in_line +
           "</div>",
       {220, 0, 100, 50},
       {0, kAny, 10, 10}},
      // <center> and the align of a div or cell centre the tables in them.
      {"a table in <center>",
       "<center><table width=100 height=20 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table></center>",
       {110, 0, 100, 20},
       {}},
      {"a table in <div align=center>",
       "<div align=center><table width=100 height=20 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table></div>",
       {110, 0, 100, 20},
       {}},
      {"a table in <td align=right>",
       "<table width=320" + bare +
           "><tr><td align=right><table width=100 height=20 "
           "bgcolor=#ff0000" +
           bare + "><tr><td></td></tr></table></td></tr></table>",
       {220, 0, 100, 20},
       {}},
      {"the nearest align wins: left in <center>",
       "<center><div align=left><table width=100 height=20 "
       "bgcolor=#ff0000" +
           bare + "><tr><td></td></tr></table></div></center>",
       {0, 0, 100, 20},
       {}},
      {"justify aligns no table: the <center> around does",
       "<center><div align=justify><table width=100 height=20 "
       "bgcolor=#ff0000" +
           bare + "><tr><td></td></tr></table></div></center>",
       {110, 0, 100, 20},
       {}},
      {"a table's own align wins over its <center>",
       "<center><table align=left width=100 height=20 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table></center>",
       {0, 0, 100, 20},
       {}},
      // Spacing, padding and borders.
      {"cellpadding pads every cell; cellspacing spaces them",
       "<table cellpadding=10 cellspacing=5><tr><td bgcolor=#ff0000>" + block + "</td></tr></table>",
       {5, 5, 30, 30},
       {15, 15, 10, 10}},
      {"cellpadding is its own table's, not a nested one's",
       "<table cellpadding=10 cellspacing=0><tr><td><table" + bare + "><tr><td>" + block +
           "</td></tr></table></td></tr></table>",
       {},
       {10, 10, 10, 10}},
      {"border=3 borders the table, its cells by 1 px",
       "<table border=3" + bare + "><tr><td>" + block + "</td></tr></table>",
       {},
       {4, 4, 10, 10}},
      {"border=0: no borders, the cells' neither",
       "<table border=0" + bare + "><tr><td>" + block + "</td></tr></table>",
       {},
       {0, 0, 10, 10}},
      {"a border that is no number is 1 px",
       "<table border=yes" + bare + "><tr><td>" + block + "</td></tr></table>",
       {},
       {2, 2, 10, 10}},
      // Sizes.
      {"a cell's width and height",
       "<table" + bare + "><tr><td width=100 height=50 bgcolor=#ff0000></td></tr></table>",
       {0, 0, 100, 50},
       {}},
      {"a row's height",
       "<table" + bare + "><tr height=40 bgcolor=#ff0000><td width=30></td></tr></table>",
       {0, 0, 30, 40},
       {}},
      {"a table's width and height",
       "<table width=60 height=80 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table>",
       {0, 0, 60, 80},
       {}},
      {"a table's width in per cent",
       "<table width=\"50%\" height=10 bgcolor=#ff0000" + bare + "><tr><td></td></tr></table>",
       {0, 0, 160, 10},
       {}},
      // Vertical alignment in the cell.
      {"valign=bottom",
       "<table" + bare + "><tr><td height=100 valign=bottom>" + block + "</td></tr></table>",
       {},
       {0, 90, 10, 10}},
      {"valign=TOP, in capitals",
       "<table" + bare + "><tr><td height=100 valign=TOP>" + block + "</td></tr></table>",
       {},
       {0, 0, 10, 10}},
      {"valign on a row",
       "<table" + bare + "><tr valign=bottom><td height=100>" + block + "</td></tr></table>",
       {},
       {0, 90, 10, 10}},
      {"valign on a row group",
       "<table" + bare + "><tbody valign=top><tr><td height=100>" + block + "</td></tr></tbody></table>",
       {},
       {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    auto web = Load("<body style=\"margin: 0\">" + c.html + "</body>", pagetest::kViewHeight);
    const page::Canvas canvas = Draw(*web);
    ExpectBox(RedBox(canvas), c.red, "red", c.name);
    ExpectBox(BoxOf(canvas, {0, 0, 255, 255}), c.blue, "blue", c.name);
  }
}

// The colour of the canvas pixel at (x, y).
page::Color PixelAt(const page::Canvas& canvas, int x, int y) {
  const uint8_t* p = canvas.Pixels().data() + (size_t(y) * canvas.width() + x) * 4;
  return page::Color{p[0], p[1], p[2], p[3]};
}

int CountOf(const page::Canvas& canvas, page::Color color) {
  int n = 0;
  for (size_t i = 0; i < canvas.Pixels().size(); i += 4)
    n += canvas.Pixels()[i] == color.r && canvas.Pixels()[i + 1] == color.g && canvas.Pixels()[i + 2] == color.b;
  return n;
}

bool Same(page::Color a, page::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A body's bgcolor, text and link colours, in the legacy forms older pages
// wrote them; the canvas takes the root's background, or the body's when
// the root has none, up to every edge of the view (below a short page,
// right of its layout width). The page's own style sheets and the root's
// background win over the attributes, which win over the user-agent sheet.
TEST_F(PageLayout, TheBodysColoursAndTheCanvasTakeThePagesBackground) {
  const page::Color brown{0x8b, 0x77, 0x65, 255}, green{0, 255, 0, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255},
      white{255, 255, 255, 255}, ua_link{0, 0, 0xee, 255};
  // Two big lines, whose letters' stems are drawn in their colour alone.
  const std::string lines =
      "<p style=\"font-size: 60px\">IH</p><p style=\"font-size: 60px\"><a href=\"a.html\">IH</a></p>";
  const struct {
    const char* name;
    std::string html;
    page::Color canvas, text, link;
  } cases[] = {
      {"bgcolor, text and link",
       "<body bgcolor=\"#8b7765\" text=\"#00ff00\" link=\"#ff0000\" vlink=\"#0000ff\">" + lines, brown, green, red},
      {"legacy forms: no '#', a name, three digits", "<body bgcolor=\"8b7765\" text=\"lime\" link=\"#f00\">" + lines,
       brown, green, red},
      {"no attributes: white, black, the usual blue", "<body>" + lines, white, {0, 0, 0, 255}, ua_link},
      {"the page's style sheet wins",
       "<style>body { background: #00f } a { color: #00ff00 }</style>"
       "<body bgcolor=\"#8b7765\" link=\"#ff0000\">" +
           lines,
       blue,
       {0, 0, 0, 255},
       green},
      {"the root's background is the canvas's",
       "<html style=\"background: #00f\"><body bgcolor=\"#8b7765\" "
       "text=\"#00ff00\">" +
           lines,
       blue, green, ua_link},
      {"a root's colour seen through is laid over white once",
       "<html style=\"background: rgba(255, 0, 0, 0.5)\"><body text=\"#00ff00\">" + lines,
       {255, 128, 128, 255},
       green,
       ua_link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto web = Load(c.html, pagetest::kViewHeight);
    const page::Canvas canvas = Draw(*web);
    // The corners of the view: beside and below the body's lines.
    EXPECT_TRUE(Same(PixelAt(canvas, 0, 0), c.canvas));
    EXPECT_TRUE(Same(PixelAt(canvas, pagetest::kWidth - 1, pagetest::kViewHeight - 1), c.canvas));
    EXPECT_GT(CountOf(canvas, c.text), 100);
    EXPECT_GT(CountOf(canvas, c.link), 100);
    // Dragged right past the layout's width, and drawn at a desktop page's fit.
    page::Canvas beyond(pagetest::kWidth, pagetest::kViewHeight);
    web->Draw(&beyond, page::ZoomPlace{1, 200, 0});
    EXPECT_TRUE(Same(PixelAt(beyond, pagetest::kWidth - 1, 0), c.canvas));
    page::WebPage desktop(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, 1);
    std::string reason;
    ASSERT_TRUE(desktop.Load(c.html, kAddress, &reason)) << reason;
    desktop.Draw(&beyond, page::ZoomPlace{double(pagetest::kWidth) / page::kDesktopWidth, 0, 0});
    EXPECT_TRUE(Same(PixelAt(beyond, pagetest::kWidth - 1, pagetest::kViewHeight - 1), c.canvas));
  }
}

// A picture that is not there shows its alt text; once it comes, the
// picture instead.
TEST_F(PageLayout, AMissingPictureShowsItsAltTextUntilItComes) {
  const page::Color black{0, 0, 0, 255};
  auto web = Load("<p style=\"font-size: 60px; margin: 0\"><img src=\"p.png\" alt=\"IH\"></p>", pagetest::kViewHeight);
  EXPECT_GT(CountOf(Draw(*web), black), 100);
  web->Container().AddPicture("http://127.0.0.1/a/p.png", Red(40, 20));
  web->Relayout();
  const page::Canvas canvas = Draw(*web);
  EXPECT_EQ(CountOf(canvas, black), 0);
  EXPECT_EQ(RedBox(canvas).width, 40);
}

// Older pages' anchors and rules drawn as browsers draw them: only a link
// with an address in the link colour and underlined (an <a name> heading in
// the text's), and a rule as a grey line whose top is in shadow (inset),
// or a solid dark grey one for noshade; never black.
TEST_F(PageLayout, OnlyLinksAreDrawnAsLinksAndRulesAreGreyInsetLines) {
  const page::Color ua_link{0, 0, 0xee, 255}, black{0, 0, 0, 255};
  const std::string big = "<p style=\"font-size: 60px; margin: 0\">";
  EXPECT_GT(CountOf(Draw(*Load(big + "<a href=\"a.html\">IH</a></p>", pagetest::kViewHeight)), ua_link), 100);
  for (const char* anchor : {"<a name=\"top\">IH</a>", "<a id=\"top\">IH</a>", "<a>IH</a>"}) {
    const page::Canvas canvas = Draw(*Load(big + anchor + "</p>", pagetest::kViewHeight));
    EXPECT_EQ(CountOf(canvas, ua_link), 0) << anchor;
    EXPECT_GT(CountOf(canvas, black), 100) << anchor;
  }
  const struct {
    const char* hr;
    std::vector<page::Color> rows;  // the rule's rows from its top
  } rules[] = {
      {"<hr>", {{44, 44, 44, 255}, {128, 128, 128, 255}}},
      {"<hr size=4>", {{44, 44, 44, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}}},
      {"<hr noshade size=3>", {{169, 169, 169, 255}, {169, 169, 169, 255}, {169, 169, 169, 255}}},
  };
  for (const auto& r : rules) {
    const page::Canvas canvas = Draw(*Load(
        std::string("<body style=\"margin: 0\"><div style=\"height: 10px\"></div>") + r.hr, pagetest::kViewHeight));
    // The rule's rows below its 8 px margin, at the middle of the view.
    for (size_t i = 0; i < r.rows.size(); ++i)
      EXPECT_TRUE(Same(PixelAt(canvas, pagetest::kWidth / 2, 18 + int(i)), r.rows[i])) << r.hr << ", row " << i;
    EXPECT_TRUE(Same(PixelAt(canvas, pagetest::kWidth / 2, 18 + int(r.rows.size())), {255, 255, 255, 255})) << r.hr;
    EXPECT_EQ(CountOf(canvas, black), 0) << r.hr;
  }
}

// The first and last columns of a canvas holding any pixel that is not
// white, or {-1, -1} when none does.
std::pair<int, int> InkColumns(const page::Canvas& canvas) {
  int first = -1, last = -1;
  for (int x = 0; x < canvas.width(); ++x)
    for (int y = 0; y < canvas.height(); ++y) {
      const uint8_t* p = canvas.Pixels().data() + (size_t(y) * canvas.width() + x) * 4;
      if (std::min({p[0], p[1], p[2]}) < 255) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

TEST_F(PageLayout, WordsSetAtASmallerScaleKeepTheSpacesBetweenThem) {
  // A desktop page's lines at its fit and between: each word drawn alone
  // (the others in white ink, which lays the line out alike), the columns
  // of its ink found, and a column free of ink before the next word's.
  const struct {
    const char* tag;
    std::vector<std::string> words;
  } lines[] = {
      {"h2 align=\"center\"", {"zlib", "Usage", "Example"}},  // the zlib page's heading, seen run together
      {"h1", {"zlib", "Usage", "Example"}},
      {"p", {"Wow,", "the", "deflate", "would", "seem", "well", "tested,", "we", "hope."}},
      {"pre", {"if", "(ret", "==", "Z_STREAM_ERROR)", "return", "ret;"}},
  };
  for (const double scale : {320.0 / page::kDesktopWidth, 0.5, 0.8}) {
    for (const auto& line : lines) {
      std::vector<std::pair<int, int>> ink;
      for (size_t shown = 0; shown < line.words.size(); ++shown) {
        std::string html = "<body style=\"margin: 0\"><" + std::string(line.tag) + " style=\"margin: 0\">";
        for (size_t i = 0; i < line.words.size(); ++i)
          html += (i ? " " : "") + std::string(i == shown ? "<span>" : "<span style=\"color: #fff\">") + line.words[i] +
                  "</span>";
        html += "</" + std::string(line.tag).substr(0, std::string(line.tag).find(' ')) + "></body>";
        page::WebPage web(pagetest::TheStylesheet(), &fonts, page::kDesktopWidth, 1);
        std::string reason;
        ASSERT_TRUE(web.Load(html, kAddress, &reason)) << reason;
        page::Canvas canvas(pagetest::kWidth * 3, 100);
        web.Draw(&canvas, page::ZoomPlace{scale, 0, 0});
        ink.push_back(InkColumns(canvas));
        ASSERT_GE(ink.back().first, 0) << line.words[shown] << " drew nothing at " << scale;
      }
      for (size_t i = 0; i + 1 < ink.size(); ++i)
        EXPECT_GE(ink[i + 1].first - ink[i].second, 2)
            << "\"" << line.words[i] << " " << line.words[i + 1] << "\" at " << scale << ": ink to column "
            << ink[i].second << ", next from " << ink[i + 1].first;
    }
  }
}

// Where a fragment leads: the element whose id it is, else the <a> named
// so, tried as written and then percent-decoded; an element that holds
// nothing shown (an empty <a name>, as generated manuals put in each
// heading) leads to where what follows it starts. The tops are a
// browser's for the same page at the same width (within 2 px).
TEST_F(PageLayout, AFragmentLeadsToTheTopOfTheElementItNames) {
  auto web = Load(
      "<body style=\"margin:0; line-height:20px\"><div style=\"height:300px\"></div>"
      "<h1 style=\"margin:20px 0; line-height:normal\"><a name=\"heading\"></a>A heading</h1>"
      "<p style=\"margin:0;line-height:40px\">Tall <a name=\"words\">words of a name</a> and "
      "<span id=\"span\">a span</span></p>"
      "<a name=\"bare\"></a><span id=\"empty-span\"></span><h2 id=\"block\" style=\"margin:30px 0 0; padding:5px; "
      "border-top:3px solid\">A block</h2>"
      "<a name=\"both\">the name</a><p id=\"both\" style=\"margin:50px 0\">the id</p>"
      "<p id=\"&lt;init&gt;()\" style=\"margin:0\">javadoc's constructor</p>"
      "<p id=\"x%41\" style=\"margin:0\">as written</p><p id=\"xA\" style=\"margin:0\">decoded</p>"
      "<div style=\"display:none\"><p id=\"hidden\">hidden</p></div>"
      "<p id=\"shown-after\" style=\"margin:0\">shown</p>"
      "<table cellspacing=0 cellpadding=0><tr><td style=\"height:100px\">a</td></tr><tr id=\"row\"><td>b</td></tr>"
      "</table>"
      "<div style=\"height:2000px\"></div><a name=\"end\"></a>");
  const page::Fragment found = page::Fragment::kFound, missing = page::Fragment::kMissing;
  const struct {
    const char* fragment;
    page::Fragment leads;
    int top;
  } cases[] = {
      {"heading", found, 320},       // an empty <a name> in a heading: the heading's line
      {"words", found, 388},         // an inline element: its first word, leading and all
      {"span", found, 388},          // an id on an inline element alike
      {"bare", found, 417},          // an empty <a name> between blocks: the next one's margin
      {"empty-span", found, 417},    // an empty <span id> alike
      {"block", found, 447},         // a block: its border's top, its margin above it
      {"both", found, 550},          // an id before an <a> of that name that comes first
      {"%3Cinit%3E()", found, 620},  // found once decoded
      {"x%41", found, 640},          // found as written before it is decoded ("xA")
      {"xA", found, 660},
      {"shown-after", found, 680},
      {"row", found, 800},   // a table's row: its first cell
      {"end", found, 2818},  // nothing follows: the page's end
      {"", found, 0},        // "page.html#": the top
      {"TOP", found, 0},     // "top" in any case that names nothing: the top
      {"hidden", missing, 0},
      {"nowhere", missing, 0},
      {"%", missing, 0},
  };
  for (const auto& c : cases) {
    int top = -1;
    EXPECT_EQ(page::FindFragment(web->Root(), c.fragment, &top), c.leads) << c.fragment;
    EXPECT_NEAR(top, c.top, 2) << c.fragment;
  }
}

// bzip2's single-page manual (DocBook: an empty <a name> at the start of
// each title): every one of its 99 links within the page (to 48 places)
// leads somewhere, and its named places, taken in the page's order, lie
// further down each than the one before.
TEST_F(PageLayout, EveryLinkWithinARealManualLeadsToItsOwnPlace) {
  const std::string html = pagetest::ReadFile("/usr/share/doc/bzip2/manual.html");
  ASSERT_FALSE(html.empty()) << "bzip2's manual is missing (bzip2-doc, a test peer)";
  auto web = Load(html);
  std::set<std::string> linked;
  size_t links = 0;
  for (size_t at = html.find("href=\"#"); at != std::string::npos; at = html.find("href=\"#", at + 1), ++links) {
    const size_t start = at + 7;
    linked.insert(html.substr(start, html.find('"', start) - start));
  }
  EXPECT_GE(links, 90u);
  int before = -1;
  size_t named = 0;
  for (size_t at = html.find("<a name=\""); at != std::string::npos; at = html.find("<a name=\"", at + 1)) {
    const size_t start = at + 9;
    const std::string name = html.substr(start, html.find('"', start) - start);
    int top = -1;
    ASSERT_EQ(page::FindFragment(web->Root(), name, &top), page::Fragment::kFound) << name;
    EXPECT_GT(top, before) << name;
    before = top;
    named += linked.erase(name);
  }
  EXPECT_TRUE(linked.empty()) << "links to no <a name>: " << *linked.begin();
  EXPECT_GE(named, 40u);
}

// The gap between the border boxes of the page's #a and the #b below it.
int GapBetweenAAndB(page::WebPage& web) {
  const litehtml::element::ptr a = web.Root()->select_one("#a"), b = web.Root()->select_one("#b");
  const litehtml::position pa = a->get_placement(), pb = b->get_placement();
  return pb.y - (pa.y + pa.height);
}

TEST_F(PageLayout, BlocksFoldTheirMarginsOnThePagesFirstLayoutAsOnTheNext) {
  // The engine folded such a block's top margin into the gap above it by
  // what its last layout had left: none on the page's first layout, so two
  // list items of a paragraph each stood a margin further apart (libxslt's
  // tutorial, 16 px a gap where the browser folds them; ccache's manual
  // 5 % longer than the browser's) until the page was laid out again.
  const struct {
    const char* name;
    const char* html;
    int gap;  // between the two boxes' borders, as the browser puts them
  } cases[] = {
      {"list items of a paragraph", "<ul><li id=a><p>a</p><li id=b><p>b</p></ul>", 16},
      {"list items with margins", "<ol><li id=a style='margin-bottom:10px'>a<li id=b style='margin-top:20px'>b</ol>",
       20},
      {"a table below a paragraph",
       "<p id=a style='margin:0 0 30px'>a</p><table id=b style='margin-top:10px'>"
       "<tr><td>b</table>",
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<page::WebPage> web = Load(std::string("<!DOCTYPE html><body>") + c.html);
    const auto gap = [&] { return GapBetweenAAndB(*web); };
    const int first = gap();
    web->Relayout();
    EXPECT_EQ(first, gap()) << "laid out again";
    EXPECT_EQ(first, c.gap);
  }
}

TEST_F(PageLayout, AnEmptyBlocksMarginFoldsWithItsNeighboursAsBrowsersFoldIt) {
  // An empty paragraph takes no room; its margin collapses through it and
  // with those beside it (Node.js's notes after their metadata).
  const struct {
    const char* name;
    const char* html;
    double gap;  // between #a's border and #b's, as the browser puts them
  } cases[] = {
      {"between blocks of no margins", "<div id=a>a</div><p></p><div id=b>b</div>", 16},
      {"two of them", "<div id=a>a</div><p></p>\n<p></p><div id=b>b</div>", 16},
      {"beside margins of their own", "<p id=a>a</p><p></p><p id=b>b</p>", 16},
      {"a larger margin before it", "<div id=a style='margin-bottom:30px'>a</div><p></p><div id=b>b</div>", 30},
      {"a negative margin before it", "<div id=a style='margin-bottom:-10px'>a</div><p></p><div id=b>b</div>", 6},
      {"an empty heading", "<div id=a>a</div><h3></h3><div id=b>b</div>", 18.72},
      // A paragraph that holds words is not folded: the empty one after it
      // leaves the block before it alone.
      {"a paragraph with words between", "<div id=a>a</div><p id=b style='margin:0'>b</p><p></p>", 0},
      {"words after it", "<div id=a>a</div><p></p>words<div id=b>b</div>", 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<page::WebPage> web = Load(std::string("<!DOCTYPE html><body>") + c.html);
    const auto gap = [&] { return GapBetweenAAndB(*web); };
    // Within the pixel the engine rounds a length or a line's height to.
    EXPECT_NEAR(gap(), c.gap, 1);
    web->Relayout();
    EXPECT_NEAR(gap(), c.gap, 1) << "laid out again";
  }
}

// The right edge of the words under `el`, and how many lines they take.
void WordsOf(const litehtml::element::ptr& el, int* right, std::set<int>* lines) {
  for (size_t i = 0, n = el->get_children_count(); i < n; ++i) {
    const litehtml::element::ptr child = el->get_child(int(i));
    if (child->get_display() == litehtml::display_inline_text && !child->is_white_space()) {
      const litehtml::position p = child->get_placement();
      *right = std::max(*right, p.x + p.width);
      lines->insert(p.y);
    }
    WordsOf(child, right, lines);
  }
}

TEST_F(PageLayout, AWordLongerThanItsLineBreaksWhereThePageLetsIt) {
  const std::string word = "https://www.example.org/a/path/that/is/longer/than/the/line/it/stands/in/by/far.html";
  const struct {
    const char* style;  // of the paragraph
    bool breaks;
    int lines;  // the paragraph's "see <word> there"
  } cases[] = {
      {"", false, 3},
      {"overflow-wrap: break-word", true, 5},
      {"word-wrap: break-word", true, 5},
      {"overflow-wrap: anywhere", true, 5},
      // Filling what is left of the line after "see".
      {"word-break: break-all", true, 4},
      // Lines that do not break keep the word whole.
      {"overflow-wrap: break-word; white-space: nowrap", false, 1},
      {"word-break: break-all; white-space: pre", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const std::unique_ptr<page::WebPage> web =
        Load("<!DOCTYPE html><body style='margin:0'><div style='width:200px'><p id=p style='" + std::string(c.style) +
             "'>see " + word + " there</p></div>");
    for (int pass = 0; pass < 2; ++pass) {
      int right = 0;
      std::set<int> lines;
      const litehtml::element::ptr p = web->Root()->select_one("#p");
      WordsOf(p, &right, &lines);
      EXPECT_EQ(right <= 200, c.breaks) << "the words reach " << right;
      EXPECT_EQ(int(lines.size()), c.lines);
      std::string text;
      p->get_text(text);
      EXPECT_EQ(text, "see " + word + " there");
      web->Relayout();
    }
  }
}

TEST_F(PageLayout, ALineTakesItsBlocksLineHeightUnderATransitionalDoctypeOnlyWithTheBlocksOwnText) {
  const char* const kLimited =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
  const struct {
    const char* doctype;
    const char* cell;
    int height;  // of the cell, as the browser sets it
  } cases[] = {
      {"<!DOCTYPE html>", "<code>x</code>", 20},
      {kLimited, "<code>x</code>", 17},
      {"", "<code>x</code>", 17},
      // Words of the cell's own, and a space between two codes.
      {kLimited, "<code>x</code> y", 20},
      {kLimited, "<code>x</code> <code>y</code>", 20},
      // A break and spaces at the line's ends are no text of its own.
      {kLimited, "<code>x</code><br>", 17},
      {kLimited, " <code>x</code> ", 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doctype) + c.cell);
    const std::unique_ptr<page::WebPage> web = Load(std::string(c.doctype) + "<body><table><tr><td id=c>" + c.cell +
                                                    "</td></tr></table>");
    const litehtml::element::ptr cell = web->Root()->select_one("#c");
    EXPECT_NEAR(cell->height(), c.height, 1);
  }
}

}  // namespace
