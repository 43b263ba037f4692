// qmWidget through the exported C interface: its error texts, conversions
// and the text buffer it owns.
#include "framework/framework/window/widget.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/core/global.h"
#include "framework/core/string/text.buffer.h"
#include "framework/framework/test/api.driver.h"
#include "framework/framework/window/widget.api.h"

namespace {

using apitest::Api;
using apitest::Object;

// Every method with arguments of the right kinds.
void CallEach(Api& api, const Object& w, const std::function<void(const char*)>& check) {
  // Each signature has one letter per argument: "u" for an unsigned integer, "f" for a
  // floating-point number and "*" for a string. The unbound-object test expects exactly 36 rows,
  // so adding or removing a method means changing that count too. bindToRoot is left out because
  // it is the call that attaches a widget, and it fails with a different message.
  struct Call {
    const char* name;
    const char* sig;
  } calls[] = {
      {"createChild", "*f"},
      {"setOnUpdate", "uu"},
      {"setControllerModule", "*"},
      {"setRectangle", "uuuuu"},
      {"getRectangle", ""},
      {"setResizeSprings", "ffff"},
      {"getResizeSprings", ""},
      {"setResizeStretch", "ff"},
      {"getResizeStretch", ""},
      {"setEnabled", "u"},
      {"setVisible", "u"},
      {"setFontFace", "*"},
      {"setFontColor", "ffff"},
      {"setFontBgColor", "ffff"},
      {"setFontShadowColor", "ffff"},
      {"setFontShadow", "u"},
      {"setBackgroundImage", "*"},
      {"setBackgroundColor", "ffff"},
      {"clearText", ""},
      {"clearImages", ""},
      {"textWidth", "*"},
      {"textHeight", "*"},
      {"writeAt", "uu*"},
      {"changeText", "u*"},
      {"changeTextColor", "uffff"},
      {"changeTextBgColor", "uffff"},
      {"changeTextFace", "u*"},
      {"moveText", "uuu"},
      {"drawImageAt", "uuuu*"},
      {"changeImage", "u*"},
      {"changeImageColor", "uffff"},
      {"moveImage", "uuuuu"},
      {"createText", "u"},
      {"writeLine", "*"},
      {"scrollText", "f"},
      {"setTextAsDebugJournal", ""},
  };
  for (const Call& c : calls) {
    // Enough zero slots for any signature: strings read as empty.
    api.Call(w, c.name, c.sig, 0u, 0u, 0u, 0u, 0u, 0u);
    // The callback runs straight after its call, while the context still holds the error of that
    // method.
    check(c.name);
  }
}

TEST(WidgetApiTest, UnboundObjectFailsEveryMethod) {
  Api api;
  Object w = api.Make("qmWidget");
  int checked = 0;
  CallEach(api, w, [&](const char* name) {
    EXPECT_EQ(api.Error(), "Widget has not been initialized.") << name;
    ++checked;
  });
  EXPECT_EQ(checked, 36);
  // Clears any window an earlier test may have left in the global, so that bindToRoot meets the
  // case without one.
  global::window = nullptr;
  EXPECT_FALSE(api.Call(w, "bindToRoot", ""));
  EXPECT_EQ(api.Error(), "Window hasn't been created!");
}

// A framework with a window (no device): "initialize" + "makeWindow".
class BoundWidgetTest : public ::testing::Test {
 protected:
  // The order matters: bindToRoot fails while there is no window, so makeWindow has to come first.
  void SetUp() override {
    fw = api.Make("qmFramework");
    ASSERT_TRUE(api.Call(fw, "initialize", ""));
    ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
    root = api.Make("qmWidget");
    ASSERT_TRUE(api.Call(root, "bindToRoot", ""));
  }
  // The new handle is the result of createChild, and the class is copied from the root because
  // both are qmWidget objects. The check is an EXPECT since ASSERT macros cannot be used in a
  // function that returns a value.
  Object ChildObject(const char* name, double order) {
    EXPECT_TRUE(api.Call(root, "createChild", "*f", name, order));
    Object o;
    o.handle = api.ObjectResult();
    o.cls = root.cls;
    return o;
  }
  // Goes from the script object to the widget it wraps. Several script objects can wrap one
  // widget, so identity is compared on this pointer and not on handles.
  Widget* Native(const Object& o) { return static_cast<Widget*>(api.Native<qmWidget>(o.handle)->widget); }
  Api api;
  Object fw, root;
};

TEST_F(BoundWidgetTest, CreateChildTruncatesTheOrderAndReusesTheName) {
  Object x = ChildObject("x", 2.9);
  EXPECT_EQ(Native(x)->GetOrder(), 2);
  // A second createChild with the same name gives a new script object around the existing widget.
  Object again = ChildObject("x", 7);
  EXPECT_EQ(Native(again), Native(x));
  // Casting a double that does not fit to int is undefined in C++, so the conversion has to clamp:
  // 1e300 ends at INT_MAX, and a NaN, which has no nearest integer, becomes 0.
  Object huge = ChildObject("huge", 1e300);
  EXPECT_EQ(Native(huge)->GetOrder(), INT_MAX);
  Object nan = ChildObject("nan", std::nan(""));
  EXPECT_EQ(Native(nan)->GetOrder(), 0);
}

TEST_F(BoundWidgetTest, WriteLineNeedsItsOwnBufferAndAddsTextVerbatim) {
  Object w = ChildObject("text", 1);
  // The journal gives the widget text to show but no buffer of its own, so writeLine still
  // refuses.
  ASSERT_TRUE(api.Call(w, "setTextAsDebugJournal", ""));
  EXPECT_FALSE(api.Call(w, "writeLine", "*", "hello"));
  EXPECT_EQ(api.Error(), "Widget does not have a text buffer! Call createText().");

  ASSERT_TRUE(api.Call(w, "createText", "u", 0u));  // capacity 0 is taken as 1
  ASSERT_TRUE(api.Call(w, "writeLine", "*", "only"));
  ASSERT_TRUE(api.Call(w, "createText", "u", 10u));
  // Fetched only after the second createText, because that call replaces the buffer and an earlier
  // pointer would be stale.
  core::TextBuffer* text = Native(w)->m_text_source;
  ASSERT_NE(text, nullptr);
  // A closing newline ends line "b" and does not open an empty third one, so the count is 2. The
  // next call adds "c", "d" and "e", which makes 5, within the capacity of 10.
  ASSERT_TRUE(api.Call(w, "writeLine", "*", "a\nb\n"));
  EXPECT_EQ(text->used_line_count(), 2u);
  ASSERT_TRUE(api.Call(w, "writeLine", "*", "c\nd\ne"));
  EXPECT_EQ(text->used_line_count(), 5u);
  // Script text is never a format: "%s%n" arrives as it stands.
  ASSERT_TRUE(api.Call(w, "writeLine", "*", "%s%n%%"));
  // Index 0 is the newest line.
  EXPECT_EQ(std::string((*text)[0].c_str()), "%s%n%%");
}

TEST_F(BoundWidgetTest, DestroyedOwnerTakesItsBufferAwayFromTheWidget) {
  Object w = ChildObject("owned", 1);
  ASSERT_TRUE(api.Call(w, "createText", "u", 4u));
  // The native pointer is taken now because the handle cannot be used after the release. The
  // widget itself outlives its script object, which is why its text source has to be cleared when
  // the buffer goes.
  Widget* widget = Native(w);
  ASSERT_NE(widget->m_text_source, nullptr);
  // createText again replaces the buffer and the source with it.
  ASSERT_TRUE(api.Call(w, "createText", "u", 4u));
  ASSERT_TRUE(api.Call(w, "writeLine", "*", "x"));
  qmSend(api.ctx, api.ctx, 14 /* release */, "u", w.handle);
  EXPECT_EQ(widget->m_text_source, nullptr);
}

TEST_F(BoundWidgetTest, CoordinatesSaturateOrKeepTheirBits) {
  Object w = ChildObject("coords", 1);
  ASSERT_TRUE(api.Call(w, "writeAt", "uu*", 1u, 2u, "t"));
  // The result is the index of the new line, which moveText takes as its first argument.
  EXPECT_EQ(api.Integer(), 0u);
  // 4294967295 does not fit a signed int, so moveText clamps it to INT_MAX. setRectangle below
  // treats the same number differently: it keeps the bits, which read back as -1.
  ASSERT_TRUE(api.Call(w, "moveText", "uuu", 0u, 4294967295u, 0u));
  EXPECT_EQ(Native(w)->Texts()[0].x, INT_MAX);
  ASSERT_TRUE(api.Call(w, "setRectangle", "uuuuu", 4294967295u, 0u, 10u, 10u, 9u));
  ASSERT_TRUE(api.Call(w, "getRectangle", ""));
  ASSERT_EQ(api.ResultType(), QM_RESULT_OBJECT);
  EXPECT_EQ(api.Native<qmVector>(api.ObjectResult())->x, -1.0);
}

TEST_F(BoundWidgetTest, UnknownControllerModuleRemovesTheController) {
  Object w = ChildObject("ctl", 1);
  // An unknown module is not an error for the caller: the call succeeds and the widget is left
  // with no controller.
  ASSERT_TRUE(api.Call(w, "setControllerModule", "*", "nosuchmodule"));
  EXPECT_EQ(Native(w)->GetController(), nullptr);
}

}  // namespace
