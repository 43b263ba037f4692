/*
 * Carries script calls to widgets. Apart from bindToRoot, each script method first checks that the
 * object has a widget, then converts the script's unsigned, double and string arguments and
 * forwards them to IWidget. An object gets its widget from bindToRoot or by being the result of
 * createChild on another object. Values and error texts go back through ctx, and the returned bool
 * is the call's success. An object itself holds only a text buffer and a callback token; both are
 * given up when replaced and when the object is destroyed.
 */
#include "framework/framework/window/widget.api.h"

#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/api/pointer.registry.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/string/text.buffer.h"
#include "framework/core/system/memory.h"
#include "framework/framework/api.helpers.h"
#include "framework/framework/system/system.h"
#include "framework/framework/window/widget.h"
#include "framework/generic/truncate.h"

unsigned qmWidget::classTag = 0;

namespace {

const char kNotBound[] = "Widget has not been initialized.";

// The factory handed to qmRegisterClass at the end of the file; it takes objects from the memory
// pool.
qmClass* qmWidget_alloc() { return mem::pool_new<qmWidget>(); }

// Indices and rectangle corners keep their bit pattern as signed int.
int Signed(unsigned u) { return static_cast<int>(u); }
// Text coordinates go through double: from 2^31 up they arrive as INT_MAX.
int Saturated(unsigned u) { return truncate_to<int>(static_cast<double>(u)); }

IWidget::Colour Colour(double r, double g, double b, double a) {
  return IWidget::Colour(float(r), float(g), float(b), float(a));
}

}  // namespace

// Returns from the enclosing method with the error, so it must be the first statement, before
// anything is changed. It relies on the parameter being called ctx.
#define QM_WIDGET() \
  if (!widget) return ctx->setError(kNotBound)

qmWidget::~qmWidget() {
  DropOwnText();
  core::PointerRegistry::Drop(m_callback_token);
}

// The text source is a field of the concrete Widget, not part of IWidget, hence the cast. With no
// widget, or another implementation, nothing happens.
void qmWidget::SetTextSource(core::TextBuffer* text) {
  if (Widget* w = dynamic_cast<Widget*>(widget)) w->m_text_source = text;
}

void qmWidget::DropOwnText() {
  if (!own_text) return;
  Widget* w = dynamic_cast<Widget*>(widget);
  // Several objects can refer to one widget, since createChild returns an existing child of the
  // same name. The source is therefore cleared only if it is still this buffer, and before the
  // delete, so the widget is not left pointing at freed memory.
  if (w && w->m_text_source == own_text) w->m_text_source = nullptr;
  delete own_text;
  own_text = nullptr;
}

// The one script method that works on an unbound object. It needs the window to exist already.
bool qmWidget::bindToRoot(qmAPIContext* ctx) {
  if (!global::window) return ctx->setError("Window hasn't been created!");
  widget = global::window->GetWidget();
  return true;
}

bool qmWidget::createChild(qmAPIContext* ctx, const char* name, double order) {
  QM_WIDGET();
  // A name already taken by a child gives that existing widget, in which case Widget::CreateChild
  // ignores the order.
  IWidget* child = widget->CreateChild(name ? name : "", truncate_to<int>(order));
  qmWidget* object = static_cast<qmWidget*>(qmAPIinstantiateClass(classTag));
  if (!object) return ctx->setError("Out of memory");
  // The object only refers to the child; the widget tree owns it, so destroying the object leaves
  // the widget in place.
  object->widget = child;
  return ctx->setObjectResult(object, true);
}

bool qmWidget::setOnUpdate(qmAPIContext* ctx, unsigned function, unsigned user) {
  QM_WIDGET();
  qmCallbackInfo info;
  info.context = ctx;
  // Scripts pass callbacks as registry tokens, not addresses; Resolve turns the token into the
  // function pointer.
  info.function = reinterpret_cast<qmCallbackFn>(core::PointerRegistry::Resolve(function));
  info.user = user;
  widget->SetUserController(info);
  // The replaced callback's token ends with it.
  if (m_callback_token != function) core::PointerRegistry::Drop(m_callback_token);
  m_callback_token = function;
  return true;
}

bool qmWidget::setControllerModule(qmAPIContext* ctx, const char* module) {
  QM_WIDGET();
  IResource* resource = global::rscmgr->Get(qm::string(module ? module : "") + "://");
  IWidgetController* controller = dynamic_cast<IWidgetController*>(resource);
  // A resource that is not a controller is given back. The widget then gets a null controller, and
  // the script still sees success.
  if (resource && !controller) resource->Release();
  widget->SetController(controller);
  return true;
}

