/*
 * Implements the value and container objects of the C interface, the callback that reports events
 * to its user, and the registration of the classes. Object methods leave their result or error in
 * the context and return a bool. Arrays and dictionaries hold one reference per stored entry,
 * taken on storing and given back on removal, replacement or destruction. For an event, a callback
 * packs the data into a dictionary, makes its handle under the API lock and then runs the user
 * function with the lock released.
 */
#include "framework/core/api/builtins.h"

#include <iterator>

#include "framework/core/api/api.lock.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"

// The numbers must differ, as a tag alone selects the class to create: qmCallback::call asks for
// its dictionary by tag.
unsigned qmVector::classTag = 2;
unsigned qmMatrix::classTag = 3;
unsigned qmEarthPosition::classTag = 4;
unsigned qmArray::classTag = 5;
unsigned qmDictionary::classTag = 6;
unsigned qmNumber::classTag = 7;
unsigned qmString::classTag = 8;

namespace {

// The index is shown as signed, so a caller who passed -1 reads -1 in the message and not
// 4294967295.
bool OutOfRange(qmAPIContext* ctx, const char* format, unsigned index) {
  return ctx->setError(core::FormattedString::Build(format, static_cast<int>(index)).c_str());
}

// Storing, finding and removing all go through this, so the map and the formatter are not handed a
// null pointer, and a null key finds what was stored under a null key.
const char* KeyText(const char* key) { return key ? key : ""; }

}  // namespace

// ---- qmVector ----

double qmVector::getf(qmAPIContext* ctx, unsigned attr) {
  // Clearing first lets the caller tell a stored 0.0 from the 0.0 returned on failure. The context
  // may be null here.
  if (ctx) ctx->clearError();
  switch (attr) {
    case 1:
      return x;
    case 2:
      return y;
    case 3:
      return z;
    case 4:
      return w;
    default:
      break;
  }
  // Attributes from 5 on live in further: attribute 7 is further[2]. The first test keeps
  // attribute 0 from wrapping round in the subtraction.
  if (attr >= 5 && attr - 5 < further.size()) return further[attr - 5];
  if (ctx) ctx->setError("Invalid attribute");
  return 0.0;
}

bool qmVector::setf(qmAPIContext* ctx, unsigned attr, double value) {
  if (ctx) ctx->clearError();
  switch (attr) {
    case 1:
      x = value;
      return true;
    case 2:
      y = value;
      return true;
    case 3:
      z = value;
      return true;
    case 4:
      w = value;
      return true;
    default:
      break;
  }
  if (attr == 0 || attr > kMaxElements) return ctx ? ctx->setError("Invalid attribute") : false;
  // Writing beyond the end grows the vector and fills the gap with zeros: setting 7 on a
  // four-element vector makes further 3 long, with 5 and 6 at 0.0. Reading does not grow it.
  if (further.size() < attr - 4) further.resize(attr - 4, 0.0);
  further[attr - 5] = value;
  return true;
}

bool qmVector::resize(qmAPIContext* ctx, unsigned count) {
  if (count < 4) return ctx->setError("vectors must have at least 4 elements");
  if (count > kMaxElements) {
    return ctx->setError(core::FormattedString::Build("vectors may have at most %u elements", kMaxElements).c_str());
  }
  // The count includes x, y, z and w, which cannot be removed: 6 leaves two further elements, 4
  // leaves none.
  further.resize(count - 4, 0.0);
  return true;
}

// ---- qmArray ----

qmArray::~qmArray() {
  for (qmClass* item : items) {
    if (item) item->release();
  }
}

qmDictionary::~qmDictionary() {
  for (auto& entry : items) {
    if (entry.second) entry.second->release();
  }
}

bool qmArray::count(qmAPIContext* ctx) { return ctx->setIntegerResult(static_cast<unsigned>(items.size())); }

bool qmArray::append(qmAPIContext*, qmClass* object) {
  object->retain();
  items.push_back(object);
  return true;
}

bool qmArray::insert(qmAPIContext* ctx, unsigned index, qmClass* object) {
  // An index equal to the size is allowed and appends; setItemAt needs an existing slot.
  if (index > items.size()) return OutOfRange(ctx, "qmArray index out of range: %i", index);
  object->retain();
  items.insert(items.begin() + index, object);
  return true;
}

bool qmArray::setItemAt(qmAPIContext* ctx, unsigned index, qmClass* object) {
  if (index >= items.size()) return OutOfRange(ctx, "qmArray index out of range: %i", index);
  object->retain();  // first, so storing the item already there keeps it alive
  if (items[index]) items[index]->release();
  items[index] = object;
  return true;
}

bool qmArray::remove(qmAPIContext* ctx, unsigned index) {
  if (index >= items.size()) return OutOfRange(ctx, "qmArray index out of range: %i", index);
  qmClass* item = items[index];
  // The slot goes before the release, which may destroy the object, so the array is not left
  // holding a dead pointer.
  items.erase(items.begin() + index);
  if (item) item->release();
  return true;
}

