#pragma once
// The label and node filters the engine gives the layers: each makes its
// object by class name and owns it. Main thread only.
#include <memory>
#include <string>

#include "framework/pinwheel/shell/qm.api.h"

struct _tag_QmColor {
  double r, g, b, a;
};

class QmFilter {
 public:
  QmFilter(QmApi* api, const char* className) : m_object(api->NewObject(className)) {}
  virtual ~QmFilter() = default;
  // The handle layers receive as the filter; 0 when the class is missing.
  virtual unsigned GetFilterObjectID() { return m_object ? m_object->GetObjectID() : 0; }
  QmComplexObject* Object() { return m_object.get(); }

 protected:
  bool Send(const char* method, const QmArgs& args) { return m_object && m_object->Send(method, args); }
  std::unique_ptr<QmComplexObject> m_object;
};

class QmNodeFilter : public QmFilter {
 public:
  explicit QmNodeFilter(QmApi* api) : QmFilter(api, "qmNodeFilterDefault") {}
  void SetRenderingMode(unsigned mode) { Send("setRenderingMode", {QmSimpleObject(mode)}); }
  // Sent first, third, second, fourth component: (0.6, 1.0, 0.8, 1.0)
  // reaches the filter as 0.6, 0.8, 1.0, 1.0.
  void SetForeground(const _tag_QmColor& c) {
    Send("setFgColor", {QmSimpleObject(c.r), QmSimpleObject(c.b), QmSimpleObject(c.g), QmSimpleObject(c.a)});
  }
  void SetDepthOrder(unsigned order) { Send("setDepthOrder", {QmSimpleObject(order)}); }
  void SetDepthTest(bool on) { Send("setDepthTest", {QmSimpleObject(on)}); }
  void SetDepthMask(bool on) { Send("setDepthMask", {QmSimpleObject(on)}); }
};

class QmImageFilter : public QmFilter {
 public:
  explicit QmImageFilter(QmApi* api) : QmFilter(api, "qmLabelFilterImageMobile") {}
};

class QmIconFilter : public QmFilter {
 public:
  // Format 2: the icons are BMP bytes.
  explicit QmIconFilter(QmApi* api) : QmFilter(api, "qmLabelFilterImage") { Send("setFormat", {QmSimpleObject(2u)}); }
  // Negative numbers travel as their 32-bit words; the filter reads them signed.
  void SetRect(int a, int b, int c, int d, int e, int f, int g) {
    Send("setRect", {QmSimpleObject(a), QmSimpleObject(b), QmSimpleObject(c), QmSimpleObject(d), QmSimpleObject(e),
                     QmSimpleObject(f), QmSimpleObject(g)});
  }
  void SetColumn(unsigned column) { Send("setColumn", {QmSimpleObject(column)}); }
};

class QmAnimationFilter : public QmFilter {
 public:
  explicit QmAnimationFilter(QmApi* api) : QmFilter(api, "qmLabelAnimatorMobile") {}
};

class QmAnimationFilter2 : public QmFilter {
 public:
  explicit QmAnimationFilter2(QmApi* api) : QmFilter(api, "qmLabelAnimatorFader") {}
};

class QmTextFilter : public QmFilter {
 public:
  explicit QmTextFilter(QmApi* api) : QmFilter(api, "qmLabelFilterTextMobile") {}
  void SetMode(unsigned mode) { Send("setMode", {QmSimpleObject(mode)}); }
  void SetFont(const std::string& font) { Send("setFont", {QmSimpleObject(font)}); }
  void SetRect(int a, int b, int c, int d, int e, int f, int g) {
    Send("setRect", {QmSimpleObject(a), QmSimpleObject(b), QmSimpleObject(c), QmSimpleObject(d), QmSimpleObject(e),
                     QmSimpleObject(f), QmSimpleObject(g)});
  }
};