bool qmWidget::setRectangle(qmAPIContext* ctx, unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned alignment) {
  QM_WIDGET();
  // Corners may be negative: 4294967291 arrives as -5. An alignment value that
  // Widget::SetRectangle does not name falls into its default case, which stretches with the
  // parent.
  widget->SetRectangle(AABR<int>(Signed(x0), Signed(y0), Signed(x1), Signed(y1)),
                       static_cast<IWidget::Alignment>(Signed(alignment)));
  return true;
}

// Gives the rectangle as it is now, relative to the parent. After the parent has been resized it
// can differ from the one passed to setRectangle.
bool qmWidget::getRectangle(qmAPIContext* ctx) {
  QM_WIDGET();
  AABR<int> r = widget->GetRelativeRectangle();
  return framework::VectorResult(ctx, r.min.x, r.min.y, r.max.x, r.max.y);
}

bool qmWidget::setResizeSprings(qmAPIContext* ctx, double left, double bottom, double right, double top) {
  QM_WIDGET();
  // The order left, bottom, right, top matches min.x, min.y, max.x, max.y, because y grows upwards
  // in widget space.
  widget->SetResizeSprings(AABR<float>(float(left), float(bottom), float(right), float(top)));
  return true;
}

bool qmWidget::getResizeSprings(qmAPIContext* ctx) {
  QM_WIDGET();
  AABR<float> s = widget->GetResizeSprings();
  return framework::VectorResult(ctx, s.min.x, s.min.y, s.max.x, s.max.y);
}

bool qmWidget::setResizeStretch(qmAPIContext* ctx, double x, double y) {
  QM_WIDGET();
  widget->SetResizeStretch(Vector2<float>(float(x), float(y)));
  return true;
}

bool qmWidget::getResizeStretch(qmAPIContext* ctx) {
  QM_WIDGET();
  Vector2<float> s = widget->GetResizeStretch();
  // The result always has four components; the last two are filler here.
  return framework::VectorResult(ctx, s.x, s.y, 0, 0);
}

bool qmWidget::setEnabled(qmAPIContext* ctx, unsigned flag) {
  QM_WIDGET();
  widget->SetEnabled(flag != 0);
  return true;
}

bool qmWidget::setVisible(qmAPIContext* ctx, unsigned flag) {
  QM_WIDGET();
  widget->SetVisible(flag != 0);
  return true;
}

bool qmWidget::setFontFace(qmAPIContext* ctx, const char* description) {
  QM_WIDGET();
  // Script strings may be null, so this and the similar calls pass an empty string instead of
  // building one from null.
  widget->SetFont(description ? description : "");
  return true;
}

bool qmWidget::setFontColor(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->SetFontColor(Colour(r, g, b, a));
  return true;
}

bool qmWidget::setFontBgColor(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->SetFontBgColor(Colour(r, g, b, a));
  return true;
}

bool qmWidget::setFontShadowColor(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->SetFontShadowColor(Colour(r, g, b, a));
  return true;
}

bool qmWidget::setFontShadow(qmAPIContext* ctx, unsigned flag) {
  QM_WIDGET();
  widget->SetFontShadow(flag != 0);
  return true;
}

bool qmWidget::setBackgroundImage(qmAPIContext* ctx, const char* name) {
  QM_WIDGET();
  widget->SetBackgroundImage(qm::string(name ? name : ""));
  return true;
}

bool qmWidget::setBackgroundColor(qmAPIContext* ctx, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->SetBackgroundColor(Colour(r, g, b, a));
  return true;
}

bool qmWidget::clearText(qmAPIContext* ctx) {
  QM_WIDGET();
  widget->ClearText();
  return true;
}

bool qmWidget::clearImages(qmAPIContext* ctx) {
  QM_WIDGET();
  widget->ClearImages();
  return true;
}

bool qmWidget::textWidth(qmAPIContext* ctx, const char* text) {
  QM_WIDGET();
  return ctx->setIntegerResult(static_cast<unsigned>(widget->TextWidth(text ? text : "")));
}

bool qmWidget::textHeight(qmAPIContext* ctx, const char* text) {
  QM_WIDGET();
  return ctx->setIntegerResult(static_cast<unsigned>(widget->TextHeight(text ? text : "")));
}

// Returns the line's index, which the script passes back to changeText, moveText and the other
// calls on text lines. The line starts out white.
bool qmWidget::writeAt(qmAPIContext* ctx, unsigned x, unsigned y, const char* text) {
  QM_WIDGET();
  int index = widget->WriteAt(Vector2<int>(Saturated(x), Saturated(y)), text ? text : "", IWidget::Colour(1, 1, 1, 1));
  return ctx->setIntegerResult(static_cast<unsigned>(index));
}

bool qmWidget::changeText(qmAPIContext* ctx, unsigned index, const char* text) {
  QM_WIDGET();
  widget->ChangeText(Signed(index), text ? text : "");
  return true;
}