bool qmArray::removeAll(qmAPIContext*, unsigned) {
  // The items move to a local list first, so the array is already empty while the releases run
  // destructors.
  qm::vector<qmClass*> old;
  old.swap(items);
  for (qmClass* item : old) {
    if (item) item->release();
  }
  return true;
}

bool qmArray::first(qmAPIContext* ctx) {
  if (items.empty()) return ctx->setError("qmArray is empty!");
  return ctx->setObjectResult(items.front(), false);
}

bool qmArray::last(qmAPIContext* ctx) {
  if (items.empty()) return ctx->setError("qmArray is empty!");
  return ctx->setObjectResult(items.back(), false);
}

bool qmArray::itemAt(qmAPIContext* ctx, unsigned index) {
  if (index >= items.size()) return OutOfRange(ctx, "qmArray index out of range: %i", index);
  return ctx->setObjectResult(items[index], false);
}

// ---- qmDictionary ----

bool qmDictionary::keyCount(qmAPIContext* ctx) { return ctx->setIntegerResult(static_cast<unsigned>(items.size())); }

bool qmDictionary::keyAtIndex(qmAPIContext* ctx, unsigned index) {
  if (index >= items.size()) return OutOfRange(ctx, "qmDictionary index out of range: %i", index);
  // The index counts entries in the container's iteration order, so adding or removing a key
  // between calls can change which key it names.
  auto it = std::next(items.begin(), static_cast<long>(index));
  return ctx->setStringDataResult(it->first.data(), static_cast<unsigned>(it->first.size()));
}

// The context goes unused, and must stay so while qmCallback::call passes null for it.
bool qmDictionary::setItem(qmAPIContext*, const char* key, qmClass* object) {
  object->retain();  // first, so storing the value a key already holds keeps it alive
  auto found = items.find(KeyText(key));
  if (found != items.end()) {
    qmClass* old = found->second;
    found->second = object;
    if (old) old->release();
  } else {
    items.emplace(KeyText(key), object);
  }
  return true;
}

bool qmDictionary::getItem(qmAPIContext* ctx, const char* key) {
  auto found = items.find(KeyText(key));
  // A missing key is an error and not an empty result; removeItem treats it the same way.
  if (found == items.end()) {
    return ctx->setError(core::FormattedString::Build("qmDictionary key not found: \"%s\"!", KeyText(key)).c_str());
  }
  return ctx->setObjectResult(found->second, false);
}

bool qmDictionary::removeItem(qmAPIContext* ctx, const char* key) {
  auto found = items.find(KeyText(key));
  if (found == items.end()) {
    return ctx->setError(core::FormattedString::Build("qmDictionary key not found: \"%s\"!", KeyText(key)).c_str());
  }
  qmClass* old = found->second;
  items.erase(found);
  if (old) old->release();
  return true;
}

// ---- qmNumber, qmString ----

bool qmNumber::get(qmAPIContext* ctx) { return ctx->setFloatingResult(value); }

bool qmNumber::set(qmAPIContext*, double v) {
  value = v;
  return true;
}

bool qmString::get(qmAPIContext* ctx) {
  return ctx->setStringDataResult(text.data(), static_cast<unsigned>(text.size()));
}

// Counts bytes, not characters: a letter stored as two UTF-8 bytes counts as 2.
bool qmString::length(qmAPIContext* ctx) { return ctx->setIntegerResult(static_cast<unsigned>(text.size())); }

bool qmString::set(qmAPIContext*, const char* value) {
  text = value ? value : "";
  return true;
}

bool qmString::clear(qmAPIContext*) {
  text.clear();
  return true;
}

bool qmString::append(qmAPIContext*, const char* value) {
  // Null adds nothing here, whereas set with null empties the text.
  if (value) text += value;
  return true;
}

// ---- qmCallback ----

void qmCallback::setInfo(qmCallbackFn function, qmAPIContext* context, unsigned user) {
  // A null function switches the callback off: both forms of call then return at once.
  m_function = function;
  m_context = context;
  m_user = user;
}

void qmCallback::setInfo(const qmCallbackInfo& info) { setInfo(info.function, info.context, info.user); }

bool qmCallback::call(qmClass* object) {
  if (!m_function) return false;
  // Handles are made while the caller's lock (if any) still guards the table.
  unsigned contextHandle = m_context ? m_context->getHandle() : 0;
  unsigned objectHandle = object ? object->getHandle() : 0;
  // Only the thread that holds the lock may release it, so a caller without it goes straight to
  // the function.
  if (!HoldsApiLock()) return m_function(contextHandle, m_user, objectHandle);
  // Other threads may change the object model until the destructor takes the lock again, after the
  // function has returned.
  AutoApiUnlock unlock;  // the callee may call back into the C interface
  return m_function(contextHandle, m_user, objectHandle);
}

