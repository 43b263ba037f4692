#pragma once
// The nine classes the object model registers before anything else; their
// ids 0 to 8 are fixed.
#include "framework/core/api/context.h"

class qmVector : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmVector(double x = 0, double y = 0, double z = 0, double w = 0) : qmClass(classTag), x(x), y(y), z(z), w(w) {}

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

  qm::vector<qmClass*> items;  // each holds one retain
};

class qmDictionary : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmDictionary() : qmClass(classTag) {}
  ~qmDictionary() override;

  qm::map<qm::string, qmClass*> items;  // each value holds one retain
};

class qmNumber : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  explicit qmNumber(double value = 0) : qmClass(classTag), value(value) {}
  double value;
};

class qmString : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  explicit qmString(const char* text = "") : qmClass(classTag), text(text ? text : "") {}
  qm::string text;
};

// Registers the nine built-in classes and their methods (run by apiInit).
void qmRegisterBuiltinClasses();