bool qmWidget::changeTextColor(qmAPIContext* ctx, unsigned index, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->ChangeTextColor(Signed(index), Colour(r, g, b, a));
  return true;
}

bool qmWidget::changeTextBgColor(qmAPIContext* ctx, unsigned index, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->ChangeTextBgColor(Signed(index), Colour(r, g, b, a));
  return true;
}

bool qmWidget::changeTextFace(qmAPIContext* ctx, unsigned index, const char* face) {
  QM_WIDGET();
  // Null goes through unchanged, unlike in the other calls: Widget::ChangeTextFace takes it as the
  // request to drop the line's own font.
  widget->ChangeTextFace(Signed(index), face);
  return true;
}

bool qmWidget::moveText(qmAPIContext* ctx, unsigned index, unsigned x, unsigned y) {
  QM_WIDGET();
  widget->MoveText(Signed(index), Vector2<int>(Saturated(x), Saturated(y)));
  return true;
}

bool qmWidget::drawImageAt(qmAPIContext* ctx, unsigned x0, unsigned y0, unsigned x1, unsigned y1, const char* path) {
  QM_WIDGET();
  int index = widget->DrawImageAt(AABR<int>(Signed(x0), Signed(y0), Signed(x1), Signed(y1)), path ? path : "",
                                  IWidget::Colour(1, 1, 1, 1));
  // A texture that cannot be loaded gives index -1, which the script receives as 4294967295. The
  // call itself still succeeds, so the script has to test the value.
  return ctx->setIntegerResult(static_cast<unsigned>(index));
}

bool qmWidget::changeImage(qmAPIContext* ctx, unsigned index, const char* path) {
  QM_WIDGET();
  widget->ChangeImage(Signed(index), path ? path : "");
  return true;
}

bool qmWidget::changeImageColor(qmAPIContext* ctx, unsigned index, double r, double g, double b, double a) {
  QM_WIDGET();
  widget->ChangeImageColor(Signed(index), Colour(r, g, b, a));
  return true;
}

bool qmWidget::moveImage(qmAPIContext* ctx, unsigned index, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  QM_WIDGET();
  widget->MoveImage(Signed(index), AABR<int>(Signed(x0), Signed(y0), Signed(x1), Signed(y1)));
  return true;
}

bool qmWidget::createText(qmAPIContext* ctx, unsigned lines) {
  QM_WIDGET();
  // The old buffer goes first, detached from the widget; a second call therefore starts with an
  // empty text rather than enlarging the first.
  DropOwnText();
  own_text = new core::TextBuffer(truncate_to<int>(static_cast<double>(lines)));
  SetTextSource(own_text);
  return true;
}

bool qmWidget::writeLine(qmAPIContext* ctx, const char* text) {
  QM_WIDGET();
  // Also reached after setTextAsDebugJournal, which drops the own buffer: scripts cannot write
  // into the journal through here.
  if (!own_text) return ctx->setError("Widget does not have a text buffer! Call createText().");
  // Verbatim: script text is never a format.
  (*own_text)(qm::string(text ? text : ""));
  return true;
}

bool qmWidget::scrollText(qmAPIContext* ctx, double delta) {
  QM_WIDGET();
  widget->ScrollText(delta);
  return true;
}

bool qmWidget::setTextAsDebugJournal(qmAPIContext* ctx) {
  QM_WIDGET();
  DropOwnText();
  // The journal belongs to the system, so it is never stored in own_text, where DropOwnText would
  // delete it.
  SetTextSource(&GetSystem().m_journal);
  return true;
}

// Each script method declared in the class has its line here; a new one needs both the declaration
// and an entry.
void qmWidget::InitializeClass() {
  QM_METHOD(qmWidget, bindToRoot, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, createChild, qmReturnNone, nullptr, "create a child widget");
  QM_METHOD(qmWidget, setOnUpdate, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setControllerModule, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setRectangle, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, getRectangle, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setResizeSprings, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, getResizeSprings, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setResizeStretch, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, getResizeStretch, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setEnabled, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setVisible, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setFontFace, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setFontColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setFontBgColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setFontShadowColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setFontShadow, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setBackgroundImage, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setBackgroundColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, clearText, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, clearImages, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, textWidth, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, textHeight, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, writeAt, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, changeText, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, changeTextColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, changeTextBgColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, changeTextFace, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, moveText, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, drawImageAt, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, changeImage, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, changeImageColor, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, moveImage, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, createText, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, writeLine, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, scrollText, qmReturnNone, nullptr, "");
  QM_METHOD(qmWidget, setTextAsDebugJournal, qmReturnNone, nullptr, "");
}

// Must run before scripts use the class, because createChild instantiates its objects by the class
// tag.
void window_api_init() { qmRegisterClass<qmWidget>("qmWidget", &qmWidget_alloc); }
