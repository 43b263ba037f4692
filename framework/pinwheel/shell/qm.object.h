#pragma once
// The values that cross the component bridge: one argument or result each.
// Main thread only. A QmSimpleObject owns its text; whoever receives a
// QmObject from the bridge (NewObject, WrapObjectID, Call) deletes it.
#include <cstdint>
#include <string>

enum { QM_OBJ_TYPE_SIMPLE = 0, QM_OBJ_TYPE_COMPLEX = 1 };

class QmObject {
 public:
  explicit QmObject(int type) : m_type(type) {}
  virtual ~QmObject() = default;
  int GetType() const { return m_type; }

 private:
  int m_type;
};

// Data type 1 is a 32-bit word (integers, booleans, pointer tokens), 2 a real
// kept at single precision, 3 a text.
class QmSimpleObject : public QmObject {
 public:
  enum { kInteger = 1, kReal = 2, kString = 3 };

  QmSimpleObject(int value);
  QmSimpleObject(unsigned value);
  QmSimpleObject(bool value);
  QmSimpleObject(double value);  // rounded to float: reals cross in single precision
  QmSimpleObject(float value);
  QmSimpleObject(const char* text);
  QmSimpleObject(const std::string& text);
  QmSimpleObject(const QmSimpleObject& other);
  QmSimpleObject& operator=(const QmSimpleObject& other);
  ~QmSimpleObject() override;

  int GetDataType() const { return m_dataType; }
  uint32_t GetInt() const { return m_int; }
  double GetFloat() const { return m_real; }
  const char* GetString() const { return m_text ? m_text : ""; }

 private:
  void CopyFrom(const QmSimpleObject& other);
  void SetText(const char* text, size_t length);

  int m_dataType;
  uint32_t m_int = 0;
  double m_real = 0;
  char* m_text = nullptr;  // mem::allocv, length + 1 bytes
};
