#include "framework/core/api/builtins.h"

#include "framework/core/system/memory.h"

unsigned qmVector::classTag = 2;
unsigned qmMatrix::classTag = 3;
unsigned qmEarthPosition::classTag = 4;
unsigned qmArray::classTag = 5;
unsigned qmDictionary::classTag = 6;
unsigned qmNumber::classTag = 7;
unsigned qmString::classTag = 8;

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

void qmVector::InitializeClass() {}
void qmArray::InitializeClass() {}
void qmDictionary::InitializeClass() {}
void qmNumber::InitializeClass() {}
void qmString::InitializeClass() {}

namespace {

qmClass* qmClass_alloc() { return mem::pool_new<qmClass>(); }
qmClass* qmVector_alloc() { return mem::pool_new<qmVector>(); }
qmClass* qmMatrix_alloc() { return mem::pool_new<qmMatrix>(); }
qmClass* qmEarthPosition_alloc() { return mem::pool_new<qmEarthPosition>(); }
qmClass* qmArray_alloc() { return mem::pool_new<qmArray>(); }
qmClass* qmDictionary_alloc() { return mem::pool_new<qmDictionary>(); }
qmClass* qmNumber_alloc() { return mem::pool_new<qmNumber>(); }
qmClass* qmString_alloc() { return mem::pool_new<qmString>(); }

}  // namespace

void qmRegisterBuiltinClasses() {
  qmClass::classTag = APIManager::registerClass("qmClass", &qmClass_alloc);
  qmAPIContext::classTag = APIManager::registerClass("qmAPIContext", &qmAPIContext_alloc);
  qmAPIContext::InitializeClass();
  qmVector::classTag = APIManager::registerClass("qmVector", &qmVector_alloc);
  qmVector::InitializeClass();
  qmMatrix::classTag = APIManager::registerClass("qmMatrix", &qmMatrix_alloc);
  qmEarthPosition::classTag = APIManager::registerClass("qmEarthPosition", &qmEarthPosition_alloc);
  qmArray::classTag = APIManager::registerClass("qmArray", &qmArray_alloc);
  qmArray::InitializeClass();
  qmDictionary::classTag = APIManager::registerClass("qmDictionary", &qmDictionary_alloc);
  qmDictionary::InitializeClass();
  qmNumber::classTag = APIManager::registerClass("qmNumber", &qmNumber_alloc);
  qmNumber::InitializeClass();
  qmString::classTag = APIManager::registerClass("qmString", &qmString_alloc);
  qmString::InitializeClass();
}
