#pragma once
// A scriptable class for the object-model tests. Each method records what it
// received, so tests can check what dispatch unpacked.
#include <string>

#include "framework/core/api/context.h"

class qmTestThing : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmTestThing() : qmClass(classTag) {}
  ~qmTestThing() override { ++destroyed; }

  bool takeObject(qmAPIContext* ctx, unsigned n, qmClass* object);
  bool takeTwo(qmAPIContext* ctx, unsigned a, unsigned b);
  bool mixed(qmAPIContext* ctx, unsigned u, double f, const char* text, qmClass* object);
  bool takePointer(qmAPIContext* ctx, unsigned token);
  bool reenter(qmAPIContext* ctx);
  bool takeFloat(qmAPIContext* ctx, float f);

  static int destroyed;
  unsigned lastU = 0;
  double lastF = 0;
  std::string lastText;
  qmClass* lastObject = nullptr;
  void* lastPointer = nullptr;
  unsigned reenteredClassCount = 0;
};

// Registers qmTestThing (after the built-ins) and returns its class id.
unsigned RegisterTestClasses();
