#pragma once
// The nine classes the object model registers before anything else; their
// ids 0 to 8 are fixed.
#include "framework/core/api/context.h"
#include "framework/core/system/event.h"

class qmVector : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmVector(double x = 0, double y = 0, double z = 0, double w = 0) : qmClass(classTag), x(x), y(y), z(z), w(w) {}

  // Attributes 1-4 are x, y, z, w; attribute 5 and up are the further elements.
  double getf(qmAPIContext* ctx, unsigned attr) override;
  bool setf(qmAPIContext* ctx, unsigned attr, double value) override;
  bool resize(qmAPIContext* ctx, unsigned count);

  // Scripts can grow a vector by attribute number; past this many elements
  // the request is refused rather than allocating without bound.
  static constexpr unsigned kMaxElements = 1u << 20;

  qm::vector<double> further;  // elements past w
  double x, y, z, w;
};

class qmMatrix : public qmClass {
 public:
  static unsigned classTag;
  qmMatrix() : qmClass(classTag) {}
  double m[16] = {};
};

class qmEarthPosition : public qmClass {
 public:
  static unsigned classTag;
  qmEarthPosition() : qmClass(classTag) {}
  double longitude = 0, latitude = 0, altitude = 0, heading = 0, pitch = 0, roll = 0;
};

class qmArray : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmArray() : qmClass(classTag) {}
  ~qmArray() override;

  bool count(qmAPIContext* ctx);
  bool append(qmAPIContext* ctx, qmClass* object);
  bool insert(qmAPIContext* ctx, unsigned index, qmClass* object);
  bool setItemAt(qmAPIContext* ctx, unsigned index, qmClass* object);
  bool remove(qmAPIContext* ctx, unsigned index);
  bool removeAll(qmAPIContext* ctx, unsigned ignored);
  bool first(qmAPIContext* ctx);
  bool last(qmAPIContext* ctx);
  bool itemAt(qmAPIContext* ctx, unsigned index);

  qm::vector<qmClass*> items;  // each holds one retain
};

class qmDictionary : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmDictionary() : qmClass(classTag) {}
  ~qmDictionary() override;

  bool keyCount(qmAPIContext* ctx);
  bool keyAtIndex(qmAPIContext* ctx, unsigned index);
  bool setItem(qmAPIContext* ctx, const char* key, qmClass* object);
  bool getItem(qmAPIContext* ctx, const char* key);
  bool removeItem(qmAPIContext* ctx, const char* key);

  qm::map<qm::string, qmClass*> items;  // each value holds one retain
};

class qmNumber : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  explicit qmNumber(double value = 0) : qmClass(classTag), value(value) {}
  bool get(qmAPIContext* ctx);
  bool set(qmAPIContext* ctx, double v);
  double value;
};

class qmString : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  explicit qmString(const char* text = "") : qmClass(classTag), text(text ? text : "") {}
  bool get(qmAPIContext* ctx);
  bool length(qmAPIContext* ctx);
  bool set(qmAPIContext* ctx, const char* value);
  bool clear(qmAPIContext* ctx);
  bool append(qmAPIContext* ctx, const char* value);
  qm::string text;
};

// A function of the application shell that the system calls back with
// handles: function(context handle, user value, object handle).
typedef bool (*qmCallbackFn)(unsigned contextHandle, unsigned user, unsigned objectHandle);

struct qmCallbackInfo {
  qmAPIContext* context = nullptr;
  qmCallbackFn function = nullptr;
  unsigned user = 0;
};

// Never registered (class id 0, so release never destroys it): made from its
// pool and destroyed (mem::pool_delete) by the class that stores the callback.
// The callee may call back into the C interface, so a caller that holds the
// API lock has it released around the function and taken again afterwards.
class qmCallback : public qmClass {
 public:
  qmCallback() : qmClass(0) {}

  void setInfo(qmCallbackFn function, qmAPIContext* context, unsigned user);
  void setInfo(const qmCallbackInfo& info);
  bool isSet() const { return m_function != nullptr; }
  bool hasContext() const { return m_context != nullptr; }

  // function(context handle, user, object handle); handles are made as needed.
  bool call(qmClass* object);
  // Hands an event payload over as a qmDictionary of qmNumber, qmVector and
  // qmString values (empty entries skipped). Nothing happens without a function.
  void call(handle::Handle handle, CallbackMap& data);

 private:
  qmAPIContext* m_context = nullptr;
  qmCallbackFn m_function = nullptr;
  unsigned m_user = 0;
};

// Registers the nine built-in classes and their methods (run by apiInit).
void qmRegisterBuiltinClasses();
