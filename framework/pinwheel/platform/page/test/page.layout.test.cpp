// Pages laid out and drawn from markup written for the case: pictures at
// their own size or the size the page gives, the room a sized box keeps
// without its picture, CSS backgrounds, tables with their header, footer,
// caption and spanning cells, and words set smaller than they were laid out
// keeping the spaces between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "framework/pinwheel/platform/page/page.source.h"
#include "framework/pinwheel/platform/page/page.viewport.h"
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
    const char* img;         // the <img> tag's attributes
    bool arrives;            // the 40 x 20 picture is handed to the page
    int width, height;       // of the red box drawn (0 x 0: nothing)
    int room;                // the page is at least this high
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
      Draw(*Load("<html style=\"background: #fff\"><body style=\"margin: 0\">"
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

}  // namespace
