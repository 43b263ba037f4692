/*
 * Declares a thin script object over an IWidget that it does not own. It starts unbound and
 * becomes usable through bindToRoot, or by being returned from createChild of a bound object. The
 * script methods share one form: ctx carries the result or the error text, and the bool says
 * whether the call succeeded. Signed quantities such as corners and indices arrive as unsigned and
 * are converted in the implementation.
 */
#pragma once
// The scriptable face of a widget: places, colours and fills one widget and
// creates its children. An object owns the text buffer it made with
// "createText" and takes it away from its widget when it goes.
#include "framework/core/api/qmclass.h"

class IWidget;
class qmAPIContext;
namespace core {
class TextBuffer;
}

class qmWidget : public qmClass {
 public:
  // Shared by all objects of the class: the constructor hands it to the base, and createChild uses
  // it to make new objects.
  static unsigned classTag;
  static void InitializeClass();
  qmWidget() : qmClass(classTag) {}
  ~qmWidget() override;

  bool bindToRoot(qmAPIContext* ctx);
  bool createChild(qmAPIContext* ctx, const char* name, double order);
  // `function` is a pointer registry token, not an address. `user` is stored with the callback.
  bool setOnUpdate(qmAPIContext* ctx, unsigned function, unsigned user);
  bool setControllerModule(qmAPIContext* ctx, const char* module);
  bool setRectangle(qmAPIContext* ctx, unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned alignment);
  bool getRectangle(qmAPIContext* ctx);
  bool setResizeSprings(qmAPIContext* ctx, double left, double bottom, double right, double top);
  bool getResizeSprings(qmAPIContext* ctx);
  bool setResizeStretch(qmAPIContext* ctx, double x, double y);
  bool getResizeStretch(qmAPIContext* ctx);
  bool setEnabled(qmAPIContext* ctx, unsigned flag);
  bool setVisible(qmAPIContext* ctx, unsigned flag);
  bool setFontFace(qmAPIContext* ctx, const char* description);
  bool setFontColor(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setFontBgColor(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setFontShadowColor(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setFontShadow(qmAPIContext* ctx, unsigned flag);
  bool setBackgroundImage(qmAPIContext* ctx, const char* name);
  bool setBackgroundColor(qmAPIContext* ctx, double r, double g, double b, double a);
  bool clearText(qmAPIContext* ctx);
  bool clearImages(qmAPIContext* ctx);
  bool textWidth(qmAPIContext* ctx, const char* text);
  bool textHeight(qmAPIContext* ctx, const char* text);
  // Text positions saturate, while rectangle corners keep their sign: a negative x works for
  // drawImageAt but not here.
  bool writeAt(qmAPIContext* ctx, unsigned x, unsigned y, const char* text);
  bool changeText(qmAPIContext* ctx, unsigned index, const char* text);
  bool changeTextColor(qmAPIContext* ctx, unsigned index, double r, double g, double b, double a);
  bool changeTextBgColor(qmAPIContext* ctx, unsigned index, double r, double g, double b, double a);
  bool changeTextFace(qmAPIContext* ctx, unsigned index, const char* face);
  bool moveText(qmAPIContext* ctx, unsigned index, unsigned x, unsigned y);
  bool drawImageAt(qmAPIContext* ctx, unsigned x0, unsigned y0, unsigned x1, unsigned y1, const char* path);
  bool changeImage(qmAPIContext* ctx, unsigned index, const char* path);
  bool changeImageColor(qmAPIContext* ctx, unsigned index, double r, double g, double b, double a);
  bool moveImage(qmAPIContext* ctx, unsigned index, unsigned x0, unsigned y0, unsigned x1, unsigned y1);
  bool createText(qmAPIContext* ctx, unsigned lines);
  bool writeLine(qmAPIContext* ctx, const char* text);
  bool scrollText(qmAPIContext* ctx, double delta);
  bool setTextAsDebugJournal(qmAPIContext* ctx);

  // Null until bound; not owned.
  IWidget* widget = nullptr;
  // Null until createText, and again after setTextAsDebugJournal.
  core::TextBuffer* own_text = nullptr;

 private:
  // Destroys the own buffer; the widget stops showing it first.
  void DropOwnText();
  // Sets only the pointer in the widget; neither ownership nor own_text changes.
  void SetTextSource(core::TextBuffer* text);
  // Token of the callback set last, kept so that it can be dropped on replacement or destruction.
  unsigned m_callback_token = 0;
};

void window_api_init();
