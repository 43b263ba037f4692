/*
 * Holds one call argument or result as an integer, a real or a text, with a tag saying which. Text
 * is a private heap copy made by SetText, so copies never share a buffer and each object frees its
 * own.
 */
#include "framework/pinwheel/shell/qm.object.h"

#include <cstring>

#include "framework/core/system/memory.h"

QmSimpleObject::QmSimpleObject(int value) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kInteger) {
  m_int = static_cast<uint32_t>(value);
}
QmSimpleObject::QmSimpleObject(unsigned value) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kInteger), m_int(value) {}
QmSimpleObject::QmSimpleObject(bool value) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kInteger), m_int(value ? 1 : 0) {}
// Narrowed to single precision: near 105.275 neighbouring values lie about 0.0000076 apart.
QmSimpleObject::QmSimpleObject(double value)
    : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kReal), m_real(static_cast<float>(value)) {}
QmSimpleObject::QmSimpleObject(float value) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kReal), m_real(value) {}
QmSimpleObject::QmSimpleObject(const char* text) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kString) {
  SetText(text ? text : "", text ? std::strlen(text) : 0);
}
QmSimpleObject::QmSimpleObject(const std::string& text) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kString) {
  // Measured up to the first zero byte, as CopyFrom does, so text behind an embedded zero is
  // dropped.
  SetText(text.c_str(), std::strlen(text.c_str()));
}
QmSimpleObject::QmSimpleObject(const QmSimpleObject& other) : QmObject(QM_OBJ_TYPE_SIMPLE), m_dataType(kInteger) {
  CopyFrom(other);
}

QmSimpleObject& QmSimpleObject::operator=(const QmSimpleObject& other) {
  if (this == &other) return *this;
  mem::freev(m_text);
  // CopyFrom leaves m_text alone when the other has no text; without this reset the freed pointer
  // would be freed again later.
  m_text = nullptr;
  CopyFrom(other);
  return *this;
}

QmSimpleObject::~QmSimpleObject() { mem::freev(m_text); }

void QmSimpleObject::CopyFrom(const QmSimpleObject& other) {
  m_dataType = other.m_dataType;
  m_int = other.m_int;
  m_real = other.m_real;
  if (other.m_text) SetText(other.m_text, std::strlen(other.m_text));
}

void QmSimpleObject::SetText(const char* text, size_t length) {
  // Overwrites m_text without freeing it, so callers must have released any old text. Three
  // characters take four bytes, the last for the terminator.
  m_text = static_cast<char*>(mem::allocv(1, static_cast<uint32_t>(length + 1)));
  std::memcpy(m_text, text, length);
  m_text[length] = '\0';
}