void qmCallback::call(handle::Handle handle, CallbackMap& data) {
  if (!m_function) return;
  // Events are often published by threads that do not hold the API lock; the
  // dictionary and its handles belong to the object model, so take it here.
  if (!HoldsApiLock()) {
    // The nested call finds the lock held and goes on below; taking it twice on one thread is what
    // the test avoids.
    AutoApiLock lock;
    call(handle, data);
    return;
  }
  qmDictionary* dict = static_cast<qmDictionary*>(qmAPIinstantiateClass(qmDictionary::classTag));
  if (!dict) return;
  for (auto& entry : data) {
    const CallbackData& value = entry.second;
    // A value of any other type leaves this null and its key out of the dictionary.
    qmClass* item = nullptr;
    if (value.type == CallbackData::kNumber) {
      item = mem::pool_new<qmNumber>(value.number());
    } else if (value.type == CallbackData::kVector4) {
      const double* v = value.vector4();
      item = mem::pool_new<qmVector>(v[0], v[1], v[2], v[3]);
    } else if (value.type == CallbackData::kString) {
      item = mem::pool_new<qmString>(value.text());
    }
    if (item) dict->setItem(nullptr, entry.first.c_str(), item);  // its only retain
  }
  // This reference spans the call: without it, a callee that retains and then releases the
  // dictionary would destroy it before the release below.
  dict->retain();
  call(dict);
  dict->release();  // destroyed here unless the callee retained it
}

// ---- registration ----

void qmVector::InitializeClass() { QM_METHOD(qmVector, resize, qmReturnNone, nullptr, ""); }

void qmArray::InitializeClass() {
  QM_METHOD(qmArray, count, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, append, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, insert, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, setItemAt, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, remove, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, removeAll, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, first, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, last, qmReturnNone, nullptr, "");
  QM_METHOD(qmArray, itemAt, qmReturnNone, nullptr, "");
}

void qmDictionary::InitializeClass() {
  QM_METHOD(qmDictionary, keyCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmDictionary, keyAtIndex, qmReturnNone, nullptr, "");
  QM_METHOD(qmDictionary, setItem, qmReturnNone, nullptr, "");
  QM_METHOD(qmDictionary, getItem, qmReturnNone, nullptr, "");
  QM_METHOD(qmDictionary, removeItem, qmReturnNone, nullptr, "");
}

void qmNumber::InitializeClass() {
  QM_METHOD(qmNumber, get, qmReturnNone, nullptr, "");
  QM_METHOD(qmNumber, set, qmReturnNone, nullptr, "");
}

void qmString::InitializeClass() {
  QM_METHOD(qmString, get, qmReturnNone, nullptr, "");
  QM_METHOD(qmString, length, qmReturnNone, nullptr, "");
  QM_METHOD(qmString, set, qmReturnNone, nullptr, "");
  QM_METHOD(qmString, clear, qmReturnNone, nullptr, "");
  QM_METHOD(qmString, append, qmReturnNone, nullptr, "");
}

namespace {

// These allocators take no reference for the caller. Whoever receives the object must retain it,
// as qmCallback::call does with its dictionary, before a release can balance.
qmClass* qmClass_alloc() { return mem::pool_new<qmClass>(); }
qmClass* qmVector_alloc() { return mem::pool_new<qmVector>(); }
qmClass* qmMatrix_alloc() { return mem::pool_new<qmMatrix>(); }
qmClass* qmEarthPosition_alloc() { return mem::pool_new<qmEarthPosition>(); }
qmClass* qmArray_alloc() { return mem::pool_new<qmArray>(); }
qmClass* qmDictionary_alloc() { return mem::pool_new<qmDictionary>(); }
qmClass* qmNumber_alloc() { return mem::pool_new<qmNumber>(); }
qmClass* qmString_alloc() { return mem::pool_new<qmString>(); }

}  // namespace

// The order follows the class tags: counting qmClass as 0 and qmAPIContext as 1, qmVector to
// qmString fall on 2 to 8, the values set at the top. A class inserted in the middle would break
// that match.
void qmRegisterBuiltinClasses() {
  qmRegisterClass<qmClass>("qmClass", &qmClass_alloc);
  qmRegisterClass<qmAPIContext>("qmAPIContext", &qmAPIContext_alloc);
  qmRegisterClass<qmVector>("qmVector", &qmVector_alloc);
  qmRegisterClass<qmMatrix>("qmMatrix", &qmMatrix_alloc);
  qmRegisterClass<qmEarthPosition>("qmEarthPosition", &qmEarthPosition_alloc);
  qmRegisterClass<qmArray>("qmArray", &qmArray_alloc);
  qmRegisterClass<qmDictionary>("qmDictionary", &qmDictionary_alloc);
  qmRegisterClass<qmNumber>("qmNumber", &qmNumber_alloc);
  qmRegisterClass<qmString>("qmString", &qmString_alloc);
}
